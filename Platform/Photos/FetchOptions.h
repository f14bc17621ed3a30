#pragma once
// How a fetch of assets is filtered, sorted and limited. The filter is a typed equality test on
// the media type: no query text is ever parsed.
#include "Platform/Photos/MediaTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace Photos {

class Asset;

// Sorts by "modificationDate" or "creationDate"; equal dates keep identifier order. Any other key
// is ignored (with a platform log entry under "Photos").
struct SortDescriptor {
    std::string key;
    bool ascending = true;
};

// Keeps the assets whose media type equals `mediaType`.
struct MediaTypePredicate {
    AssetMediaType mediaType = AssetMediaType::Unknown;
    // The form the integer argument of "mediaType = %d" takes (1 images, 2 videos).
    static MediaTypePredicate equalTo(int mediaType) { return {static_cast<AssetMediaType>(mediaType)}; }
    bool matches(const Asset& asset) const;
};

struct FetchOptions {
    std::vector<SortDescriptor> sortDescriptors;
    std::optional<MediaTypePredicate> predicate;
    int fetchLimit = 0; // 0 (or less): no limit
};

} // namespace Photos
