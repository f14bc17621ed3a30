/*
 * Copies or mixes planar float channels between blocks of different channel counts, and applies
 * fixed or linearly ramped gain in place. mixInto picks one of three cases by channel count, and
 * put does the per-channel copy or sum for two of them.
 */
#include "RenderTypes.h"

namespace Audio::Render {

namespace {

inline void put(const float* src, float* dst, int frames, float gain, bool accumulate)
{
    // With accumulate the samples are summed into dst; without it dst is overwritten. Unity gain
    // skips the multiply.
    if (accumulate) {
        if (gain == 1.0f)
            for (int i = 0; i < frames; ++i)
                dst[i] += src[i];
        else
            for (int i = 0; i < frames; ++i)
                dst[i] += src[i] * gain;
    } else {
        if (gain == 1.0f)
            std::memcpy(dst, src, static_cast<std::size_t>(frames) * sizeof(float));
        else
            for (int i = 0; i < frames; ++i)
                dst[i] = src[i] * gain;
    }
}

} // namespace

void mixInto(const Block& in, Block& out, int frames, float gain, bool accumulate)
{
    // Equal counts map channel to channel, and a mono input is repeated on every output channel.
    if (in.channels == out.channels || in.channels == 1) {
        for (int c = 0; c < out.channels; ++c)
            put(in.data[in.channels == 1 ? 0 : c], out.data[c], frames, gain, accumulate);
        return;
    }
    if (out.channels == 1) {
        // Down to mono averages the inputs. Example: stereo at gain 1 adds each side at 0.5.
        const float g = gain / static_cast<float>(in.channels);
        float* dst = out.data[0];
        if (!accumulate)
            std::memset(dst, 0, static_cast<std::size_t>(frames) * sizeof(float));
        for (int c = 0; c < in.channels; ++c) {
            const float* src = in.data[c];
            for (int i = 0; i < frames; ++i)
                dst[i] += src[i] * g;
        }
        return;
    }
    // Otherwise the shared channels map one to one and extra inputs are dropped. Extra outputs are
    // zeroed unless accumulating.
    const int common = std::min(in.channels, out.channels);
    for (int c = 0; c < common; ++c)
        put(in.data[c], out.data[c], frames, gain, accumulate);
    if (!accumulate)
        for (int c = common; c < out.channels; ++c)
            std::memset(out.data[c], 0, static_cast<std::size_t>(frames) * sizeof(float));
}

void applyGain(Block& block, float from, float to)
{
    if (from == to) {
        if (to == 1.0f)
            return;
        for (int c = 0; c < block.channels; ++c)
            for (int i = 0; i < block.frames; ++i)
                block.data[c][i] *= to;
        return;
    }
    // The gain steps before each sample, so the last sample gets exactly `to`. Example: from 0 to
    // 1 over 4 frames uses 0.25, 0.5, 0.75, 1.
    const float step = block.frames > 0 ? (to - from) / static_cast<float>(block.frames) : 0.0f;
    for (int c = 0; c < block.channels; ++c) {
        float g = from;
        for (int i = 0; i < block.frames; ++i) {
            g += step;
            block.data[c][i] *= g;
        }
    }
}

} // namespace Audio::Render
