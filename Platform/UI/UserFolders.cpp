#include "Platform/UI/UserFolders.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/RefusedFileCalls.h"
#include "Platform/Foundation/UTF8.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace UI::UserFolders {

namespace {

constexpr std::size_t kNameMax = 255; // bytes in one file name
constexpr int kNameAttempts = 100;     // names tried when others keep taking them

struct Overrides {
    std::mutex mutex;
    std::string home, music, downloads;
    std::optional<std::uintmax_t> copyWriteLimit;
    std::function<void(std::uintmax_t)> copyProgress;
    bool copyAcross = false;
};

Overrides& overrides()
{
    static Overrides o;
    return o;
}

struct Descriptor {
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// Writes everything `input` still holds to `output`; the errno of the read or write that failed,
// ECANCELED when `cancelled` became true, or 0.
int copyBytes(int input, int output, const std::atomic<bool>* cancelled)
{
    std::optional<std::uintmax_t> room;
    std::function<void(std::uintmax_t)> progress;
    {
        auto& o = overrides();
        std::lock_guard lock(o.mutex);
        room = o.copyWriteLimit;
        progress = o.copyProgress;
    }
    std::uintmax_t written = 0;
    std::vector<char> buffer(std::size_t{1} << 18);
    for (;;) {
        if (cancelled && cancelled->load()) return ECANCELED;
        const ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        const char* data = buffer.data();
        auto left = static_cast<std::size_t>(got);
        while (left > 0) {
            std::size_t chunk = left;
            if (room) {
                if (*room == 0) return ENOSPC;
                chunk = static_cast<std::size_t>(std::min<std::uintmax_t>(chunk, *room));
            }
            const ssize_t put = ::write(output, data, chunk);
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            data += put;
            left -= static_cast<std::size_t>(put);
            written += static_cast<std::uintmax_t>(put);
            if (room) *room -= static_cast<std::uintmax_t>(put);
        }
        if (progress) progress(written);
    }
}

// How one way of copying ended: the path written, or the cause of its failure; `unsupported`
// when the folder's file system does not offer that way at all.
struct CopyOutcome {
    std::optional<std::string> path;
    std::string error;
    bool unsupported = false;

    static CopyOutcome landed(std::string path) { return {std::move(path), {}, false}; }
    static CopyOutcome failed(std::string error) { return {std::nullopt, std::move(error), false}; }
    static CopyOutcome failed(int error) { return failed(std::strerror(error)); }
    static CopyOutcome notOffered() { return {std::nullopt, {}, true}; }
};

// The bytes go to a temporary file of `kind` in `temporaryFolder` (locked while written, removed
// on any failure), which then moves into `folder` under the first free name, never over a file.
CopyOutcome copyThroughTemporary(int input, const std::string& temporaryFolder, const Foundation::TemporaryName& kind,
                                 const std::string& folder, const std::string& fileName,
                                 const std::atomic<bool>* cancelled)
{
    try {
        Foundation::TemporaryFile temporary(temporaryFolder, kind);
        if (const int e = copyBytes(input, temporary.descriptor(), cancelled)) return CopyOutcome::failed(e);
        if (cancelled && cancelled->load()) return CopyOutcome::failed(ECANCELED);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string destination = freeDestination(folder, fileName);
            if (temporary.moveToFreeName(destination)) return CopyOutcome::landed(destination);
        }
        return CopyOutcome::failed("no free name");
    } catch (const Foundation::Error& e) {
        return CopyOutcome::failed(e.code());
    }
}

// An unnamed file in the folder itself, which only a link makes visible: nothing is left behind
// whatever happens before. Not offered where the file system has no unnamed files (FAT, exFAT,
// NTFS) or no links (FAT).
CopyOutcome copyAsUnnamedFile(int input, const std::string& folder, const std::string& fileName,
                              const std::atomic<bool>* cancelled)
{
    int fd = -1;
    if (const int refused = Foundation::refusedFileCall(Foundation::FileCall::UnnamedFile))
        errno = refused;
    else
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        // EISDIR: a kernel that does not know O_TMPFILE.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS) return CopyOutcome::notOffered();
        return CopyOutcome::failed(errno);
    }
    Descriptor output(fd);
    if (const int e = copyBytes(input, output.fd, cancelled)) return CopyOutcome::failed(e);
    if (cancelled && cancelled->load()) return CopyOutcome::failed(ECANCELED);
    const std::string self = "/proc/self/fd/" + std::to_string(output.fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string destination = freeDestination(folder, fileName);
        int linked = -1;
        if (const int refused = Foundation::refusedFileCall(Foundation::FileCall::Link))
            errno = refused;
        else
            linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW);
        if (linked == 0) return CopyOutcome::landed(destination);
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) return CopyOutcome::notOffered();
        return CopyOutcome::failed(errno);
    }
    return CopyOutcome::failed("no free name");
}

