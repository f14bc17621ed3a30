#pragma once
// The music library: the audio files of one folder (the user's music folder by default), read
// once and kept in memory. When that folder holds no audio the library serves the sample library
// that ships in the app's resources, so a first run is never empty.
//
// Queries go through MediaQuery (which also checks the user's permission); this class holds the
// items. The process-wide instance scans lazily, on its first use.
#include "LibraryScanner.h"
#include "MediaItem.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Media {

class ScanCache;

class MusicLibrary {
public:
    static MusicLibrary& shared();

    // A library over defaultRootPath() with its scan cache in the app's Caches folder.
    MusicLibrary();
    // A library over `rootPath` keeping its scan cache in the file `cachePath`.
    MusicLibrary(std::string rootPath, std::string cachePath);
    ~MusicLibrary();

    MusicLibrary(const MusicLibrary&) = delete;
    MusicLibrary& operator=(const MusicLibrary&) = delete;

    // $THRUMBELT_MUSIC_DIR when set, else the folder stored under MediaSettings::musicFolderKey,
    // else the user's XDG music folder (~/Music).
    static std::string defaultRootPath();
    // "SampleLibrary" in the app's resources.
    static std::string defaultSampleLibraryPath();

    std::string rootPath() const;
    // Uses another folder from the next query on (the items are read again then).
    void setRootPath(std::string path);
    std::string sampleLibraryPath() const;
    void setSampleLibraryPath(std::string path);

    // Every item in library order (title without regard to case, then persistent identifier).
    // Scans first when the library has not been read yet. Thread-safe.
    std::vector<MediaItemPtr> items();
    // Reads the folder again now (unchanged files come from the cache).
    void rescan();
    // Whether the items come from the sample library.
    bool isServingSampleLibrary() const;
    // What the last scan did.
    ScanStatistics lastScanStatistics() const;

    // Test hook: serves exactly `items` (put in library order) until the next setRootPath or rescan.
    void setItemsForTesting(std::vector<MediaItemPtr> items);

private:
    void scanLocked();

    mutable std::mutex mutex_;
    std::string rootPath_;
    std::string samplePath_;
    std::shared_ptr<ScanCache> cache_;
    bool scanned_ = false;
    std::vector<MediaItemPtr> items_;
    ScanStatistics statistics_;
};

} // namespace Media
