#pragma once
// What earlier scans learnt about each picture and video, keyed by path, size and modification
// time, kept in a file in the app's Caches folder so a later start does not open unchanged files
// again. Internal to the photo layer. Thread-safe.
#include "Platform/Photos/Asset.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Photos::detail {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modificationNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// What a probe found (the asset's properties that do not come from the walk).
struct ProbedFile {
    AssetMediaType mediaType = AssetMediaType::Unknown; // Unknown: not a readable picture or video
    std::string failureReason;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double duration = 0;
    std::optional<double> creationDate;
    bool isAnimated = false;
};

class PhotoScanCache {
public:
    explicit PhotoScanCache(std::string filePath);

    // Reads the file (a missing or damaged file gives an empty cache).
    void load();
    // Writes the file when something changed (temporary file, then rename). False when it failed.
    bool saveIfChanged();

    std::optional<ProbedFile> lookup(const std::string& path, const FileStamp& stamp) const;
    void store(const std::string& path, const FileStamp& stamp, const ProbedFile& probe);
    // Drops the entries under `prefix` that the last scan did not see.
    void pruneUnder(const std::string& prefix, const std::map<std::string, bool>& seen);
    std::size_t size() const;

private:
    struct Entry {
        FileStamp stamp;
        ProbedFile probe;
    };
    std::string filePath_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    bool changed_ = false;
};

} // namespace Photos::detail
