#include "SongQuery.h"

#include "Platform/Media/MediaQuery.h"

#include <bit>

namespace {

std::string textProperty(const Media::MediaItem& item, const std::string& name)
{
    const std::any value = item.valueForProperty(name);
    const auto* text = std::any_cast<std::string>(&value);
    return text ? *text : std::string();
}

} // namespace

std::vector<SongInfo> SongQuery::getAllSongs() const
{
    std::vector<SongInfo> rows;
    for (const auto& item : Media::MediaQuery::songs().items()) {
        SongInfo row;
        row.albumTitle = textProperty(*item, Media::MediaItemProperty::albumTitle);
        row.artistName = textProperty(*item, Media::MediaItemProperty::artist);
        row.songTitle = textProperty(*item, Media::MediaItemProperty::title);
        const std::any id = item->valueForProperty(Media::MediaItemProperty::persistentID);
        const auto* persistentID = std::any_cast<Media::PersistentID>(&id);
        row.songID = persistentID ? std::bit_cast<std::int64_t>(*persistentID) : 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

Media::MediaItemPtr SongQuery::getSongItem(std::int64_t songID) const
{
    Media::MediaQuery query;
    query.addFilterPredicate(Media::MediaPropertyPredicate(Media::MediaItemProperty::persistentID,
                                                           std::bit_cast<Media::PersistentID>(songID)));
    auto items = query.items();
    return items.empty() ? nullptr : items.back();
}
