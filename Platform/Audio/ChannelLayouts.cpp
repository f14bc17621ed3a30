/*
 * Maps a channel count of 1 to 8 to an FFmpeg channel mask and fills an AVChannelLayout from it,
 * falling back to FFmpeg's default layout when the mask is 0.
 */
#include "ChannelLayouts.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace Audio::detail {

std::uint64_t standardChannelMask(int channels)
{
    switch (channels) {
    case 1: return AV_CH_LAYOUT_MONO;
    case 2: return AV_CH_LAYOUT_STEREO;
    case 3: return AV_CH_LAYOUT_SURROUND;
    case 4: return AV_CH_LAYOUT_4POINT0;
    case 5: return AV_CH_LAYOUT_5POINT0_BACK;
    case 6: return AV_CH_LAYOUT_5POINT1_BACK;
    case 7: return AV_CH_LAYOUT_7POINT0;
    case 8: return AV_CH_LAYOUT_7POINT1;
    default: return 0;
    }
}

void setStandardChannelLayout(AVChannelLayout& layout, int channels)
{
    // Example: 9 channels have no mask, so FFmpeg's default order is used.
    if (const std::uint64_t mask = standardChannelMask(channels); mask != 0)
        av_channel_layout_from_mask(&layout, mask);
    else
        av_channel_layout_default(&layout, channels);
}

} // namespace Audio::detail
