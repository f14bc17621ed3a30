#pragma once
// Builds the library's items from a folder: walks it, reads the tags of new or changed audio files
// in parallel (unchanged ones come from the scan cache) and returns the items in library order.
// Internal to the media layer.
#include "MediaItem.h"
#include "ScanCache.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Media {

struct ScanStatistics {
    std::size_t audioFiles = 0;     // files that looked like audio by name
    std::size_t filesRead = 0;      // of those, read with FFmpeg in this scan
    std::size_t filesFromCache = 0; // of those, taken from the cache unchanged
    std::size_t skipped = 0;        // files and links left out (console line each)
    std::size_t items = 0;          // items in the library
    double seconds = 0;             // wall time of the scan
    bool sampleLibrary = false;     // the items come from the sample library
};

struct ScanOutcome {
    std::vector<MediaItemPtr> items; // library order
    ScanStatistics statistics;
};

// Scans `root`. Files are looked up in and added to `cache`; the cache is not saved here. Once
// `cancelled` (when given) is set the scan stops early, leaves the cache as it was and returns
// an outcome to throw away.
ScanOutcome scanFolder(const std::string& root, const std::shared_ptr<ScanCache>& cache,
                       const std::atomic<bool>* cancelled = nullptr);

// Library order: title without regard to case, then persistent identifier (stable for ties).
void sortInLibraryOrder(std::vector<MediaItemPtr>& items);

} // namespace Media
