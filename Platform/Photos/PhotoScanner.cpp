/*
 * Turns a photo folder into a sorted list of assets. walkPhotoFolder collects each regular file
 * with a picture or video extension, the folder's direct subfolders as albums, and a count of
 * entries the walker refused. scanPhotoFolder then fills in each candidate. When the cache matches
 * the file's size and modification stamp, the cached probe is used; otherwise the file is probed
 * and the result stored. Files whose probe found no media are dropped. Finally the assets are
 * sorted by relative path and the cache is pruned under the root.
 */
#include "PhotoScanner.h"

#include "VideoFile.h"

#include "Platform/Foundation/FolderWalker.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UTF8.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <set>

namespace Photos::detail {

namespace fs = std::filesystem;

namespace {

bool isImageName(const std::string& name)
{
    // The set is built once, on the first call. The extension alone decides: the file's contents
    // are not looked at here.
    static const std::set<std::string> extensions = {"jpg", "jpeg", "png", "gif", "bmp"};
    return extensions.contains(Foundation::lowercasedExtension(name));
}

bool isVideoName(const std::string& name)
{
    static const std::set<std::string> extensions = {"mp4", "m4v", "mov", "mkv", "webm"};
    return extensions.contains(Foundation::lowercasedExtension(name));
}

// One file the walk kept. The absolute path is used for probing, the relative path becomes the
// asset identifier, and the size and modification stamp are checked against the cache.
struct Candidate {
    std::string absolutePath;
    std::string relativePath;
    FileStamp stamp;
};

// The pictures and videos of the photo folder, and its user albums (the subfolders directly in
// it); what is left out goes to the platform log.
struct Walk {
    std::vector<Candidate> candidates;
    std::vector<std::string> albumFolders;
    std::size_t skipped = 0;
};

Walk walkPhotoFolder(const std::string& root)
{
    Walk walk;
    Foundation::FolderWalker::Handlers handlers;
    // Entries the walker itself refuses are logged and counted here. Files dropped by the
    // extension check below are not.
    handlers.skip = [&walk](const std::string& relative, const std::string& reason) {
        Foundation::platformLog("Photos", "skipped " + relative + ": " + reason);
        ++walk.skipped;
    };
    handlers.enteringFolder = [&walk](const std::string& relative, std::size_t depth) {
        // Only depth 1 folders, those directly in the root, are recorded as albums.
        if (depth == 1) walk.albumFolders.push_back(relative);
    };
    handlers.file = [&walk](const Foundation::WalkedFile& file) {
        // Non-regular entries and other extensions are dropped silently, with no log entry and no
        // skipped count.
        if (!file.regular || !(isImageName(file.name) || isVideoName(file.name))) return;
        walk.candidates.push_back({file.absolutePath, file.relativePath, {file.size, file.modificationNanoseconds}});
    };
    Foundation::FolderWalker(root, "photo folder").walk(handlers);
    return walk;
}

bool isScreenshotName(const std::string& relativePath)
{
    // Only the file name is checked, lowercased, so "Screenshot 2.png" matches but a picture
    // inside a folder named screenshots does not.
    return Foundation::asciiLowercased(fs::path(relativePath).filename().string()).starts_with("screenshot");
}

} // namespace

// Chooses by extension: video names go to probeVideo and keep its failure text, and everything
// else is read as a picture. On failure mediaType is left untouched and failureReason is set.
ProbedFile probePhotoFile(const std::string& path)
{
    ProbedFile probe;
    const std::string name = fs::path(path).filename().string();
    if (isVideoName(name)) {
        VideoProbe video = probeVideo(path);
        if (!video.isVideo) {
            probe.failureReason = video.failureReason;
            return probe;
        }
        probe.mediaType = AssetMediaType::Video;
        probe.pixelWidth = video.displayWidth;
        probe.pixelHeight = video.displayHeight;
        probe.duration = video.duration;
        probe.creationDate = video.creationTime;
        return probe;
    }
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    // Auto-transform does not change size(), which reports the stored size, so the orientation is
    // applied by hand below.
    QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        probe.failureReason = "not a readable picture";
        return probe;
    }
    // Rotate90 is also part of Rotate270, so both turns swap the sides: a 4000×3000 picture stored
    // sideways is listed as 3000×4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    probe.mediaType = AssetMediaType::Image;
    probe.pixelWidth = size.width();
    probe.pixelHeight = size.height();
    // A GIF with a single frame supports animation but has an image count of 1, so it is not
    // marked animated.
    probe.isAnimated = reader.supportsAnimation() && reader.imageCount() > 1;
    return probe;
}

PhotoScan scanPhotoFolder(const std::string& root, PhotoScanCache& cache)
{
    PhotoScan scan;
    Walk walker = walkPhotoFolder(root);
    scan.albumFolders = std::move(walker.albumFolders);
    scan.skipped = walker.skipped;
    // Every candidate path is recorded, even ones whose probe fails; this map is what pruneUnder
    // receives at the end.
    std::map<std::string, bool> seen;
    for (const auto& candidate : walker.candidates) {
        seen[candidate.absolutePath] = true;
        ProbedFile probe;
        // A hit needs the current size and modification stamp. A changed file misses, is probed
        // again and is stored under its new stamp.
        if (auto cached = cache.lookup(candidate.absolutePath, candidate.stamp)) {
            probe = std::move(*cached);
            ++scan.filesFromCache;
        } else {
            probe = probePhotoFile(candidate.absolutePath);
            // Failed probes are stored as well as successful ones; filesRead counts only probes
            // made during this scan.
            cache.store(candidate.absolutePath, candidate.stamp, probe);
            ++scan.filesRead;
        }
        if (probe.mediaType == AssetMediaType::Unknown) {
            Foundation::platformLog("Photos", "skipped " + candidate.relativePath + ": " + probe.failureReason);
            ++scan.skipped;
            continue;
        }
        Asset::Properties p;
        p.localIdentifier = candidate.relativePath;
        p.filePath = candidate.absolutePath;
        p.mediaType = probe.mediaType;
        p.pixelWidth = probe.pixelWidth;
        p.pixelHeight = probe.pixelHeight;
        p.duration = probe.duration;
        // Nanoseconds to seconds: 2,500,000,000 ns gives 2.5 s.
        p.modificationDate = static_cast<double>(candidate.stamp.modificationNanoseconds) / 1e9;
        // probePhotoFile sets a creation time only for videos, so pictures, and videos without
        // one, take the modification time.
        p.creationDate = probe.creationDate.value_or(p.modificationDate);
        p.isScreenshot = probe.mediaType == AssetMediaType::Image && isScreenshotName(candidate.relativePath);
        p.isAnimated = probe.isAnimated;
        scan.assets.push_back(std::make_shared<const Asset>(std::move(p)));
    }
    // Sorting by relative path gives an order that does not depend on the order in which the
    // walker visited files.
    std::sort(scan.assets.begin(), scan.assets.end(),
              [](const AssetPtr& a, const AssetPtr& b) { return a->localIdentifier() < b->localIdentifier(); });
    std::string prefix = root;
    // The trailing slash makes the prefix end at a folder boundary: root /a/photos gives
    // /a/photos/, which /a/photos2/x does not start with.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    cache.pruneUnder(prefix, seen);
    return scan;
}

} // namespace Photos::detail
