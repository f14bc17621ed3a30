#pragma once
// What a person or a hostile run may leave at a settings file's name that must be read without
// blocking, reported and left alone: a FIFO, a link to /dev/zero, a file beyond a (lowered) cap.
#include "Files.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace TestSupport {

struct UnreadableFileKind {
    const char* label;
    std::function<void(const std::string&)> make;        // puts it at the path
    std::function<bool(const std::string&)> leftInPlace; // it is still there, as made
};

// The oversized file holds a valid JSON object of more than `cap` bytes.
inline std::vector<UnreadableFileKind> unreadableFileKinds(std::size_t cap)
{
    const std::string large = "{\"network\": \"offline\", \"pad\": \"" + std::string(cap + 16, '-') + "\"}";
    return {
        {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         [](const std::string& p) { return std::filesystem::is_fifo(p); }},
        {"dev-zero-link", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         [](const std::string& p) {
             return std::filesystem::is_symlink(p) && std::filesystem::read_symlink(p) == "/dev/zero";
         }},
        {"oversize", [large](const std::string& p) { writeFile(p, large); },
         [large](const std::string& p) { return readFile(p) == large; }},
    };
}

} // namespace TestSupport
