/*
 * Keeps the list of media items found under a root folder, falling back to a sample library when
 * the root gives none. A scan runs either inside items(), on the calling thread, or on the
 * indexing thread that startIndexing() starts. Both go through scanUnlocked(), which runs without
 * the mutex and throws away a result whose generation changed meanwhile. A background result stays
 * in memory with awaitingAccess_ set until settleAccess() sees the person's authorization answer,
 * given by the indexer itself or by accessAnswered() through the process-wide registry. A refusal
 * then drops the items and reloads the cache.
 */
#include "MusicLibrary.h"

#include "MediaSettings.h"
#include "ScanCache.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"
#include "Platform/Foundation/UserFolders.h"

#include <filesystem>
#include <set>

namespace Media {

namespace fs = std::filesystem;

namespace {

std::string defaultCachePath()
{
    return (fs::path(Foundation::AppDirectories::caches()) / "MusicLibrary.cache").string();
}

// The libraries indexing in the background, told when the person answers the access prompt.
struct IndexingLibraries {
    // Guards the set; accessAnswered() holds it while settling each library, and stopIndexing()
    // takes it to leave.
    std::mutex mutex;
    std::set<MusicLibrary*> libraries;
};

IndexingLibraries& indexingLibraries()
{
    // Never destroyed, so destructors that run late still find the registry.
    static IndexingLibraries* instance = new IndexingLibraries();
    return *instance;
}

ScanOutcome scanLibrary(const std::string& root, const std::string& samplePath, const std::shared_ptr<ScanCache>& cache,
                        const std::atomic<bool>& cancelled)
{
    ScanOutcome outcome = scanFolder(root, cache, &cancelled);
    // Falls back only when the root scan finished with no items; a cancelled scan is returned as
    // it is.
    if (!cancelled && outcome.items.empty() && !samplePath.empty()) {
        Foundation::logEscaped("Media: no audio in " + root + "; serving the sample library");
        ScanOutcome sample = scanFolder(samplePath, cache, &cancelled);
        // The sample outcome replaces the root's entirely, marked as the sample library.
        sample.statistics.sampleLibrary = true;
        outcome = std::move(sample);
    }
    return outcome;
}

} // namespace

MusicLibrary& MusicLibrary::shared()
{
    static MusicLibrary* instance = new MusicLibrary();
    return *instance;
}

MusicLibrary::MusicLibrary() : MusicLibrary(defaultRootPath(), defaultCachePath()) {}

MusicLibrary::MusicLibrary(std::string rootPath, std::string cachePath)
    : rootPath_(Foundation::normalizedFolderPath(rootPath)), samplePath_(defaultSampleLibraryPath()),
      cache_(std::make_shared<ScanCache>(std::move(cachePath)))
{
    // Loads the cache before any scan can read it.
    cache_->load();
}

MusicLibrary::~MusicLibrary()
{
    stopIndexing();
    std::lock_guard lock(mutex_);
    // A background result still waiting for access is not written to disk.
    if (!awaitingAccess_) cache_->saveIfChanged();
}

std::string MusicLibrary::defaultRootPath()
{
    // Order: the environment variable, then a non-empty stored setting, then the user's Music
    // folder.
    if (auto fromEnvironment = Foundation::folderFromEnvironment("THRUMBELT_MUSIC_DIR")) {
        return *fromEnvironment;
    }
    if (auto stored = MediaSettings::store().stringForKey(MediaSettings::musicFolderKey); stored && !stored->empty()) {
        return Foundation::normalizedFolderPath(*stored);
    }
    return Foundation::userFolder(Foundation::UserFolder::Music);
}

std::string MusicLibrary::defaultSampleLibraryPath()
{
    return (fs::path(Foundation::Bundle::main().resourcePath()) / "SampleLibrary").string();
}

std::string MusicLibrary::rootPath() const
{
    std::lock_guard lock(mutex_);
    return rootPath_;
}

void MusicLibrary::setRootPath(std::string path)
{
    std::lock_guard lock(mutex_);
    rootPath_ = Foundation::normalizedFolderPath(path);
    changeFolderLocked();
}

std::string MusicLibrary::sampleLibraryPath() const
{
    std::lock_guard lock(mutex_);
    return samplePath_;
}

void MusicLibrary::setSampleLibraryPath(std::string path)
{
    std::lock_guard lock(mutex_);
    samplePath_ = Foundation::normalizedFolderPath(path);
    changeFolderLocked();
}

void MusicLibrary::changeFolderLocked()
{
    // Callers hold mutex_. The new generation makes a scan still running drop its result when it
    // returns, and the cancel flag ends it early.
    ++generation_;
    scanned_ = false;
    scanInFlight_ = false;
    if (cancelInFlight_) cancelInFlight_->store(true);
    cancelInFlight_.reset();
    // Wakes items() waiters and indexLoop() so they act on the new folder.
    changed_.notify_all();
}

std::vector<MediaItemPtr> MusicLibrary::items()
{
    std::unique_lock lock(mutex_);
    bool told = false;
    while (!scanned_) {
        // The index is reading this folder, or is about to: wait for the rest of it.
        if (scanInFlight_ || (indexing_ && !stopping_ && indexedGeneration_ != generation_)) {
            // The hook is called once per query, without the lock, and the loop checks again
            // afterwards, as the state may have changed meanwhile.
            if (!told && hooks_.queryWaits) {
                told = true;
                auto hook = hooks_.queryWaits;
                lock.unlock();
                hook();
                lock.lock();
                continue;
            }
            changed_.wait(lock);
            continue;
        }
        // A false result, from a cancelled or superseded scan, leaves scanned_ false, so the loop
        // tries again.
        scanUnlocked(lock, false);
    }
    std::vector<MediaItemPtr> items = items_;
    // Whoever queries the library was granted access.
    const bool grant = awaitingAccess_;
    awaitingAccess_ = false;
    lock.unlock();
    // Saved after the unlock, so the cache work does not hold the library's mutex.
    if (grant) cache_->saveSoon();
    return items;
}

void MusicLibrary::rescan()
{
    std::unique_lock lock(mutex_);
    changeFolderLocked();
    // Repeats until a scan is kept or another thread finished one; exceptions from the scan
    // propagate.
    while (!scanUnlocked(lock, false) && !scanned_) {
    }
}

bool MusicLibrary::isServingSampleLibrary() const
{
    std::lock_guard lock(mutex_);
    return statistics_.sampleLibrary;
}

ScanStatistics MusicLibrary::lastScanStatistics() const
{
    std::lock_guard lock(mutex_);
    return statistics_;
}

void MusicLibrary::setItemsForTesting(std::vector<MediaItemPtr> items)
{
    std::lock_guard lock(mutex_);
    changeFolderLocked();
    // Marks the generation as indexed, so the indexer does not replace these items with a scan.
    indexedGeneration_ = generation_;
    sortInLibraryOrder(items);
    items_ = std::move(items);
    statistics_ = ScanStatistics{};
    statistics_.items = items_.size();
    scanned_ = true;
    awaitingAccess_ = false;
}

void MusicLibrary::setIndexingHooksForTesting(IndexingHooks hooks)
{
    std::lock_guard lock(mutex_);
    hooks_ = std::move(hooks);
}

bool MusicLibrary::scanUnlocked(std::unique_lock<std::mutex>& lock, bool background)
{
    // Snapshot taken under the lock; the scan itself uses only these copies and the cache.
    const std::uint64_t generation = generation_;
    const std::string root = rootPath_;
    const std::string samplePath = samplePath_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancelInFlight_ = cancel;
    scanInFlight_ = true;
    // Set before unlocking, so indexLoop() and items() know this generation is being handled.
    indexedGeneration_ = generation;
    auto beforeScan = background ? hooks_.beforeScan : nullptr;
    lock.unlock();
    ScanOutcome outcome;
    try {
        if (beforeScan) beforeScan();
        outcome = scanLibrary(root, samplePath, cache_, *cancel);
    } catch (const std::exception& error) {
        lock.lock();
        // Only the current generation's flag is cleared; after a folder change it belongs to
        // whichever scan follows.
        if (generation == generation_) scanInFlight_ = false;
        changed_.notify_all();
        // A query's scan passes the exception to its caller; the indexer logs it and gives up on
        // this generation.
        if (!background) throw;
        Foundation::logEscaped(std::string("Media: the music library could not be indexed: ") + error.what());
        return false;
    }
    // A query's own scan is written to the cache at once: whoever queries was granted access.
    if (!background && !*cancel) cache_->saveIfChanged();
    lock.lock();
    if (generation != generation_ || *cancel) {
        if (generation == generation_) scanInFlight_ = false;
        changed_.notify_all();
        return false;
    }
    items_ = std::move(outcome.items);
    statistics_ = outcome.statistics;
    scanned_ = true;
    scanInFlight_ = false;
    cancelInFlight_.reset();
    // A background result waits for access; a query's own result is granted at once.
    awaitingAccess_ = background;
    changed_.notify_all();
    return true;
}

void MusicLibrary::startIndexing()
{
    {
        std::lock_guard lock(mutex_);
        if (indexing_) return;
        indexing_ = true;
        stopping_ = false;
        // Started under the lock, so indexLoop() waits for the lock until indexing_ is set.
        indexer_ = std::thread([this] { indexLoop(); });
    }
    auto& registry = indexingLibraries();
    std::lock_guard lock(registry.mutex);
    registry.libraries.insert(this);
}

void MusicLibrary::stopIndexing()
{
    {
        // Leaves the registry first, so accessAnswered() no longer reaches a library being
        // stopped.
        auto& registry = indexingLibraries();
        std::lock_guard lock(registry.mutex);
        registry.libraries.erase(this);
    }
    std::thread indexer;
    {
        std::lock_guard lock(mutex_);
        if (!indexing_) return;
        stopping_ = true;
        if (cancelInFlight_) cancelInFlight_->store(true);
        changed_.notify_all();
        indexer = std::move(indexer_);
    }
    // Joined without the lock, which indexLoop() needs to see stopping_ and return.
    indexer.join();
    std::lock_guard lock(mutex_);
    indexing_ = false;
    stopping_ = false;
    changed_.notify_all();
}

void MusicLibrary::indexLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // indexedGeneration_ equal to generation_ means this generation was already attempted,
        // even if it failed, so it is not retried until the folder changes or a rescan.
        if (scanned_ || scanInFlight_ || indexedGeneration_ == generation_) {
            changed_.wait(lock);
            continue;
        }
        const bool kept = scanUnlocked(lock, true);
        auto indexed = hooks_.indexed;
        lock.unlock();
        // Until access is granted the outcome stays in memory; a refusal drops it.
        if (kept) settleAccess(LibraryAuthorization::status(), true);
        if (indexed) indexed();
        lock.lock();
    }
}

void MusicLibrary::accessAnswered(AuthorizationStatus status)
{
    auto& registry = indexingLibraries();
    std::lock_guard lock(registry.mutex);
    for (MusicLibrary* library : registry.libraries) library->settleAccess(status, false);
}

void MusicLibrary::settleAccess(AuthorizationStatus status, bool saveHere)
{
    // No answer yet: the result keeps waiting.
    if (status == AuthorizationStatus::NotDetermined) return;
    {
        std::lock_guard lock(mutex_);
        // Only a result still waiting is settled, so a second answer, or one after a query granted
        // access, does nothing.
        if (!awaitingAccess_) return;
        awaitingAccess_ = false;
        if (status != AuthorizationStatus::Authorized) {
            items_.clear();
            statistics_ = ScanStatistics{};
            // scanned_ false makes the next items() scan again.
            scanned_ = false;
        }
    }
    if (status == AuthorizationStatus::Authorized) {
        // The indexer thread saves at once; an answer from accessAnswered() only schedules a save.
        if (saveHere)
            cache_->saveIfChanged();
        else
            cache_->saveSoon();
    } else {
        // What the index added to the cache in memory goes too.
        cache_->load();
    }
}

} // namespace Media
