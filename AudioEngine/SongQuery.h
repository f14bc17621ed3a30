#pragma once
// The songs of the music library as rows for the song lists, and the way back from a row to the
// library's media item.
#include "Platform/Media/MediaItem.h"

#include <cstdint>
#include <string>
#include <vector>

struct SongInfo {
    std::string albumTitle;
    std::string artistName; // "" when the item has no artist
    std::string songTitle;
    // The item's persistent identifier (unsigned 64-bit) carried bit for bit in a signed integer.
    std::int64_t songID = 0;

    bool operator==(const SongInfo&) const = default;
};

struct AllSongsInfo {
    std::vector<SongInfo> songInfo;
};

class SongQuery {
public:
    // One row per song of the library's songs query, in the query's order; empty without
    // music-library permission.
    std::vector<SongInfo> getAllSongs() const;

    // The media item whose persistent identifier is `songID` (the last one when several match),
    // or null when the library no longer has it.
    Media::MediaItemPtr getSongItem(std::int64_t songID) const;
};
