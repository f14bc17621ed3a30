#include "DspReverb.h"

#include <algorithm>
#include <cmath>

namespace Audio::Dsp {

namespace {
// Lengths at 44.1 kHz for a medium room; the right channel is spread by a few samples.
constexpr int kCombLengths[ReverbProcessor::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPassLengths[ReverbProcessor::kAllPasses] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;
} // namespace

ReverbProcessor::ReverbProcessor(double sampleRate) : sampleRate_(sampleRate)
{
    const double ratio = sampleRate / 44100.0;
    for (auto& channel : channels_) {
        for (int i = 0; i < kCombs; ++i)
            channel.combs[static_cast<std::size_t>(i)].buffer.assign(
                static_cast<std::size_t>(std::ceil((kCombLengths[i] + kStereoSpread) * kMaxScale * ratio)) + 1, 0.0f);
        for (int i = 0; i < kAllPasses; ++i)
            channel.allPasses[static_cast<std::size_t>(i)].buffer.assign(
                static_cast<std::size_t>(std::ceil((kAllPassLengths[i] + kStereoSpread) * kMaxScale * ratio)) + 1, 0.0f);
    }
    preDelayLine_.assign(static_cast<std::size_t>(std::ceil(kMaxPreDelay * sampleRate)) + 1, 0.0f);
    setRoom(RoomShape{0.84, 0.2, 1.0, 1.0, 0.0, 1.0});
}

void ReverbProcessor::setRoom(const RoomShape& room)
{
    const double ratio = sampleRate_ / 44100.0;
    const double scale = std::clamp(room.scale, 0.4, kMaxScale);
    for (int c = 0; c < 2; ++c) {
        auto& channel = channels_[static_cast<std::size_t>(c)];
        const int spread = c == 0 ? 0 : kStereoSpread;
        for (int i = 0; i < kCombs; ++i) {
            auto& comb = channel.combs[static_cast<std::size_t>(i)];
            comb.length = std::clamp(static_cast<int>((kCombLengths[i] + spread) * scale * ratio), 1,
                                     static_cast<int>(comb.buffer.size()));
        }
        for (int i = 0; i < kAllPasses; ++i) {
            auto& allPass = channel.allPasses[static_cast<std::size_t>(i)];
            allPass.length = std::clamp(static_cast<int>((kAllPassLengths[i] + spread) * scale * ratio), 1,
                                        static_cast<int>(allPass.buffer.size()));
        }
    }
    feedback_ = static_cast<float>(std::clamp(room.size, 0.0, 0.995));
    damp_ = static_cast<float>(std::clamp(room.damping, 0.0, 1.0));
    const double width = std::clamp(room.width, 0.0, 1.0);
    wet1_ = static_cast<float>(width / 2 + 0.5);
    wet2_ = static_cast<float>((1 - width) / 2);
    level_ = static_cast<float>(std::max(0.0, room.level));
    preDelayFrames_ = std::clamp(static_cast<int>(std::lround(std::clamp(room.preDelay, 0.0, kMaxPreDelay) * sampleRate_)),
                                 0, static_cast<int>(preDelayLine_.size()) - 1);
    reset();
}

void ReverbProcessor::reset()
{
    for (auto& channel : channels_) {
        for (auto& comb : channel.combs) {
            std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.index = 0;
            comb.store = 0;
        }
        for (auto& allPass : channel.allPasses) {
            std::fill(allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
            allPass.index = 0;
        }
    }
    std::fill(preDelayLine_.begin(), preDelayLine_.end(), 0.0f);
    preDelayIndex_ = 0;
}

namespace {

constexpr int kChunk = 256;

// One pass of a group of combs over a stretch in which none of them wraps: each comb's damped
// feedback is a serial recursion, so the group's recursions run side by side. `acc` collects the
// comb outputs in comb order (as one sample at a time would).
template <int Count>
void runCombs(float* const* slots, float* stores, const float* __restrict input, float* __restrict acc, int n,
              float damp, float undamp, float feedback, bool first)
{
    float* p[Count];
    float st[Count];
    for (int j = 0; j < Count; ++j) {
        p[j] = slots[j];
        st[j] = stores[j];
    }
    for (int k = 0; k < n; ++k) {
        float sum = first ? 0.0f : acc[k];
        const float x = input[k];
#pragma GCC unroll 8
        for (int j = 0; j < Count; ++j) {
            const float y = p[j][k];
            st[j] = y * undamp + st[j] * damp;
            p[j][k] = x + st[j] * feedback;
            sum += y;
        }
        acc[k] = sum;
    }
    for (int j = 0; j < Count; ++j)
        stores[j] = st[j];
}

} // namespace

void ReverbProcessor::process(float* const* channels, int channelCount, int frames, float mix)
{
    if (channelCount <= 0)
        return;
    const bool stereo = channelCount >= 2;
    const int tails = stereo ? 2 : 1;
    const float dry = 1.0f - mix;
    const float wet = mix * level_;
    const float undamp = 1 - damp_;
    const int preDelaySize = static_cast<int>(preDelayLine_.size());
    float input[kChunk];
    float out[2][kChunk];
    // Stretches short enough that no comb wraps inside one; the diffusers, whose lines may be
    // shorter than a stretch, go in runs up to their wrap. The arithmetic is the same, sample for
    // sample, as running one sample through everything at a time.
    for (int start = 0; start < frames;) {
        int n = std::min(kChunk, frames - start);
        for (int c = 0; c < tails; ++c)
            for (const auto& comb : channels_[static_cast<std::size_t>(c)].combs)
                n = std::min(n, comb.length - comb.index);
        const float* inL = channels[0] + start;
        const float* inR = stereo ? channels[1] + start : inL;
        for (int k = 0; k < n; ++k) {
            float x = (inL[k] + inR[k]) * kInputGain;
            if (preDelayFrames_ > 0) {
                int r = preDelayIndex_ - preDelayFrames_;
                if (r < 0)
                    r += preDelaySize;
                preDelayLine_[static_cast<std::size_t>(preDelayIndex_)] = x;
                x = preDelayLine_[static_cast<std::size_t>(r)];
                if (++preDelayIndex_ == preDelaySize)
                    preDelayIndex_ = 0;
            }
            input[k] = x;
        }
        for (int c = 0; c < tails; ++c) {
            auto& channel = channels_[static_cast<std::size_t>(c)];
            float* acc = out[c];
            float* slots[kCombs];
            float stores[kCombs];
            for (int j = 0; j < kCombs; ++j) {
                auto& comb = channel.combs[static_cast<std::size_t>(j)];
                slots[j] = comb.buffer.data() + comb.index;
                stores[j] = comb.store;
            }
            static_assert(kCombs == 8);
            runCombs<4>(slots, stores, input, acc, n, damp_, undamp, feedback_, true);
            runCombs<4>(slots + 4, stores + 4, input, acc, n, damp_, undamp, feedback_, false);
            for (int j = 0; j < kCombs; ++j) {
                auto& comb = channel.combs[static_cast<std::size_t>(j)];
                comb.store = stores[j];
                comb.index += n;
                if (comb.index >= comb.length)
                    comb.index = 0;
            }
            for (auto& allPass : channel.allPasses) {
                for (int done = 0; done < n;) {
                    const int run = std::min(n - done, allPass.length - allPass.index);
                    float* __restrict slot = allPass.buffer.data() + allPass.index;
                    float* __restrict a = acc + done;
                    for (int k = 0; k < run; ++k) {
                        const float b = slot[k];
                        const float y = -a[k] + b;
                        slot[k] = a[k] + b * kAllPassFeedback;
                        a[k] = y;
                    }
                    done += run;
                    allPass.index += run;
                    if (allPass.index >= allPass.length)
                        allPass.index = 0;
                }
            }
        }
        if (stereo) {
            float* left = channels[0] + start;
            float* right = channels[1] + start;
            for (int k = 0; k < n; ++k) {
                const float l = left[k], r = right[k];
                left[k] = l * dry + (out[0][k] * wet1_ + out[1][k] * wet2_) * wet;
                right[k] = r * dry + (out[1][k] * wet1_ + out[0][k] * wet2_) * wet;
            }
        } else {
            float* mono = channels[0] + start;
            for (int k = 0; k < n; ++k)
                mono[k] = mono[k] * dry + out[0][k] * wet;
        }
        start += n;
    }
}

} // namespace Audio::Dsp
