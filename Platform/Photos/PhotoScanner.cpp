#include "PhotoScanner.h"

#include "VideoFile.h"

#include "Platform/Foundation/PlatformLog.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unordered_set>

namespace Photos::detail {

namespace fs = std::filesystem;

namespace {

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string extensionOf(const std::string& name)
{
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : lowercase(name.substr(dot + 1));
}

bool isImageName(const std::string& name)
{
    static const std::set<std::string> extensions = {"jpg", "jpeg", "png", "gif", "bmp"};
    return extensions.contains(extensionOf(name));
}

bool isVideoName(const std::string& name)
{
    static const std::set<std::string> extensions = {"mp4", "m4v", "mov", "mkv", "webm"};
    return extensions.contains(extensionOf(name));
}

bool isInside(const fs::path& path, const fs::path& root)
{
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

struct Candidate {
    std::string absolutePath;
    std::string relativePath;
    FileStamp stamp;
};

class Walker {
public:
    explicit Walker(const std::string& root) : root_(root)
    {
        std::error_code error;
        canonicalRoot_ = fs::canonical(root_, error);
        if (error) canonicalRoot_.clear();
    }

    void walk()
    {
        if (canonicalRoot_.empty()) return;
        visited_.insert(canonicalRoot_.string());
        walkFolder(root_, "");
    }

    std::vector<Candidate> candidates;
    std::vector<std::string> albumFolders;
    std::size_t skipped = 0;

private:
    void skip(const std::string& relative, const std::string& reason)
    {
        Foundation::platformLog("Photos", "skipped " + relative + ": " + reason);
        ++skipped;
    }

    void walkFolder(const std::string& folder, const std::string& relativeFolder)
    {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            skip(relativeFolder.empty() ? "." : relativeFolder, "folder cannot be read");
            return;
        }
        std::vector<std::pair<std::string, std::string>> subfolders;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) break;
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.') continue; // hidden files and folders
            const std::string absolute = it->path().string();
            const std::string relative = relativeFolder.empty() ? name : relativeFolder + "/" + name;
            struct stat info {};
            if (::lstat(absolute.c_str(), &info) != 0) {
                skip(relative, "cannot be read");
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                std::error_code linkError;
                fs::path target = fs::canonical(it->path(), linkError);
                if (linkError) {
                    skip(relative, "link leads nowhere");
                    continue;
                }
                if (!isInside(target, canonicalRoot_)) {
                    skip(relative, "link leads outside the photo folder");
                    continue;
                }
                if (::stat(absolute.c_str(), &info) != 0) {
                    skip(relative, "cannot be read");
                    continue;
                }
            }
            if (S_ISDIR(info.st_mode)) {
                subfolders.emplace_back(absolute, relative);
            } else if (S_ISREG(info.st_mode) && (isImageName(name) || isVideoName(name))) {
                Candidate candidate{absolute, relative, {}};
                candidate.stamp.size = static_cast<std::uint64_t>(info.st_size);
                candidate.stamp.modificationNanoseconds =
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
                candidates.push_back(std::move(candidate));
            }
        }
        std::sort(subfolders.begin(), subfolders.end());
        for (const auto& [absolute, relative] : subfolders) {
            std::error_code canonicalError;
            fs::path canonical = fs::canonical(absolute, canonicalError);
            if (canonicalError || !visited_.insert(canonical.string()).second) continue;
            if (relativeFolder.empty()) albumFolders.push_back(relative);
            walkFolder(absolute, relative);
        }
    }

    std::string root_;
    fs::path canonicalRoot_;
    std::unordered_set<std::string> visited_;
};

bool isScreenshotName(const std::string& relativePath)
{
    std::string name = lowercase(fs::path(relativePath).filename().string());
    return name.starts_with("screenshot");
}

} // namespace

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
    QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        probe.failureReason = "not a readable picture";
        return probe;
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    probe.mediaType = AssetMediaType::Image;
    probe.pixelWidth = size.width();
    probe.pixelHeight = size.height();
    probe.isAnimated = reader.supportsAnimation() && reader.imageCount() > 1;
    return probe;
}

PhotoScan scanPhotoFolder(const std::string& root, PhotoScanCache& cache)
{
    PhotoScan scan;
    Walker walker(root);
    walker.walk();
    scan.albumFolders = std::move(walker.albumFolders);
    scan.skipped = walker.skipped;
    std::map<std::string, bool> seen;
    for (const auto& candidate : walker.candidates) {
        seen[candidate.absolutePath] = true;
        ProbedFile probe;
        if (auto cached = cache.lookup(candidate.absolutePath, candidate.stamp)) {
            probe = std::move(*cached);
            ++scan.filesFromCache;
        } else {
            probe = probePhotoFile(candidate.absolutePath);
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
        p.modificationDate = static_cast<double>(candidate.stamp.modificationNanoseconds) / 1e9;
        p.creationDate = probe.creationDate.value_or(p.modificationDate);
        p.isScreenshot = probe.mediaType == AssetMediaType::Image && isScreenshotName(candidate.relativePath);
        p.isAnimated = probe.isAnimated;
        scan.assets.push_back(std::make_shared<const Asset>(std::move(p)));
    }
    std::sort(scan.assets.begin(), scan.assets.end(),
              [](const AssetPtr& a, const AssetPtr& b) { return a->localIdentifier() < b->localIdentifier(); });
    std::string prefix = root;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    cache.pruneUnder(prefix, seen);
    return scan;
}

} // namespace Photos::detail
