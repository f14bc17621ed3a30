#include "MusicLibrary.h"

#include "MediaSettings.h"
#include "ScanCache.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"
#include "Platform/Foundation/UserFolders.h"

#include <filesystem>

namespace Media {

namespace fs = std::filesystem;

namespace {

std::string defaultCachePath()
{
    return (fs::path(Foundation::AppDirectories::caches()) / "MusicLibrary.cache").string();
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
    cache_->load();
}

MusicLibrary::~MusicLibrary()
{
    cache_->saveIfChanged();
}

std::string MusicLibrary::defaultRootPath()
{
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
    scanned_ = false;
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
    scanned_ = false;
}

std::vector<MediaItemPtr> MusicLibrary::items()
{
    std::lock_guard lock(mutex_);
    if (!scanned_) {
        scanLocked();
    }
    return items_;
}

void MusicLibrary::rescan()
{
    std::lock_guard lock(mutex_);
    scanLocked();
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
    sortInLibraryOrder(items);
    items_ = std::move(items);
    statistics_ = ScanStatistics{};
    statistics_.items = items_.size();
    scanned_ = true;
}

void MusicLibrary::scanLocked()
{
    ScanOutcome outcome = scanFolder(rootPath_, cache_);
    if (outcome.items.empty() && !samplePath_.empty()) {
        Foundation::logEscaped("Media: no audio in " + rootPath_ + "; serving the sample library");
        ScanOutcome sample = scanFolder(samplePath_, cache_);
        sample.statistics.sampleLibrary = true;
        outcome = std::move(sample);
    }
    cache_->saveIfChanged();
    items_ = std::move(outcome.items);
    statistics_ = outcome.statistics;
    scanned_ = true;
}

} // namespace Media
