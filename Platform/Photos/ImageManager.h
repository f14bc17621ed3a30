#pragma once
// Images and playable assets of library assets.
//
// requestImage decodes a picture with Qt's image reader (turned upright by its EXIF orientation,
// decoded at a reduced size when a thumbnail is asked for) or, for a video, its first frame; the
// answer fits (aspect fit) or covers (aspect fill) the target size in pixels and is never larger
// than the original. A synchronous request answers exactly once before it returns; any other
// answers once on the main queue, never inside the call. The information map carries
// kImageResultIsDegradedKey (bool) and, when no image comes, kImageErrorKey (Foundation::Error).
//
// requestAVAsset answers on a worker thread, never inside the call, with a URLAsset for a video
// (and nothing, with kImageErrorKey, for any other asset).
//
// ImageManager keeps nothing. CachingImageManager keeps the images prepared with
// startCachingImages (until stopCachingImages) and answers later requests with the same asset,
// size and content mode from them; anything else it decodes as the plain manager does.
#include "Platform/Photos/AVAsset.h"
#include "Platform/Photos/Asset.h"
#include "Platform/UI/Geometry.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace UI {
class Image;
}

namespace Photos {

enum class ImageContentMode { AspectFit, AspectFill };
enum class ImageRequestDeliveryMode { Opportunistic, HighQualityFormat, FastFormat };
enum class ImageRequestResizeMode { None, Fast, Exact };

struct ImageRequestOptions {
    bool isSynchronous = false;
    ImageRequestDeliveryMode deliveryMode = ImageRequestDeliveryMode::Opportunistic;
    ImageRequestResizeMode resizeMode = ImageRequestResizeMode::Fast;
};

struct VideoRequestOptions {
    bool isNetworkAccessAllowed = false; // nothing is ever fetched over the network here
};

using ImageRequestID = std::int32_t;
using RequestInfo = std::map<std::string, std::any>;
inline constexpr const char* kImageResultIsDegradedKey = "PHImageResultIsDegradedKey";
inline constexpr const char* kImageErrorKey = "PHImageErrorKey";
inline constexpr const char* kImageCancelledKey = "PHImageCancelledKey";

// Asks for the asset's full pixel size.
inline const UI::Size kImageManagerMaximumSize{-1, -1};

class ImageManager : public std::enable_shared_from_this<ImageManager> {
public:
    using ImageHandler = std::function<void(std::shared_ptr<UI::Image> image, const RequestInfo& info)>;
    using VideoHandler = std::function<void(std::shared_ptr<AVAsset> asset, const RequestInfo& info)>;

    virtual ~ImageManager() = default;
    static std::shared_ptr<ImageManager> defaultManager();

    virtual ImageRequestID requestImage(const AssetPtr& asset, UI::Size targetSize, ImageContentMode contentMode,
                                        const ImageRequestOptions* options, ImageHandler handler);
    ImageRequestID requestAVAsset(const AssetPtr& video, const VideoRequestOptions* options, VideoHandler handler);
    // A request that has not answered yet answers nothing (image requests answer with
    // kImageCancelledKey instead).
    void cancelImageRequest(ImageRequestID id);

    // The decoding itself (any thread): the image or none with a description of the failure.
    static std::shared_ptr<UI::Image> decode(const Asset& asset, UI::Size targetSize, ImageContentMode contentMode,
                                             std::string* error);

protected:
    ImageRequestID nextID() { return ++lastID_; }
    bool takeCancelled(ImageRequestID id);

private:
    std::atomic<ImageRequestID> lastID_{0};
    std::mutex mutex_;
    std::vector<ImageRequestID> cancelled_;
};

class CachingImageManager : public ImageManager {
public:
    static std::shared_ptr<CachingImageManager> make() { return std::make_shared<CachingImageManager>(); }

    ImageRequestID requestImage(const AssetPtr& asset, UI::Size targetSize, ImageContentMode contentMode,
                                const ImageRequestOptions* options, ImageHandler handler) override;
    // Decodes now, on this thread, what later requests will ask for.
    void startCachingImages(const std::vector<AssetPtr>& assets, UI::Size targetSize, ImageContentMode contentMode);
    void stopCachingImages(const std::vector<AssetPtr>& assets, UI::Size targetSize, ImageContentMode contentMode);
    void stopCachingImagesForAllAssets();
    std::size_t cachedImageCount() const;

private:
    struct Key {
        std::string identifier;
        double width;
        double height;
        ImageContentMode mode;
        auto operator<=>(const Key&) const = default;
    };
    mutable std::mutex cacheMutex_;
    std::map<Key, std::shared_ptr<UI::Image>> cache_;
};

} // namespace Photos
