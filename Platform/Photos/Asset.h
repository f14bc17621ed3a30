#pragma once
// One picture or video of the photo library. Immutable; shared as AssetPtr. The identifier is
// the file's path relative to the library's folder; the pixel size is the size as shown (after
// the EXIF orientation of a picture or the display matrix of a video).
#include "Platform/Photos/FetchResult.h"
#include "Platform/Photos/MediaTypes.h"

#include <memory>
#include <string>

namespace Photos {

class Asset;
class AssetCollection;
struct FetchOptions;
using AssetPtr = std::shared_ptr<const Asset>;

class Asset {
public:
    struct Properties {
        std::string localIdentifier;
        std::string filePath; // absolute
        AssetMediaType mediaType = AssetMediaType::Unknown;
        int pixelWidth = 0;
        int pixelHeight = 0;
        double duration = 0;         // seconds; 0 for pictures
        double creationDate = 0;     // seconds since 1970
        double modificationDate = 0; // seconds since 1970
        bool isScreenshot = false;
        bool isAnimated = false;     // a picture with more than one frame (GIF)
        bool isFavorite = false;
    };

    explicit Asset(Properties properties) : p_(std::move(properties)) {}

    const std::string& localIdentifier() const { return p_.localIdentifier; }
    const std::string& filePath() const { return p_.filePath; }
    AssetMediaType mediaType() const { return p_.mediaType; }
    int pixelWidth() const { return p_.pixelWidth; }
    int pixelHeight() const { return p_.pixelHeight; }
    double duration() const { return p_.duration; }
    double creationDate() const { return p_.creationDate; }
    double modificationDate() const { return p_.modificationDate; }
    bool isScreenshot() const { return p_.isScreenshot; }
    bool isAnimated() const { return p_.isAnimated; }
    bool isFavorite() const { return p_.isFavorite; }

    // The assets of the whole library / of one collection, filtered, sorted and limited by
    // `options` (none: every asset, oldest first by creation date). Empty without authorisation.
    static FetchResult<AssetPtr> fetchAssets(const FetchOptions* options = nullptr);
    static FetchResult<AssetPtr> fetchAssets(const AssetCollection& collection, const FetchOptions* options = nullptr);

private:
    Properties p_;
};

} // namespace Photos
