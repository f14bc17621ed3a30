#pragma once
// File-system helpers. Failures throw Foundation::Error (domain "NSCocoaErrorDomain") with a
// localized description naming the path.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Foundation {

using Date = std::chrono::system_clock::time_point;

struct FileAttributes {
    std::uint64_t size = 0;
    Date modificationDate{};
    Date creationDate{}; // birth time where the file system keeps one, else the modification date
    bool isDirectory = false;
};

namespace FileManager {
bool fileExists(const std::string& path, bool* isDirectory = nullptr);
void createDirectory(const std::string& path, bool withIntermediateDirectories);
// Full paths of the entries, hidden files included, in no particular order.
std::vector<std::string> contentsOfDirectory(const std::string& path);
void removeItem(const std::string& path);
void copyItem(const std::string& from, const std::string& to);
void moveItem(const std::string& from, const std::string& to);
FileAttributes attributesOfItem(const std::string& path);
// When the item came into its folder: its birth time where the file system keeps one, else its
// status-change time, else its modification time (a later change of the modification time does
// not move it).
Date addedToDirectoryDate(const std::string& path);
} // namespace FileManager

} // namespace Foundation
