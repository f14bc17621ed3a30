#pragma once
// Saving a small file so that a failure never loses the old one, and keeping a damaged file
// beside its name instead of writing over it. Shared by the defaults store and the platform's
// other settings files.
#include <functional>
#include <string>
#include <string_view>

namespace Foundation {

// Writes `bytes` to `path` through a temporary file in the same folder: every write, the flush to
// the disk (fsync) and the close are checked before the rename, so a failure leaves the old file as
// it was. The folder is made when missing. Returns the cause of a failure, or empty.
// A symbolic link at `path` (a settings file kept in a dotfiles folder, say) stays a link: the
// file it leads to is the one replaced, in its own folder (see writeTarget). The new file keeps the
// mode of the one it replaces; a file made new gets 0600.
std::string writeDurably(const std::string& path, std::string_view bytes);

// The file a write to `path` replaces: `path` itself, or where the chain of symbolic links at
// `path` ends (relative links are taken from their own folder; a link that leads nowhere gives the
// name it leads to, so the file is made there). A chain longer than 40 links gives `path`.
std::string writeTarget(const std::string& path);

// "<path><suffix>", or "<path><suffix>.2", ".3"... : the first name that is not taken.
std::string freeAsideName(const std::string& path, const std::string& suffix);

// Moves the file at `path` (where its links lead: see writeTarget) to a free "<file>.corrupt" name
// beside it (numbered, so no earlier copy is lost); a link at `path` stays. Returns the name the
// file now has, or empty with `failure` set to the cause.
std::string moveDamagedFileAside(const std::string& path, std::string* failure);

// How long a write waits for "<file>.lock" held by another process before it gives that write up.
inline constexpr double kLockWaitSeconds = 2.0;

// The clock a lock wait is measured on and the pause between tries: the monotonic clock and a real
// sleep, unless a test puts in its own (a wait then passes without sleeping).
struct LockWaitClock {
    std::function<double()> now;             // seconds
    std::function<void(double seconds)> pause;
};
// Tests: `clock` for every later wait; an empty one restores the real clock.
void setLockWaitClockForTesting(LockWaitClock clock);

// An exclusive advisory lock on "<file>.lock" for as long as it lives, so writers in several
// processes take turns (none when the lock file cannot be made; the write that follows then
// reports the real cause). It never blocks: the lock is tried without waiting, again after a short
// pause that grows, for at most `waitSeconds` (0: one try).
class FileLock {
public:
    FileLock(const std::string& path, double waitSeconds);
    ~FileLock(); // closing releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Another holder kept the lock all through the wait: nothing may be written.
    bool timedOut() const { return timedOut_; }

private:
    int fd_ = -1;
    bool timedOut_ = false;
};

} // namespace Foundation
