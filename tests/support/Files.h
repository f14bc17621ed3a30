#pragma once
// Small file helpers for tests that lay out fixtures or inspect what the code wrote.
#include <string>
#include <sys/types.h>

namespace TestSupport {

// Replaces the file at `path` with `bytes`.
void writeFile(const std::string& path, const std::string& bytes);
// The whole file at `path` ("" when it cannot be read).
std::string readFile(const std::string& path);
// An empty folder `relative` under the test program's data root (emptied when it was there).
std::string emptyFolder(const std::string& relative);
// Bytes this process has read from files so far (Linux /proc accounting); -1 when unknown.
long long bytesReadByProcess();

// The permission bits of the file at `path` (-1 when there is none).
int permissionsOf(const std::string& path);

// The process's umask is `mask` while this lives, then what it was.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

} // namespace TestSupport
