/*
 * Builds album objects on demand and decides which assets each one holds. contains() goes by
 * subtype: smart albums test an asset property, while user albums test the identifier for the
 * prefix folder plus "/". After authorisation, fetchAssetCollections lists either the five smart
 * albums in a fixed order or one album per library album folder. It keeps only those of the asked
 * subtype and cuts the list to the fetch limit.
 */
#include "AssetCollection.h"

#include "Asset.h"
#include "Authorization.h"
#include "FetchOptions.h"
#include "PhotoLibrary.h"

namespace Photos {

AssetCollection::AssetCollection(AssetCollectionType type, AssetCollectionSubtype subtype, std::string localIdentifier,
                                 std::optional<std::string> localizedTitle, std::string folder)
    : type_(type), subtype_(subtype), identifier_(std::move(localIdentifier)), title_(std::move(localizedTitle)),
      folder_(std::move(folder))
{
}

bool AssetCollection::contains(const Asset& asset) const
{
    switch (subtype_) {
    case AssetCollectionSubtype::SmartAlbumUserLibrary: return true;
    case AssetCollectionSubtype::SmartAlbumFavorites: return asset.isFavorite();
    case AssetCollectionSubtype::SmartAlbumVideos: return asset.mediaType() == AssetMediaType::Video;
    case AssetCollectionSubtype::SmartAlbumScreenshots: return asset.isScreenshot();
    case AssetCollectionSubtype::SmartAlbumAnimated: return asset.isAnimated();
    case AssetCollectionSubtype::AlbumRegular:
    case AssetCollectionSubtype::Any:
        // The added "/" keeps folder "Trip" from matching "Trips/a.jpg". An empty folder matches
        // nothing.
        return !folder_.empty() && asset.localIdentifier().starts_with(folder_ + "/");
    }
    return false;
}

FetchResult<AssetCollectionPtr> AssetCollection::fetchAssetCollections(AssetCollectionType type,
                                                                       AssetCollectionSubtype subtype,
                                                                       const FetchOptions* options)
{
    if (!PhotoLibraryAuthorization::allowsReading(PhotoLibraryAuthorization::status())) return {};
    std::vector<AssetCollectionPtr> collections;
    auto add = [&](AssetCollectionType t, AssetCollectionSubtype s, std::string id, std::string title, std::string folder) {
        // Any keeps every subtype; otherwise only an exact match is added.
        if (subtype != AssetCollectionSubtype::Any && subtype != s) return;
        collections.push_back(std::make_shared<const AssetCollection>(t, s, std::move(id), std::move(title), std::move(folder)));
    };
    if (type == AssetCollectionType::SmartAlbum) {
        using S = AssetCollectionSubtype;
        add(type, S::SmartAlbumUserLibrary, "smart/recents", "Recents", {});
        add(type, S::SmartAlbumFavorites, "smart/favorites", "Favorites", {});
        add(type, S::SmartAlbumVideos, "smart/videos", "Videos", {});
        add(type, S::SmartAlbumScreenshots, "smart/screenshots", "Screenshots", {});
        add(type, S::SmartAlbumAnimated, "smart/animated", "Animated", {});
    } else {
        for (const auto& folder : PhotoLibrary::shared().albumFolders()) {
            // The folder serves as the album's identifier suffix, its title and its membership
            // prefix.
            add(type, AssetCollectionSubtype::AlbumRegular, "album/" + folder, folder, folder);
        }
    }
    // A fetch limit of 0 or less means no limit; a subtype filter applies before the cut.
    if (options && options->fetchLimit > 0 && collections.size() > static_cast<std::size_t>(options->fetchLimit)) {
        collections.resize(static_cast<std::size_t>(options->fetchLimit));
    }
    return FetchResult<AssetCollectionPtr>(std::move(collections));
}

} // namespace Photos
