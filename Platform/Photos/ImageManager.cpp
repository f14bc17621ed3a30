/*
 * Turns library assets into images and playable video assets. decode does the pixel work on the
 * calling thread. requestImage runs it inline when synchronous, or otherwise on a global
 * user-initiated queue, and then answers on the main queue after checking whether the ID was
 * cancelled. IDs come from an atomic counter, and cancellations wait in a mutex-guarded list.
 * CachingImageManager puts a mutex-guarded map of prepared images in front of that path.
 */
#include "ImageManager.h"

#include "VideoFile.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/UI/Image.h"

#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace Photos {

namespace {

// The factor that fits (or covers) `target` with `size`, never above 1; 1 for the maximum size.
double scaleFor(QSize size, UI::Size target, ImageContentMode mode)
{
    // A non-positive target such as kImageManagerMaximumSize, or an empty source, keeps the full
    // size. Example: 4000 by 3000 into 200 by 200 gives 0.05 for aspect fit (200 by 150) and about
    // 0.067 for aspect fill (267 by 200); the outer min never enlarges.
    if (target.width <= 0 || target.height <= 0 || size.isEmpty()) return 1.0;
    double sx = target.width / size.width();
    double sy = target.height / size.height();
    double factor = mode == ImageContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
    return std::min(1.0, factor);
}

QSize scaled(QSize size, double factor)
{
    // Each side is rounded and kept at least 1 pixel.
    return {std::max(1, static_cast<int>(std::lround(size.width() * factor))),
            std::max(1, static_cast<int>(std::lround(size.height() * factor)))};
}

RequestInfo infoFor(const std::string& error)
{
    RequestInfo info;
    // Every answer says not degraded; an error goes in only when a description exists.
    info[kImageResultIsDegradedKey] = false;
    if (!error.empty()) info[kImageErrorKey] = Foundation::Error("Photos.ImageManager", -1, error);
    return info;
}

} // namespace

std::shared_ptr<ImageManager> ImageManager::defaultManager()
{
    // Created on the first call and held in a shared_ptr, so requests can use weak_from_this.
    static std::shared_ptr<ImageManager> instance = std::make_shared<ImageManager>();
    return instance;
}

