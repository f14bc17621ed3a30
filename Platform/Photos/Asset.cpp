/*
 * Answers asset fetches from the library's shared asset list. fetchFiltered checks authorisation
 * and keeps the assets in the collection that also match the predicate. It sorts them by the
 * supported sort descriptors and cuts the result to the fetch limit. The fetchAssets overloads
 * differ only in whether a collection filters.
 */
#include "Asset.h"

#include "AssetCollection.h"
#include "Authorization.h"
#include "FetchOptions.h"
#include "PhotoLibrary.h"

#include "Platform/Foundation/PlatformLog.h"

#include <algorithm>

namespace Photos {

namespace {

enum class SortKey { Creation, Modification };

// Only creation and modification dates sort; any other key is logged and dropped, and the rest
// keep their order.
std::optional<SortKey> sortKey(const std::string& key)
{
    if (key == "creationDate") return SortKey::Creation;
    if (key == "modificationDate") return SortKey::Modification;
    Foundation::platformLog("Photos", "fetch options: sorting by \"" + key + "\" is not supported; ignored");
    return std::nullopt;
}

FetchResult<AssetPtr> fetchFiltered(const AssetCollection* collection, const FetchOptions* options)
{
    if (!PhotoLibraryAuthorization::allowsReading(PhotoLibraryAuthorization::status())) return {};
    std::vector<AssetPtr> assets;
    for (auto& asset : PhotoLibrary::shared().assets()) {
        if (collection && !collection->contains(*asset)) continue;
        if (options && options->predicate && !options->predicate->matches(*asset)) continue;
        assets.push_back(asset);
    }
    std::vector<std::pair<SortKey, bool>> keys;
    if (options) {
        for (const auto& descriptor : options->sortDescriptors) {
            if (auto key = sortKey(descriptor.key)) keys.emplace_back(*key, descriptor.ascending);
        }
    }
    // No usable descriptor: oldest creation date first.
    if (keys.empty()) keys.emplace_back(SortKey::Creation, true);
    // Keys apply in order and the identifier breaks any remaining tie, so the order is fixed.
    // Example: one key, modification descending; assets at 200 and 100 come out 200 first, equal
    // dates by identifier.
    std::stable_sort(assets.begin(), assets.end(), [&](const AssetPtr& a, const AssetPtr& b) {
        for (auto [key, ascending] : keys) {
            double x = key == SortKey::Creation ? a->creationDate() : a->modificationDate();
            double y = key == SortKey::Creation ? b->creationDate() : b->modificationDate();
            if (x != y) return ascending ? x < y : x > y;
        }
        return a->localIdentifier() < b->localIdentifier();
    });
    // A fetch limit of 0 or less means no limit.
    if (options && options->fetchLimit > 0 && assets.size() > static_cast<std::size_t>(options->fetchLimit)) {
        assets.resize(static_cast<std::size_t>(options->fetchLimit));
    }
    return FetchResult<AssetPtr>(std::move(assets));
}

} // namespace

bool MediaTypePredicate::matches(const Asset& asset) const
{
    return asset.mediaType() == mediaType;
}

FetchResult<AssetPtr> Asset::fetchAssets(const FetchOptions* options)
{
    return fetchFiltered(nullptr, options);
}

FetchResult<AssetPtr> Asset::fetchAssets(const AssetCollection& collection, const FetchOptions* options)
{
    return fetchFiltered(&collection, options);
}

} // namespace Photos
