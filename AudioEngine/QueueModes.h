#pragma once
// The play queue's modes. Both are plain values (equality and std::hash come with the enumeration).
#include <cstdint>

// What happens at the end of a song.
enum class RepeatMode : std::uint8_t {
    off = 0,          // the next item; nothing after the last one
    currentTrack = 1, // the same item again
    entireQueue = 2,  // the next item; the first one after the last
};

enum class ShuffleMode : std::uint8_t {
    off = 0,
    collections = 1,
    items = 2,
};