// Whether a file written in `temporaryFolder` cannot be renamed into `folder` (another file system).
bool copyAcrossFileSystems(const std::string& temporaryFolder, const std::string& folder)
{
    {
        auto& o = overrides();
        std::lock_guard lock(o.mutex);
        if (o.copyAcross) return true;
    }
    struct stat a{}, b{};
    return ::stat(temporaryFolder.c_str(), &a) == 0 && ::stat(folder.c_str(), &b) == 0 && a.st_dev != b.st_dev;
}

std::string pick(std::string Overrides::*member, QStandardPaths::StandardLocation location)
{
    {
        auto& o = overrides();
        std::lock_guard lock(o.mutex);
        if (!(o.*member).empty()) return o.*member;
    }
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) path = QDir::homePath();
    return path.toStdString();
}

} // namespace

std::string home() { return pick(&Overrides::home, QStandardPaths::HomeLocation); }
std::string music() { return pick(&Overrides::music, QStandardPaths::MusicLocation); }
std::string downloads() { return pick(&Overrides::downloads, QStandardPaths::DownloadLocation); }

std::string numberedName(const std::string& fileName, int n)
{
    const std::filesystem::path name(fileName);
    std::string stem = name.stem().string();
    std::string ext = name.extension().string();
    const std::string number = " " + std::to_string(n);
    // An extension too long to keep beside the number is treated as part of the stem.
    if (ext.size() + number.size() >= kNameMax) {
        stem = fileName;
        ext.clear();
    }
    stem = std::string(Foundation::utf8Prefix(stem, kNameMax - number.size() - ext.size()));
    return stem + number + ext;
}

std::string freeDestination(const std::string& folder, const std::string& fileName)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path candidate = fs::path(folder) / fileName;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = fs::path(folder) / numberedName(fileName, n);
    return candidate.string();
}

std::optional<std::string> copyToFreeName(const std::string& source, const std::string& folder, std::string* error,
                                          const std::atomic<bool>* cancelled)
{
    namespace fs = std::filesystem;
    const auto fail = [error](const std::string& cause) -> std::optional<std::string> {
        if (error) *error = cause;
        return std::nullopt;
    };
    const auto finish = [&fail](const CopyOutcome& outcome) {
        return outcome.path ? outcome.path : fail(outcome.error);
    };
    std::error_code ec;
    fs::create_directories(folder, ec);

    // Never waits on a FIFO or a device under the name.
    Descriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (input.fd < 0) return fail(std::strerror(errno));
    struct stat st{};
    if (::fstat(input.fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("Not a regular file");
    const std::string fileName = fs::path(source).filename().string();

    // What a copy cut short (the program killed) left in this folder goes first, unless a copy
    // still writes it.
    Foundation::removeAbandonedTemporaries(folder, {kHiddenCopyTemporaryName});

    const std::string temporaryFolder = Foundation::AppDirectories::tmp();
    if (!copyAcrossFileSystems(temporaryFolder, folder))
        return finish(copyThroughTemporary(input.fd, temporaryFolder, kCopyTemporaryName, folder, fileName, cancelled));

    const CopyOutcome unnamed = copyAsUnnamedFile(input.fd, folder, fileName, cancelled);
    if (!unnamed.unsupported) return finish(unnamed);
    // A USB stick's file system: a hidden temporary file in the folder itself instead, read
    // again from the start.
    if (::lseek(input.fd, 0, SEEK_SET) != 0) return fail(std::strerror(errno));
    return finish(copyThroughTemporary(input.fd, folder, kHiddenCopyTemporaryName, folder, fileName, cancelled));
}

void setCopyWriteLimitForTesting(std::optional<std::uintmax_t> bytes)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.copyWriteLimit = bytes;
}

void setCopyProgressHookForTesting(std::function<void(std::uintmax_t bytesWritten)> hook)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.copyProgress = std::move(hook);
}

void setCopyAcrossFileSystemsForTesting(bool across)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.copyAcross = across;
}

void setForTesting(const std::string& homePath, const std::string& musicPath, const std::string& downloadsPath)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.home = homePath;
    o.music = musicPath;
    o.downloads = downloadsPath;
}

} // namespace UI::UserFolders
