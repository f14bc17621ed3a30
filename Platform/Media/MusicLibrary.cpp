#include "MusicLibrary.h"

#include "MediaSettings.h"
#include "ScanCache.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"

#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>

namespace Media {

namespace fs = std::filesystem;

namespace {

std::string normalizedFolder(const std::string& path)
{
    if (path.empty()) {
        return path;
    }
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    std::string text = (error ? fs::path(path) : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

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
    : rootPath_(normalizedFolder(rootPath)), samplePath_(defaultSampleLibraryPath()),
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
    if (const char* fromEnvironment = std::getenv("THRUMBELT_MUSIC_DIR"); fromEnvironment && *fromEnvironment) {
        return normalizedFolder(fromEnvironment);
    }
    if (auto stored = MediaSettings::store().stringForKey(MediaSettings::musicFolderKey); stored && !stored->empty()) {
        return normalizedFolder(*stored);
    }
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty()) {
        return normalizedFolder(music.toStdString());
    }
    const char* home = std::getenv("HOME");
    return normalizedFolder(std::string(home ? home : "") + "/Music");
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
    rootPath_ = normalizedFolder(path);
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
    samplePath_ = normalizedFolder(path);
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
