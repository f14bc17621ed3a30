#pragma once
// Albums of the photo library. Smart albums come first, always in this order and always present
// even when empty: "Recents" (everything), "Favorites", "Videos", "Screenshots", "Animated".
// User albums follow: one per direct subfolder of the library's folder (everything beneath it),
// sorted by name. Fetches return nothing without authorisation.
#include "Platform/Photos/FetchResult.h"

#include <memory>
#include <optional>
#include <string>

namespace Photos {

class Asset;
struct FetchOptions;
class AssetCollection;
using AssetCollectionPtr = std::shared_ptr<const AssetCollection>;

enum class AssetCollectionType : int { Album = 1, SmartAlbum = 2 };

enum class AssetCollectionSubtype : int {
    AlbumRegular = 2,
    SmartAlbumFavorites = 203,
    SmartAlbumVideos = 202,
    SmartAlbumUserLibrary = 209, // "Recents"
    SmartAlbumScreenshots = 211,
    SmartAlbumAnimated = 215,
    Any = 0x7fffffff,
};

class AssetCollection {
public:
    AssetCollection(AssetCollectionType type, AssetCollectionSubtype subtype, std::string localIdentifier,
                    std::optional<std::string> localizedTitle, std::string folder = {});

    AssetCollectionType assetCollectionType() const { return type_; }
    AssetCollectionSubtype assetCollectionSubtype() const { return subtype_; }
    const std::string& localIdentifier() const { return identifier_; }
    const std::optional<std::string>& localizedTitle() const { return title_; }
    // User albums: the folder relative to the library's root.
    const std::string& folder() const { return folder_; }

    // Whether `asset` belongs to this collection.
    bool contains(const Asset& asset) const;

    // The collections of `type` (and `subtype`, unless Any) in library order. `options` is
    // accepted for symmetry with asset fetches; only its fetch limit applies.
    static FetchResult<AssetCollectionPtr> fetchAssetCollections(AssetCollectionType type,
                                                                 AssetCollectionSubtype subtype = AssetCollectionSubtype::Any,
                                                                 const FetchOptions* options = nullptr);

private:
    AssetCollectionType type_;
    AssetCollectionSubtype subtype_;
    std::string identifier_;
    std::optional<std::string> title_;
    std::string folder_;
};

} // namespace Photos
