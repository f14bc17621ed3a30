#pragma once
// Saving a small file so that a failure never loses the old one, and keeping a damaged file
// beside its name instead of writing over it. Shared by the defaults store and the platform's
// other settings files.
#include <string>
#include <string_view>

namespace Foundation {

// Writes `bytes` to `path` through a temporary file in the same folder: every write, the flush to
// the disk (fsync) and the close are checked before the rename, so a failure leaves the old file as
// it was. The folder is made when missing. Returns the cause of a failure, or empty.
std::string writeDurably(const std::string& path, std::string_view bytes);

// "<path><suffix>", or "<path><suffix>.2", ".3"... : the first name that is not taken.
std::string freeAsideName(const std::string& path, const std::string& suffix);

// Moves `path` to a free "<path>.corrupt" name (numbered, so no earlier copy is lost). Returns the
// name it now has, or empty with `failure` set to the cause.
std::string moveDamagedFileAside(const std::string& path, std::string* failure);

// An exclusive advisory lock on "<file>.lock" for as long as it lives, so writers in several
// processes take turns (none when the lock file cannot be made; the write that follows then
// reports the real cause).
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock(); // closing releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace Foundation
