/*
 * Holds the shared album lister and the free asset helpers. fetchAlbums fetches smart collections,
 * then user collections, and checks each for assets of the current media type. The dispatch
 * group's notify then hands the kept list to the main queue, where it is stored under the mutex
 * and passed to the completion. The thumbnail helper asks the default image manager synchronously.
 * The video helper first requests the AV asset from a new caching manager, then copies a frame at
 * half the duration.
 */
#include "PhotoLibrarySupportFile.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Photos/AssetImageGenerator.h"
#include "Platform/Photos/FetchOptions.h"
#include "Platform/UI/Image.h"

PhotoLibrarySupportFile& PhotoLibrarySupportFile::shared()
{
    // Created on the first call through thread-safe static initialisation and never deleted, so
    // the returned reference stays valid for the program's whole run.
    static PhotoLibrarySupportFile* instance = new PhotoLibrarySupportFile();
    return *instance;
}

std::vector<Photos::AssetCollectionPtr> PhotoLibrarySupportFile::albumCollections() const
{
    // Returns a copy taken under the lock, so a later store on the main queue cannot change the
    // list a caller holds.
    std::lock_guard lock(mutex_);
    return albumCollections_;
}

Photos::FetchOptions newestFirstOptions(int mediaType)
{
    Photos::FetchOptions options;
    options.sortDescriptors = {{"modificationDate", false}};
    options.predicate = Photos::MediaTypePredicate::equalTo(mediaType);
    options.fetchLimit = 0;
    return options;
}

void PhotoLibrarySupportFile::fetchAlbums(AlbumsCompletion completion)
{
    // This fetch's own list: a later fetch cannot change what this completion receives.
    auto albums = std::make_shared<std::vector<Photos::AssetCollectionPtr>>();
    // The media type is read once, so the whole fetch uses one value even if mediaType changes
    // during it.
    const Photos::FetchOptions options = newestFirstOptions(mediaType.load());
    auto smart = Photos::AssetCollection::fetchAssetCollections(Photos::AssetCollectionType::SmartAlbum);
    auto user = Photos::AssetCollection::fetchAssetCollections(Photos::AssetCollectionType::Album);
    for (const auto* list : {&smart, &user}) {
        for (const auto& collection : *list) {
            // Every enter is matched by one leave on both paths, and fetchAssets returns its
            // result directly, so each collection's count is known before notify is set.
            dispathGroup.enter();
            auto assets = Photos::Asset::fetchAssets(*collection, &options);
            // Assets are fetched before the title check, so the "Videos" album is skipped whatever
            // it holds.
            if (collection->localizedTitle() == "Videos") {
                dispathGroup.leave();
                continue;
            }
            if (assets.count() > 0) albums->push_back(collection);
            dispathGroup.leave();
        }
    }
    // The list travels by shared pointer into the block, so the stored copy and the completion's
    // argument are the same list of this fetch.
    dispathGroup.notify(Foundation::DispatchQueue::main(), [this, albums, completion = std::move(completion)] {
        {
            std::lock_guard lock(mutex_);
            albumCollections_ = *albums;
        }
        if (completion) completion(*albums);
    });
}

void requestThumbnailImage(const Photos::AssetPtr& asset, UI::Size targetSize, ThumbnailCompletion completion)
{
    Photos::ImageRequestOptions options;
    // Synchronous delivery makes the result block run inside requestImage, while the `completion`
    // it captures by reference is still alive.
    options.isSynchronous = true;
    options.deliveryMode = Photos::ImageRequestDeliveryMode::HighQualityFormat;
    options.resizeMode = Photos::ImageRequestResizeMode::Fast;
    Photos::ImageManager::defaultManager()->requestImage(asset, targetSize, Photos::ImageContentMode::AspectFit, &options,
                                                          [&completion](std::shared_ptr<UI::Image> image,
                                                                        const Photos::RequestInfo& info) {
                                                              if (completion) completion(std::move(image), info);
                                                          });
}

void requestVideoAsset(const Photos::AssetPtr& video, FrameCompletion completion)
{
    // The result block captures the manager, which keeps it alive until the answer arrives.
    auto manager = Photos::CachingImageManager::make();
    Photos::VideoRequestOptions options;
    manager->requestAVAsset(video, &options,
                            [manager, completion = std::move(completion)](std::shared_ptr<Photos::AVAsset> asset,
                                                                          const Photos::RequestInfo&) {
                                videoThumbnail(asset, completion);
                            });
}

void videoThumbnail(const std::shared_ptr<Photos::AVAsset>& asset, const FrameCompletion& completion)
{
    if (!asset) {
        if (completion) completion(nullptr);
        return;
    }
    Photos::AssetImageGenerator generator(asset);
    generator.appliesPreferredTrackTransform = true;
    // Example: a 10 s video gives 5 s, made into 300/60 at timescale 60. A non-finite duration
    // gives 0, the first frame.
    const double seconds = (asset->duration() - Photos::MediaTime::zero()).seconds() * 0.5;
    const Photos::MediaTime time = Photos::MediaTime::fromSeconds(std::isfinite(seconds) ? seconds : 0.0, 60);
    try {
        // copyImage throws Foundation::Error when the frame cannot be made; the catch turns that
        // into a none image, so the completion still runs once.
        auto image = generator.copyImage(time);
        if (completion) completion(image);
    } catch (const Foundation::Error& error) {
        Foundation::log(error.localizedDescription());
        if (completion) completion(nullptr);
    }
}
