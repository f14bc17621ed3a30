#pragma once
// Builds the library's assets from a folder: walks it (hidden files and links leaving the folder
// are skipped), probes new or changed pictures and videos (unchanged ones come from the scan
// cache) and lists the user albums (the direct subfolders). Internal to the photo layer.
#include "Platform/Photos/Asset.h"
#include "Platform/Photos/PhotoScanCache.h"

#include <string>
#include <vector>

namespace Photos::detail {

struct PhotoScan {
    std::vector<AssetPtr> assets;          // identifier order
    std::vector<std::string> albumFolders; // direct subfolders, by name
    std::size_t filesRead = 0;             // probed in this scan
    std::size_t filesFromCache = 0;
    std::size_t skipped = 0;               // files and links left out (platform log entry each)
};

PhotoScan scanPhotoFolder(const std::string& root, PhotoScanCache& cache);

// Probes one file by its name's extension: pictures with Qt's image reader, videos with FFmpeg.
ProbedFile probePhotoFile(const std::string& path);

} // namespace Photos::detail
