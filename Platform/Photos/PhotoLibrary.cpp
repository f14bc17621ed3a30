/*
 * Holds the assets of one folder behind a mutex and scans lazily: the first query after
 * construction or after a path change runs scanLocked under the lock, so concurrent callers wait
 * for one scan. Each scan reads through a scan cache that is loaded at construction and saved
 * after every scan. A scan falls back to the sample library when the root yields nothing.
 */
#include "PhotoLibrary.h"

#include "PhotoScanCache.h"
#include "PhotoScanner.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UserFolders.h"

#include <filesystem>

namespace Photos {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPhotosFolderVariable = "THRUMBELT_PHOTOS_DIR";

} // namespace

PhotoLibrary& PhotoLibrary::shared()
{
    // The instance is never destroyed, so its cache is written by scans rather than by the
    // destructor.
    static PhotoLibrary* instance = new PhotoLibrary();
    return *instance;
}

PhotoLibrary::PhotoLibrary()
    : PhotoLibrary(defaultRootPath(), (fs::path(Foundation::AppDirectories::caches()) / "PhotoLibrary.cache").string())
{
    // A folder chosen on purpose is served as it is.
    if (Foundation::folderFromEnvironment(kPhotosFolderVariable)) samplePath_.clear();
}

PhotoLibrary::PhotoLibrary(std::string rootPath, std::string cachePath)
    : rootPath_(Foundation::normalizedFolderPath(rootPath)), samplePath_(defaultSampleLibraryPath()),
      cache_(std::make_shared<detail::PhotoScanCache>(std::move(cachePath)))
{
    // Loading here means a missing or damaged cache file simply starts empty.
    cache_->load();
}

PhotoLibrary::~PhotoLibrary()
{
    cache_->saveIfChanged();
}

std::string PhotoLibrary::defaultRootPath()
{
    if (auto fromEnvironment = Foundation::folderFromEnvironment(kPhotosFolderVariable)) return *fromEnvironment;
    return Foundation::userFolder(Foundation::UserFolder::Pictures);
}

std::string PhotoLibrary::defaultSampleLibraryPath()
{
    return (fs::path(Foundation::Bundle::main().resourcePath()) / "SamplePhotos").string();
}

std::string PhotoLibrary::rootPath() const
{
    std::lock_guard lock(mutex_);
    return rootPath_;
}

void PhotoLibrary::setRootPath(std::string path)
{
    std::lock_guard lock(mutex_);
    rootPath_ = Foundation::normalizedFolderPath(path);
    // The assets already read stay until the next query rescans.
    scanned_ = false;
}

std::string PhotoLibrary::sampleLibraryPath() const
{
    std::lock_guard lock(mutex_);
    return samplePath_;
}

void PhotoLibrary::setSampleLibraryPath(std::string path)
{
    std::lock_guard lock(mutex_);
    samplePath_ = Foundation::normalizedFolderPath(path);
    scanned_ = false;
}

std::vector<AssetPtr> PhotoLibrary::assets()
{
    std::lock_guard lock(mutex_);
    // Callers get a copy of the shared pointers, taken under the lock.
    if (!scanned_) scanLocked();
    return assets_;
}

std::vector<std::string> PhotoLibrary::albumFolders()
{
    std::lock_guard lock(mutex_);
    if (!scanned_) scanLocked();
    return albumFolders_;
}

std::string PhotoLibrary::servedPath()
{
    std::lock_guard lock(mutex_);
    if (!scanned_) scanLocked();
    return servedPath_;
}

void PhotoLibrary::rescan()
{
    std::lock_guard lock(mutex_);
    scanLocked();
}

std::size_t PhotoLibrary::lastScanFilesRead() const
{
    std::lock_guard lock(mutex_);
    return filesRead_;
}

std::size_t PhotoLibrary::lastScanFilesFromCache() const
{
    std::lock_guard lock(mutex_);
    return filesFromCache_;
}

void PhotoLibrary::scanLocked()
{
    detail::PhotoScan scan = detail::scanPhotoFolder(rootPath_, *cache_);
    // The root is scanned first. The sample library is scanned only when the root gives no assets
    // and a sample path is set, and servedPath_ records which one is served.
    servedPath_ = rootPath_;
    if (scan.assets.empty() && !samplePath_.empty()) {
        Foundation::platformLog("Photos", "no pictures in " + rootPath_ + "; serving the sample library");
        scan = detail::scanPhotoFolder(samplePath_, *cache_);
        servedPath_ = samplePath_;
    }
    // The cache is saved once, after both scans, which share it.
    cache_->saveIfChanged();
    assets_ = std::move(scan.assets);
    albumFolders_ = std::move(scan.albumFolders);
    // The counts are those of the served scan only; a root scan replaced by the sample scan leaves
    // no trace in them.
    filesRead_ = scan.filesRead;
    filesFromCache_ = scan.filesFromCache;
    scanned_ = true;
}

} // namespace Photos
