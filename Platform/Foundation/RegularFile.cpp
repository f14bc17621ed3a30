/*
 * Opens without blocking, then uses fstat to require a regular file within maxBytes. It reads in
 * 64 KiB chunks, rechecking the limit as bytes arrive.
 */
#include "Platform/Foundation/RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

RegularFileContents readRegularFile(const std::string& path, std::size_t maxBytes)
{
    RegularFileContents contents;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        contents.error = errno;
        return contents;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        contents.notRegular = true;
        return contents;
    }
    // A size of 0 proves nothing, so only a positive size is checked up front. For example, with
    // maxBytes 10 a size of 11 is refused before any read.
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        contents.tooLarge = true;
        return contents;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            contents.error = errno;
            // Bytes read before the error are dropped, so a failed read returns no partial file.
            contents.bytes.clear();
            break;
        }
        // The file may grow while it is read (or report no size at all).
        if (static_cast<std::size_t>(n) > maxBytes - contents.bytes.size()) {
            contents.tooLarge = true;
            contents.bytes.clear();
            break;
        }
        contents.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

} // namespace Foundation
