#pragma once
// Persistent identifiers of library items: stable unsigned 64-bit values derived from the item's
// path relative to the library's root folder, so the same file keeps its identifier across runs.
#include <cstdint>
#include <string_view>

namespace Media {

using PersistentID = std::uint64_t;

// 64-bit FNV-1a of the UTF-8 bytes of `relativePath` ("Album/Song.mp3", '/' separated).
PersistentID persistentIDForRelativePath(std::string_view relativePath);

} // namespace Media
