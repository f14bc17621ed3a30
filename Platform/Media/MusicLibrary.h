#pragma once
// The music library: the audio files of one folder (the user's music folder by default), read
// once and kept in memory. When that folder holds no audio the library serves the sample library
// that ships in the app's resources, so a first run is never empty.
//
// Queries go through MediaQuery (which also checks the user's permission); this class holds the
// items. A library scans on its first use, unless it was told to index in the background (the
// program does so for the process-wide instance when it starts, as a phone's library is indexed
// before any app asks): then a query takes the index, waiting only for what is left of it.
//
// What a background index finds stays in memory until access to the library is granted; only
// then is it written to the scan cache. A refusal drops it.
#include "Authorization.h"
#include "LibraryScanner.h"
#include "MediaItem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    // Never waits for a scan.
    std::string rootPath() const;
    // Uses another folder from the next query on (the items are read again then). A scan of the
    // old folder still running is cancelled and its outcome thrown away; a background index
    // starts again on the new folder.
    void setRootPath(std::string path);
    std::string sampleLibraryPath() const;
    void setSampleLibraryPath(std::string path);

    // Every item in library order (title without regard to case, then persistent identifier).
    // Scans first when the library has not been read yet; while a background index is under way,
    // waits for it instead. Thread-safe.
    std::vector<MediaItemPtr> items();
    // Reads the folder again now (unchanged files come from the cache).
    void rescan();
    // Whether the items come from the sample library. Never waits for a scan.
    bool isServingSampleLibrary() const;
    // What the last scan did. Never waits for a scan.
    ScanStatistics lastScanStatistics() const;

    // Starts reading the folder on a thread of the library's own, so that the first query finds
    // the items ready; a change of folder starts it again. Called once by the program at start.
    void startIndexing();
    // Cancels a background index under way and ends its thread (the destructor does too).
    void stopIndexing();

    // Told by the authorisation when the person answers: a grant writes what a background index
    // found to the scan cache, a refusal drops it.
    static void accessAnswered(AuthorizationStatus status);

    // Test hook: serves exactly `items` (put in library order) until the next setRootPath or rescan.
    void setItemsForTesting(std::vector<MediaItemPtr> items);
    // Test hooks into the background index: `beforeScan` runs on its thread once it has taken the
    // folder to read, before it reads it; `indexed` after its outcome was kept or thrown away; `queryWaits` runs on a
    // querying thread when it starts to wait for the index.
    struct IndexingHooks {
        std::function<void()> beforeScan;
        std::function<void()> indexed;
        std::function<void()> queryWaits;
    };
    void setIndexingHooksForTesting(IndexingHooks hooks);

private:
    // Reads the folder (the sample library when it holds no audio) with the lock released, and
    // keeps the outcome unless the folder changed meanwhile. False when it was thrown away.
    bool scanUnlocked(std::unique_lock<std::mutex>& lock, bool background);
    void changeFolderLocked();
    void indexLoop();
    // A grant writes what the index found to the cache (on this thread when `saveHere`, else on a
    // background queue); a refusal drops it. Nothing to do when no index result awaits access.
    void settleAccess(AuthorizationStatus status, bool saveHere);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string rootPath_;
    std::string samplePath_;
    std::shared_ptr<ScanCache> cache_;
    bool scanned_ = false;
    std::vector<MediaItemPtr> items_;
    ScanStatistics statistics_;

    // Each change of folder (or of the items) starts a new generation; a scan's outcome is kept
    // only in the generation it began in.
    std::uint64_t generation_ = 1;
    bool scanInFlight_ = false;                          // a scan of this generation is running
    std::shared_ptr<std::atomic<bool>> cancelInFlight_; // set to cancel it
    bool indexing_ = false;                              // the background index runs
    bool stopping_ = false;
    std::uint64_t indexedGeneration_ = 0;                // the last generation the index scanned
    bool awaitingAccess_ = false;                        // the items came from the index and access is not granted yet
    std::thread indexer_;
    IndexingHooks hooks_;
};

} // namespace Media
