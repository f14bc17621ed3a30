/*
 * Implements FileManager on std::filesystem and statx. Each failure becomes an Error in kDomain
 * whose text names the path, and whose code comes from writeCode or from a read code chosen by the
 * calling function. The checks for an item already in the way use symlink_status, so a dangling
 * link counts as present; fileExists follows links instead.
 */
#include "Platform/Foundation/FileManager.h"

#include "Platform/Foundation/Error.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Foundation {

namespace fs = std::filesystem;

namespace {

// Codes of the file errors, as the platform numbers them.
enum FileErrorCode {
    NoSuchFile = 4,
    ReadUnknown = 256,
    ReadNoSuchFile = 260,
    WriteUnknown = 512,
    WriteNoPermission = 513,
    WriteFileExists = 516,
    WriteOutOfSpace = 640,
};

const char* kDomain = "NSCocoaErrorDomain";

// Always throws. The text reads: what "path": reason, and the reason is omitted when `ec` is
// empty.
[[noreturn]] void fail(int code, const std::string& what, const std::string& path, const std::error_code& ec = {})
{
    std::string text = what + " \"" + path + "\"";
    if (ec) text += ": " + ec.message();
    throw Error(kDomain, code, text);
}

// Any error not matched here becomes WriteUnknown (512).
int writeCode(const std::error_code& ec)
{
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return WriteNoPermission;
    if (ec == std::errc::file_exists) return WriteFileExists;
    if (ec == std::errc::no_space_on_device) return WriteOutOfSpace;
    if (ec == std::errc::no_such_file_or_directory) return NoSuchFile;
    return WriteUnknown;
}

bool exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as existing; a lookup error
    // gives a not-found status, and the result is false.
    return fs::exists(fs::symlink_status(path, ec));
}

Date toDate(std::int64_t seconds, std::uint32_t nanoseconds)
{
    // duration_cast truncates the nanoseconds when Date's tick is coarser than one nanosecond.
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds) +
                                                           std::chrono::nanoseconds(nanoseconds)));
}

} // namespace

bool FileManager::fileExists(const std::string& path, bool* isDirectory)
{
    std::error_code ec;
    // A link that leads nowhere reports false, and *isDirectory is false too.
    const auto status = fs::status(path, ec); // follows links, as the platform does
    const bool found = !ec && fs::exists(status);
    if (isDirectory) *isDirectory = found && fs::is_directory(status);
    return found;
}

void FileManager::createDirectory(const std::string& path, bool withIntermediateDirectories)
{
    std::error_code ec;
    if (withIntermediateDirectories) {
        // create_directories succeeds without an error when the folder already exists, and also
        // when a file is in the way of its last part; the is_directory check catches the second
        // case.
        fs::create_directories(path, ec);
        if (ec) fail(writeCode(ec), "Could not create the folder", path, ec);
        if (!fs::is_directory(path, ec)) fail(WriteFileExists, "A file is in the way of the folder", path);
        return;
    }
    // This is checked first, because create_directory returns false without an error when the name
    // already exists.
    if (exists(path)) fail(WriteFileExists, "An item already exists at", path);
    if (!fs::create_directory(path, ec) || ec) {
        fail(ec ? writeCode(ec) : WriteUnknown, "Could not create the folder", path, ec);
    }
}

std::vector<std::string> FileManager::contentsOfDirectory(const std::string& path)
{
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
        fail(ec == std::errc::no_such_file_or_directory ? ReadNoSuchFile : ReadUnknown,
             "Could not list the folder", path, ec);
    }
    std::vector<std::string> entries;
    for (const auto& entry : it) entries.push_back(entry.path().string());
    return entries;
}

void FileManager::removeItem(const std::string& path)
{
    // remove_all on a link removes the link, not what it leads to.
    if (!exists(path)) fail(NoSuchFile, "Nothing to remove at", path);
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) fail(writeCode(ec), "Could not remove", path, ec);
}

void FileManager::copyItem(const std::string& from, const std::string& to)
{
    if (!exists(from)) fail(ReadNoSuchFile, "Nothing to copy at", from);
    if (exists(to)) fail(WriteFileExists, "An item already exists at", to);
    std::error_code ec;
    // Folders are copied with their contents, and links are copied as links rather than followed.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) fail(writeCode(ec), "Could not copy to", to, ec);
}

void FileManager::moveItem(const std::string& from, const std::string& to)
{
    if (!exists(from)) fail(NoSuchFile, "Nothing to move at", from);
    if (exists(to)) fail(WriteFileExists, "An item already exists at", to);
    std::error_code ec;
    fs::rename(from, to, ec);
    // rename cannot cross file systems. If the copy succeeds but removing the original fails, both
    // copies remain and the error is still thrown.
    if (ec == std::errc::cross_device_link) {
        // Another file system: copy, then remove the original.
        ec.clear();
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec) fs::remove_all(from, ec);
    }
    if (ec) fail(writeCode(ec), "Could not move to", to, ec);
}

Date FileManager::addedToDirectoryDate(const std::string& path)
{
    struct statx sx {};
    // A flags value of 0 follows links. STATX_BTIME is only requested; stx_mask tells whether the
    // file system supplied it.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        const std::error_code ec(errno, std::generic_category());
        fail(ec == std::errc::no_such_file_or_directory ? ReadNoSuchFile : ReadUnknown, "No added date for", path, ec);
    }
    if (sx.stx_mask & STATX_BTIME) return toDate(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    // The status-change time is the fallback when there is no birth time.
    if (sx.stx_mask & STATX_CTIME) return toDate(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    return toDate(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
}

FileAttributes FileManager::attributesOfItem(const std::string& path)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        const std::error_code ec(errno, std::generic_category());
        fail(ec == std::errc::no_such_file_or_directory ? ReadNoSuchFile : ReadUnknown, "No attributes for", path,
             ec);
    }
    FileAttributes attributes;
    attributes.size = sx.stx_size;
    attributes.isDirectory = S_ISDIR(sx.stx_mode);
    attributes.modificationDate = toDate(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // Unlike addedToDirectoryDate, this falls back straight to the modification date and skips the
    // status-change time.
    attributes.creationDate = (sx.stx_mask & STATX_BTIME) ? toDate(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                          : attributes.modificationDate;
    return attributes;
}

} // namespace Foundation
