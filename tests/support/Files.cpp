/*
 * File helpers for tests. They write or read whole files in binary, recreate a folder under the
 * temporary root, read permission bits, swap the umask for a scope and read the process's byte
 * count from /proc.
 */
#include "Files.h"

#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace TestSupport {

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string emptyFolder(const std::string& relative)
{
    const std::string path = temporaryRoot() + "/" + relative;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

int permissionsOf(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return -1;
    // Keeps the permission bits along with setuid, setgid and sticky, and drops the file type.
    // lstat describes a symbolic link itself, not its target.
    return static_cast<int>(st.st_mode & 07777);
}

// umask returns the previous mask, which the destructor puts back.
ScopedUmask::ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(saved_); }

long long bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

} // namespace TestSupport
