/*
 * Turns the library's songs into SongInfo rows and finds an item again by its ID. Both directions
 * use std::bit_cast, so an identifier with its top bit set comes back as a negative ID and still
 * finds its item.
 */
#include "SongQuery.h"

#include "Platform/Media/MediaQuery.h"

#include <bit>

std::vector<SongInfo> SongQuery::getAllSongs() const
{
    std::vector<SongInfo> rows;
    const auto items = Media::MediaQuery::songs().items();
    rows.reserve(items.size());
    for (const auto& item : items) {
        // The typed accessors read the properties in place: no copy of a value to test its type.
        SongInfo row;
        row.albumTitle = item->albumTitle().value_or(std::string());
        row.artistName = item->artist().value_or(std::string());
        row.songTitle = item->title().value_or(std::string());
        row.songID = std::bit_cast<std::int64_t>(item->persistentID());
        rows.push_back(std::move(row));
    }
    return rows;
}

Media::MediaItemPtr SongQuery::getSongItem(std::int64_t songID) const
{
    // A query filtered on the persistent ID alone; the signed ID is turned back into the
    // identifier bit for bit.
    Media::MediaQuery query;
    query.addFilterPredicate(Media::MediaPropertyPredicate(Media::MediaItemProperty::persistentID,
                                                           std::bit_cast<Media::PersistentID>(songID)));
    auto items = query.items();
    return items.empty() ? nullptr : items.back();
}
