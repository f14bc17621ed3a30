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

void ReverbProcessor::process(float* const* channels, int channelCount, int frames, float mix)
{
    if (channelCount <= 0)
        return;
    const bool stereo = channelCount >= 2;
    const float dry = 1.0f - mix;
    const float wet = mix * level_;
    const int preDelaySize = static_cast<int>(preDelayLine_.size());
    for (int n = 0; n < frames; ++n) {
        const float inL = channels[0][n];
        const float inR = stereo ? channels[1][n] : inL;
        float input = (inL + inR) * kInputGain;
        if (preDelayFrames_ > 0) {
            int r = preDelayIndex_ - preDelayFrames_;
            if (r < 0)
                r += preDelaySize;
            preDelayLine_[static_cast<std::size_t>(preDelayIndex_)] = input;
            input = preDelayLine_[static_cast<std::size_t>(r)];
            if (++preDelayIndex_ == preDelaySize)
                preDelayIndex_ = 0;
        }
        float out[2] = {0, 0};
        const int tails = stereo ? 2 : 1;
        for (int c = 0; c < tails; ++c) {
            auto& channel = channels_[static_cast<std::size_t>(c)];
            float acc = 0;
            for (auto& comb : channel.combs) {
                float& slot = comb.buffer[static_cast<std::size_t>(comb.index)];
                const float y = slot;
                comb.store = y * (1 - damp_) + comb.store * damp_;
                slot = input + comb.store * feedback_;
                if (++comb.index >= comb.length)
                    comb.index = 0;
                acc += y;
            }
            for (auto& allPass : channel.allPasses) {
                float& slot = allPass.buffer[static_cast<std::size_t>(allPass.index)];
                const float b = slot;
                const float y = -acc + b;
                slot = acc + b * kAllPassFeedback;
                if (++allPass.index >= allPass.length)
                    allPass.index = 0;
                acc = y;
            }
            out[c] = acc;
        }
        if (stereo) {
            channels[0][n] = inL * dry + (out[0] * wet1_ + out[1] * wet2_) * wet;
            channels[1][n] = inR * dry + (out[1] * wet1_ + out[0] * wet2_) * wet;
        } else {
            channels[0][n] = inL * dry + out[0] * wet;
        }
    }
}

} // namespace Audio::Dsp
