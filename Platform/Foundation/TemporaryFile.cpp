#include "Platform/Foundation/TemporaryFile.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/RefusedFileCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Foundation {

namespace {

constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";
constexpr int kCreateAttempts = 100;

Error posixError(int code, const std::string& what)
{
    return Error(kPosixErrorDomain, code, what + ": " + std::strerror(code));
}

std::string randomLetters()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string out(6, 'X');
    for (char& c : out) c = kLetters[pick(generator)];
    return out;
}

void lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Whether `path` still names the file open at `fd` (the same inode on the same device).
bool namesOpenFile(const std::string& path, int fd)
{
    struct stat byName{}, byDescriptor{};
    return ::lstat(path.c_str(), &byName) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
           byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
}

// The calls below fail as the file system would refuse them when a test says so.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (const int refused = refusedFileCall(FileCall::RenameNoReplace)) {
        errno = refused;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int linkFile(const std::string& from, const std::string& to)
{
    if (const int refused = refusedFileCall(FileCall::Link)) {
        errno = refused;
        return -1;
    }
    return ::link(from.c_str(), to.c_str());
}

int renameOver(const std::string& from, const std::string& to)
{
    if (const int refused = refusedFileCall(FileCall::Rename)) {
        errno = refused;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Whether a failed call says that the file system (or the kernel) does not offer it at all.
bool noReplaceRenameUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
bool linksUnsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

} // namespace

bool TemporaryName::matches(const std::string& fileName) const
{
    return fileName.size() > prefix.size() + suffix.size() && fileName.compare(0, prefix.size(), prefix) == 0 &&
           fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TemporaryFile::TemporaryFile(const std::string& folder, const TemporaryName& name)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string candidate = (std::filesystem::path(folder) / (name.prefix + randomLetters() + name.suffix)).string();
        // Mode 0666: the umask takes off what a new file of the user would not have.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw posixError(errno, "The temporary file in \"" + folder + "\" could not be created");
        }
        lockExclusively(fd);
        // A launch's clean-up may have taken the file between its creation and the lock: then the
        // name no longer leads to it, and another name is tried.
        if (!namesOpenFile(candidate, fd)) {
            ::close(fd);
            continue;
        }
        path_ = std::move(candidate);
        fd_ = fd;
        return;
    }
    throw posixError(EEXIST, "The temporary file in \"" + folder + "\" could not be created");
}

TemporaryFile::~TemporaryFile()
{
    if (!moved_) ::unlink(path_.c_str());
    ::close(fd_); // releases the lock
}

void TemporaryFile::replace(const std::string& destination)
{
    if (renameOver(path_, destination) != 0)
        throw posixError(errno, "The file \"" + destination + "\" could not be put in place");
    moved_ = true;
}

bool TemporaryFile::moveToFreeName(const std::string& destination)
{
    const auto cannotPutInPlace = [&destination](int error) {
        return posixError(error, "The file \"" + destination + "\" could not be put in place");
    };
    if (renameNoReplace(path_, destination) == 0) {
        moved_ = true;
        return true;
    }
    if (errno == EEXIST) return false;
    if (!noReplaceRenameUnsupported(errno)) throw cannotPutInPlace(errno);

    // A file system without the no-replace rename: a new link fails on a taken name too.
    if (linkFile(path_, destination) == 0) {
        ::unlink(path_.c_str());
        moved_ = true;
        return true;
    }
    if (errno == EEXIST) return false;
    if (!linksUnsupported(errno)) throw cannotPutInPlace(errno);

    // Nor links (FAT): the name is first taken by an empty file, made only where no file is, and
    // the temporary file is renamed over that reservation.
    const int reservation = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (reservation < 0) {
        if (errno == EEXIST) return false;
        throw cannotPutInPlace(errno);
    }
    if (renameOver(path_, destination) == 0) {
        ::close(reservation);
        moved_ = true;
        return true;
    }
    const int error = errno;
    // The reservation goes again, and only it: never a file put under that name meanwhile.
    if (namesOpenFile(destination, reservation)) ::unlink(destination.c_str());
    ::close(reservation);
    throw cannotPutInPlace(error);
}

std::vector<std::string> removeAbandonedTemporaries(const std::string& folder, const std::vector<TemporaryName>& kinds)
{
    namespace fs = std::filesystem;
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fileName = it->path().filename().string();
        bool ours = false;
        for (const auto& kind : kinds) ours = ours || kind.matches(fileName);
        if (!ours) continue;
        const std::string path = it->path().string();
        // Never through a link, never waiting on a FIFO or a device.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st{};
        // A file locked by its writer (an export or a copy in progress) stays.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            namesOpenFile(path, fd) && ::unlink(path.c_str()) == 0) {
            removed.push_back(path);
            platformLog("Foundation.TemporaryFile", "removed abandoned " + path);
        }
        ::close(fd);
    }
    return removed;
}

} // namespace Foundation
