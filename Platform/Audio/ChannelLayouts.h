#pragma once
// The channel layout a signal known only by its channel count is taken to have, everywhere the
// platform meets one: the files it writes declare it, and the player mixes such a signal down
// by it. Counts with a standard AAC channel configuration take that configuration's layout
// (3: left, right, centre; 4: + back centre; 5: + back left and right; 6: 5.1; 8: 7.1), 7 is
// 7.0; other counts follow FFmpeg's default order.
#include <cstdint>

struct AVChannelLayout;

namespace Audio::detail {

// The layout as an FFmpeg channel mask for 1 to 8 channels; 0 for other counts.
std::uint64_t standardChannelMask(int channels);
// Sets `layout` (uninitialised or empty) to the layout of `channels` channels.
void setStandardChannelLayout(AVChannelLayout& layout, int channels);

} // namespace Audio::detail
