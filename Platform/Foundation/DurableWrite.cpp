/*
 * Saves settings files by writing a temporary file beside the target, syncing it and renaming it
 * over the target. writeTarget resolves symbolic links first, so a link stays a link and the file
 * it leads to is the one replaced. moveDamagedFileAside resolves the same target and renames it to
 * the first free ".corrupt" name that freeAsideName finds. FileLock makes writers in several
 * processes take turns through a non-blocking flock on "<path>.lock", retried after a pause that
 * doubles each time. The pauses are measured on a clock that tests can swap through
 * setLockWaitClockForTesting; that clock is kept in a static guarded by gClockMutex.
 */
#include "Platform/Foundation/DurableWrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

std::string writeTarget(const std::string& path)
{
    constexpr int kMaxLinks = 40; // as the kernel allows when it follows a name
    std::filesystem::path current(path);
    // This allows 41 lstat checks, so a chain of exactly 40 links still ends on its final name; a
    // 41st link ends the loop.
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat st {};
        // A name that does not exist is returned as it is, so a dangling link gives the missing
        // name and the write creates the file there.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current.string();
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        // readlink adds no terminating NUL, and a result that fills the whole buffer may be cut
        // short, so the chain is given up at the current name.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return current.string();
        const std::filesystem::path next(std::string(buffer, static_cast<std::size_t>(n)));
        // A relative link is resolved from the link's own folder: "a/link" holding "../b" becomes
        // "a/../b".
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    // The chain is too long, so the write replaces `path` itself.
    return path;
}

std::string writeDurably(const std::string& path, std::string_view bytes)
{
    const std::string targetPath = writeTarget(path);
    const std::filesystem::path target(targetPath);
    std::error_code ec;
    // A bare file name has an empty parent, which means the current folder, and nothing is
    // created.
    if (!target.parent_path().empty()) std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return ec.message();
    struct stat existing {};
    // Only an existing regular file lends its mode to the new file; `targetPath` is already
    // resolved, so stat sees the real file.
    const bool replacing = ::stat(targetPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    std::string temporary = targetPath + ".XXXXXX";
    // mkstemp fills in the XXXXXX in place, so `temporary` then holds the real name. It sits in
    // the target's folder, so the rename stays on one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::strerror(errno);
    // The caller passes errno in as an argument, so the close and unlink here cannot change the
    // reported cause.
    const auto failWith = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::string(std::strerror(error));
    };
    // The file keeps the mode it was given (mkstemp makes 0600, which a new file keeps).
    if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) return failWith(errno);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // write may take only part of the data; the loop advances past what was written, and a signal
    // interruption retries the same call.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // empty or partial file.
    if (::fsync(fd) != 0) return failWith(errno);
    // Close errors do not go through failWith, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    // rename replaces the target in one step: readers see either the old file or the new one.
    if (::rename(temporary.c_str(), targetPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    // The rename itself reaches the disk with the folder.
    const std::filesystem::path folderPath = target.parent_path().empty() ? "." : target.parent_path();
    // Failing to sync the folder is ignored, because the new file is already in place.
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // An empty string means success.
    return {};
}

std::string freeAsideName(const std::string& path, const std::string& suffix)
{
    std::error_code ec;
    std::string candidate = path + suffix;
    // exists follows links, so is_symlink is also checked to keep a dangling link from looking
    // free. With "x.corrupt" and "x.corrupt.2" taken, the result is "x.corrupt.3".
    for (int n = 2; std::filesystem::exists(candidate, ec) || std::filesystem::is_symlink(candidate, ec); ++n)
        candidate = path + suffix + "." + std::to_string(n);
    return candidate;
}

std::string moveDamagedFileAside(const std::string& path, std::string* failure)
{
    const std::string file = writeTarget(path);
    const std::string aside = freeAsideName(file, ".corrupt");
    // Only the resolved file moves; a link at `path` stays and now leads nowhere.
    if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
    if (failure) *failure = std::strerror(errno);
    return {};
}

namespace {

std::mutex gClockMutex;
LockWaitClock& testClock()
{
    static auto* clock = new LockWaitClock;
    return *clock;
}

LockWaitClock currentClock()
{
    {
        std::lock_guard lock(gClockMutex);
        const LockWaitClock& installed = testClock();
        // A test clock is used only when both of its functions are set, so installing an empty
        // clock brings back the real one.
        if (installed.now && installed.pause) return installed;
    }
    // The real clock reads steady_clock in seconds, as a double.
    return {[] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            },
            [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }};
}

// The first pause between tries, and the longest one.
constexpr double kFirstPause = 0.002;
constexpr double kLongestPause = 0.05;

} // namespace

void setLockWaitClockForTesting(LockWaitClock clock)
{
    std::lock_guard lock(gClockMutex);
    testClock() = std::move(clock);
}

FileLock::FileLock(const std::string& path, double waitSeconds)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // A separate lock file is used because writeDurably replaces the data file by rename, and a
    // lock held on the replaced file would exclude no one.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file, timedOut_ stays false and the write goes ahead to report the real
    // cause.
    if (fd_ < 0) return;
    std::optional<LockWaitClock> clock; // needed only once another holder is found
    double deadline = 0;
    double pause = kFirstPause;
    for (;;) {
        // Success returns with the lock held until the destructor closes fd_.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return; // no locking here (the file system has none): go on as before
        if (!clock) {
            clock = currentClock();
            // A negative or zero wait gives a deadline that has already passed, so after one
            // failed try the loop breaks.
            deadline = clock->now() + std::max(0.0, waitSeconds);
        }
        const double left = deadline - clock->now();
        if (left <= 0) break;
        clock->pause(std::min(pause, left));
        // The pauses run 0.002, 0.004, 0.008, 0.016, 0.032, then 0.05 from then on; the last one
        // is shortened to the time left.
        pause = std::min(pause * 2, kLongestPause);
    }
    timedOut_ = true;
    ::close(fd_);
    // fd_ is set to -1 so the destructor does not close it again.
    fd_ = -1;
}

FileLock::~FileLock()
{
    if (fd_ >= 0) ::close(fd_);
}

} // namespace Foundation
