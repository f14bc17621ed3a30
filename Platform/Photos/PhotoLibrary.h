#pragma once
// The photo library: the pictures and videos of one folder, read once and kept in memory.
// The folder is $THRUMBELT_PHOTOS_DIR when set, else the user's XDG pictures folder; when no
// folder is set and the pictures folder holds nothing, the library serves the sample library in
// the app's resources ("SamplePhotos", made by scripts/make-sample-photos).
//
// Queries go through Asset::fetchAssets and AssetCollection::fetchAssetCollections (which check
// the user's permission); this class holds the assets. Thread-safe.
#include "Platform/Photos/Asset.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Photos {

namespace detail {
class PhotoScanCache;
}

class PhotoLibrary {
public:
    static PhotoLibrary& shared();

    // A library over defaultRootPath() with its scan cache in the app's Caches folder.
    PhotoLibrary();
    PhotoLibrary(std::string rootPath, std::string cachePath);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    static std::string defaultRootPath();
    static std::string defaultSampleLibraryPath();

    std::string rootPath() const;
    // Uses another folder from the next query on; the sample library then serves only when the
    // folder holds nothing and a sample path is set.
    void setRootPath(std::string path);
    std::string sampleLibraryPath() const;
    void setSampleLibraryPath(std::string path);

    // Every asset in identifier order; scans first when the folder has not been read yet.
    std::vector<AssetPtr> assets();
    // The direct subfolders of the folder served (user albums), by name.
    std::vector<std::string> albumFolders();
    // The folder the assets come from (the root or the sample library).
    std::string servedPath();
    // Reads the folder again now (unchanged files come from the cache).
    void rescan();
    // Files probed / taken from the cache by the last scan.
    std::size_t lastScanFilesRead() const;
    std::size_t lastScanFilesFromCache() const;

private:
    void scanLocked();

    mutable std::mutex mutex_;
    std::string rootPath_;
    std::string samplePath_;
    std::string servedPath_;
    std::shared_ptr<detail::PhotoScanCache> cache_;
    bool scanned_ = false;
    std::vector<AssetPtr> assets_;
    std::vector<std::string> albumFolders_;
    std::size_t filesRead_ = 0;
    std::size_t filesFromCache_ = 0;
};

} // namespace Photos