std::shared_ptr<UI::Image> ImageManager::decode(const Asset& asset, UI::Size targetSize, ImageContentMode contentMode,
                                                std::string* error)
{
    if (asset.mediaType() == AssetMediaType::Video) {
        QImage frame = detail::videoFrame(asset.filePath(), 0, true, error);
        if (frame.isNull()) return nullptr;
        double factor = scaleFor(frame.size(), targetSize, contentMode);
        if (factor < 1.0) frame = frame.scaled(scaled(frame.size(), factor), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return UI::Image::fromQImage(frame, 1.0);
    }
    if (asset.mediaType() != AssetMediaType::Image) {
        if (error) *error = "The asset holds no picture.";
        return nullptr;
    }
    QImageReader reader(QString::fromStdString(asset.filePath()));
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (!stored.isValid()) {
        if (error) *error = "The picture cannot be read (" + reader.errorString().toStdString() + ").";
        return nullptr;
    }
    // Auto-transform turns a 90-degree EXIF rotation upright, so the fit is measured on the
    // swapped size while the decode size stays in stored orientation. Example: stored 4000 by
    // 3000, rotated, fit into 300 by 300 gives factor 0.075, so the reader decodes 300 by 225,
    // shown upright as 225 by 300.
    bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize shown = sideways ? stored.transposed() : stored;
    double factor = scaleFor(shown, targetSize, contentMode);
    if (factor < 1.0) reader.setScaledSize(scaled(stored, factor)); // a scaled decode for thumbnails
    QImage image = reader.read();
    if (image.isNull()) {
        if (error) *error = "The picture cannot be decoded (" + reader.errorString().toStdString() + ").";
        return nullptr;
    }
    return UI::Image::fromQImage(image, 1.0);
}

ImageRequestID ImageManager::requestImage(const AssetPtr& asset, UI::Size targetSize, ImageContentMode contentMode,
                                          const ImageRequestOptions* options, ImageHandler handler)
{
    ImageRequestID id = nextID();
    if (!asset) {
        if (handler) handler(nullptr, infoFor("No asset was given."));
        return id;
    }
    // Synchronous requests decode here and answer before returning, with no cancellation check.
    if (options && options->isSynchronous) {
        std::string error;
        auto image = decode(*asset, targetSize, contentMode, &error);
        if (handler) handler(image, infoFor(image ? std::string() : error));
        return id;
    }
    // Only a weak pointer is captured. If it is empty, as for a manager not owned by a shared_ptr,
    // the answer is delivered without a cancellation check.
    std::weak_ptr<ImageManager> weakSelf = weak_from_this();
    Foundation::DispatchQueue::global(Foundation::QualityOfService::UserInitiated)
        .async([weakSelf, asset, targetSize, contentMode, handler, id] {
            std::string error;
            auto image = decode(*asset, targetSize, contentMode, &error);
            Foundation::DispatchQueue::main().async([weakSelf, image, error, handler, id] {
                auto self = weakSelf.lock();
                // The check runs just before answering, so a cancel that arrives during decoding
                // still drops the image, though the decode itself runs to its end.
                if (self && self->takeCancelled(id)) {
                    RequestInfo info;
                    info[kImageCancelledKey] = true;
                    if (handler) handler(nullptr, info);
                    return;
                }
                if (handler) handler(image, infoFor(image ? std::string() : error));
            });
        });
    return id;
}

ImageRequestID ImageManager::requestAVAsset(const AssetPtr& video, const VideoRequestOptions* /*options*/, VideoHandler handler)
{
    ImageRequestID id = nextID();
    std::weak_ptr<ImageManager> weakSelf = weak_from_this();
    Foundation::DispatchQueue::global(Foundation::QualityOfService::UserInitiated).async([weakSelf, video, handler, id] {
        auto self = weakSelf.lock();
        // A cancelled video request answers nothing at all, unlike an image request.
        if (self && self->takeCancelled(id)) return;
        if (!handler) return;
        if (!video || video->mediaType() != AssetMediaType::Video) {
            handler(nullptr, infoFor("The asset is not a video."));
            return;
        }
        handler(std::make_shared<URLAsset>(Foundation::URL::fileURL(video->filePath()), video->duration()), infoFor({}));
    });
    return id;
}

void ImageManager::cancelImageRequest(ImageRequestID id)
{
    std::lock_guard lock(mutex_);
    // Each entry is removed by the first takeCancelled that finds it.
    cancelled_.push_back(id);
}

bool ImageManager::takeCancelled(ImageRequestID id)
{
    std::lock_guard lock(mutex_);
    auto it = std::find(cancelled_.begin(), cancelled_.end(), id);
    if (it == cancelled_.end()) return false;
    cancelled_.erase(it);
    return true;
}

// ---- CachingImageManager ----

ImageRequestID CachingImageManager::requestImage(const AssetPtr& asset, UI::Size targetSize, ImageContentMode contentMode,
                                                 const ImageRequestOptions* options, ImageHandler handler)
{
    if (!asset) return ImageManager::requestImage(asset, targetSize, contentMode, options, std::move(handler));
    // Exact width, height and mode are part of the key, so any request that differs in one of them
    // misses.
    Key key{asset->localIdentifier(), targetSize.width, targetSize.height, contentMode};
    std::shared_ptr<UI::Image> cached;
    {
        std::lock_guard lock(cacheMutex_);
        if (auto it = cache_.find(key); it != cache_.end()) cached = it->second;
    }
    // A hit keeps the plain timing: inside the call when synchronous, else later on the main
    // queue.
    if (cached) {
        ImageRequestID id = nextID();
        if (options && options->isSynchronous) {
            if (handler) handler(cached, infoFor({}));
        } else {
            Foundation::DispatchQueue::main().async([cached, handler] {
                if (handler) handler(cached, infoFor({}));
            });
        }
        return id;
    }
    // Misses are not stored; only startCachingImages fills the cache.
    return ImageManager::requestImage(asset, targetSize, contentMode, options, std::move(handler));
}

void CachingImageManager::startCachingImages(const std::vector<AssetPtr>& assets, UI::Size targetSize,
                                             ImageContentMode contentMode)
{
    for (const auto& asset : assets) {
        if (!asset) continue;
        Key key{asset->localIdentifier(), targetSize.width, targetSize.height, contentMode};
        {
            std::lock_guard lock(cacheMutex_);
            // The lock is dropped while decoding so requests can still read the cache.
            if (cache_.contains(key)) continue;
        }
        // A failed decode stores nothing and is retried by the next call.
        if (auto image = decode(*asset, targetSize, contentMode, nullptr)) {
            std::lock_guard lock(cacheMutex_);
            cache_[key] = image;
        }
    }
}

void CachingImageManager::stopCachingImages(const std::vector<AssetPtr>& assets, UI::Size targetSize,
                                            ImageContentMode contentMode)
{
    std::lock_guard lock(cacheMutex_);
    for (const auto& asset : assets) {
        // Images cached for other sizes or modes of the same asset stay.
        if (asset) cache_.erase(Key{asset->localIdentifier(), targetSize.width, targetSize.height, contentMode});
    }
}

void CachingImageManager::stopCachingImagesForAllAssets()
{
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

std::size_t CachingImageManager::cachedImageCount() const
{
    std::lock_guard lock(cacheMutex_);
    return cache_.size();
}

} // namespace Photos
