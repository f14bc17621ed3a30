#pragma once
// What earlier scans learnt about each file, keyed by path, size and modification time, kept in a
// file in the app's Caches folder so a later start does not read unchanged files again.
// Internal to the media layer. Thread-safe.
#include "TagReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Media {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modificationNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

struct CachedFile {
    FileStamp stamp;
    ProbeResult probe;
    std::optional<double> playbackDuration; // seconds, once known
};

class ScanCache : public std::enable_shared_from_this<ScanCache> {
public:
    explicit ScanCache(std::string filePath);

    const std::string& filePath() const { return filePath_; }

    // Reads the file (a missing file gives an empty cache; a damaged one is ignored with a
    // console line).
    void load();
    // Writes the file when something changed since the last load or save (temporary file, then
    // rename). Returns false, with a console line, when the write failed.
    bool saveIfChanged();
    // saveIfChanged() on a background queue; calls made while one is pending are folded into it.
    void saveSoon();

    // The entry for `path` when its stamp still matches.
    std::optional<CachedFile> lookup(const std::string& path, const FileStamp& stamp) const;
    void store(const std::string& path, CachedFile entry);
    // Records a duration for `path` when the entry's stamp still matches.
    void storeDuration(const std::string& path, const FileStamp& stamp, double seconds);
    // Drops entries whose path starts with `prefix` and is not in `keep` (files gone since).
    template <class Set>
    void pruneUnder(const std::string& prefix, const Set& keep)
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.starts_with(prefix);) {
            if (!keep.contains(it->first)) {
                it = entries_.erase(it);
                changed_ = true;
            } else {
                ++it;
            }
        }
    }
    std::size_t size() const;

private:
    std::string filePath_;
    mutable std::mutex mutex_;
    std::map<std::string, CachedFile> entries_;
    bool changed_ = false;
    bool savePending_ = false;
};

} // namespace Media
