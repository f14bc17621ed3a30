#pragma once
// The picker's way into the photo library: one shared helper that lists the albums holding assets
// of its media type, and the operations on one asset that give a small thumbnail of a photo and a
// still frame of a video.
//
// Each album fetch builds its own list and hands that list to its own completion, so fetches that
// overlap never decide what one another receive; `albumCollections` keeps the list of the fetch
// that answered last.
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Photos/AVAsset.h"
#include "Platform/Photos/Asset.h"
#include "Platform/Photos/AssetCollection.h"
#include "Platform/Photos/ImageManager.h"
#include "Platform/UI/Geometry.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace UI {
class Image;
}

class PhotoLibrarySupportFile {
public:
    static PhotoLibrarySupportFile& shared();

    PhotoLibrarySupportFile() = default;
    virtual ~PhotoLibrarySupportFile() = default;
    PhotoLibrarySupportFile(const PhotoLibrarySupportFile&) = delete;
    PhotoLibrarySupportFile& operator=(const PhotoLibrarySupportFile&) = delete;

    // The kind of asset an album must hold to be listed (1 image, 2 video).
    std::atomic<int> mediaType{static_cast<int>(Photos::AssetMediaType::Image)};
    // Counts the albums still being examined by a fetch.
    Foundation::DispatchGroup dispathGroup;

    // The albums of the fetch that answered last.
    std::vector<Photos::AssetCollectionPtr> albumCollections() const;

    // Smart albums then user albums, in the library's order, each listed when it holds at least
    // one asset of `mediaType`; the smart album titled "Videos" is never listed. `completion`
    // runs on the main queue after the call has returned.
    using AlbumsCompletion = std::function<void(std::vector<Photos::AssetCollectionPtr> albums)>;
    virtual void fetchAlbums(AlbumsCompletion completion);

private:
    mutable std::mutex mutex_;
    std::vector<Photos::AssetCollectionPtr> albumCollections_;
};

// The asset options "modificationDate" descending with the predicate "mediaType = %d".
Photos::FetchOptions newestFirstOptions(int mediaType);

// The asset's image at `targetSize` pixels (aspect fit; synchronous, high quality, fast resize)
// from the default image manager; `completion` runs before the call returns.
using ThumbnailCompletion = std::function<void(std::shared_ptr<UI::Image> image, const Photos::RequestInfo& info)>;
void requestThumbnailImage(const Photos::AssetPtr& asset, UI::Size targetSize, ThumbnailCompletion completion);

// The still frame at half the video's duration; `completion` runs on the thread where the video
// request answers (a worker), never before the call returns, with the frame or none.
using FrameCompletion = std::function<void(std::shared_ptr<UI::Image> image)>;
void requestVideoAsset(const Photos::AssetPtr& video, FrameCompletion completion);

// The frame at half of `asset`'s duration (timescale 60), upright; none when there is no asset or
// the frame cannot be copied (the error's description goes to the console).
void videoThumbnail(const std::shared_ptr<Photos::AVAsset>& asset, const FrameCompletion& completion);
