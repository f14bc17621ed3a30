#pragma once
// The temporary files a finished file is written into before it is put in place (an export, an
// imported or saved copy). Each one is created under a name of its own kind in a folder of the
// app (the data root's tmp folder), with the mode any new file of the user gets (0666 less the
// umask; the finished file keeps it), and is held under an exclusive advisory lock (flock) for
// as long as its object lives. The launch's clean-up removes only the files of those kinds that
// no running process holds locked: a second instance's export in progress is never touched.
#include <string>
#include <vector>

namespace Foundation {

// A kind of temporary file: names that start with `prefix` and end with `suffix`, with at least
// one character between.
struct TemporaryName {
    std::string prefix;
    std::string suffix;
    bool matches(const std::string& fileName) const;
};

class TemporaryFile {
public:
    // Creates `folder`/prefix + six random letters and digits + suffix, locked. Throws
    // Foundation::Error (domain "NSPOSIXErrorDomain", the errno as code) when it cannot.
    TemporaryFile(const std::string& folder, const TemporaryName& name);
    // Removes the file unless it was moved away, and releases the lock.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    // The descriptor of the open file (read and write), valid while the object lives.
    int descriptor() const { return fd_; }

    // Renames the file onto `destination`, replacing a file of that name in one step. Throws
    // Foundation::Error when it cannot (the file then stays here, removed with the object).
    void replace(const std::string& destination);
    // Moves the file to `destination` only when no file has that name (never replacing one):
    // true when moved, false when the name is taken. Throws Foundation::Error on any other
    // failure (the file then stays here, removed with the object, and nothing is left under
    // `destination`). Where the file system has no rename that refuses to replace, a new link
    // takes the name; where it has no links either (FAT), an empty file made exclusively takes
    // the name first and the file is renamed over it.
    bool moveToFreeName(const std::string& destination);

private:
    std::string path_;
    int fd_ = -1;
    bool moved_ = false;
};

// Removes from `folder` every regular file named as one of `kinds` that no process holds locked,
// and nothing else (other names, folders, links and special files stay). Returns the paths removed.
std::vector<std::string> removeAbandonedTemporaries(const std::string& folder, const std::vector<TemporaryName>& kinds);

} // namespace Foundation
