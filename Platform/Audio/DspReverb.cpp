/*
 * A stereo reverberator built from parallel damped comb filters followed by serial all-pass
 * diffusers for each channel. The constructor sizes every delay line for the largest room scale at
 * the given rate. setRoom picks each line's used length and the gains, then clears all state
 * through reset. process works in stretches: the summed input, optionally pre-delayed, feeds each
 * output channel's combs, and their summed output passes through that channel's all-passes. The
 * two tails are then cross-mixed by width and blended in place with the dry signal. The right
 * channel's lines get kStereoSpread extra samples before scaling, so its tail differs from the
 * left.
 */
#include "DspReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Audio::Dsp {

namespace {
// Lengths at 44.1 kHz for a medium room; the right channel is spread by a few samples.
constexpr int kCombLengths[ReverbProcessor::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPassLengths[ReverbProcessor::kAllPasses] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
// Applied to the summed input before the pre-delay and the combs.
constexpr float kInputGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;
} // namespace

ReverbProcessor::ReverbProcessor(double sampleRate) : sampleRate_(sampleRate)
{
    // Each buffer holds ceil((length + kStereoSpread) * kMaxScale * ratio) + 1 samples on both
    // channels, so setRoom's clamp never shortens a line at any allowed scale.
    const double ratio = sampleRate / 44100.0;
    for (auto& channel : channels_) {
        for (int i = 0; i < kCombs; ++i)
            channel.combs[static_cast<std::size_t>(i)].buffer.assign(
                static_cast<std::size_t>(std::ceil((kCombLengths[i] + kStereoSpread) * kMaxScale * ratio)) + 1, 0.0f);
        for (int i = 0; i < kAllPasses; ++i)
            channel.allPasses[static_cast<std::size_t>(i)].buffer.assign(
                static_cast<std::size_t>(std::ceil((kAllPassLengths[i] + kStereoSpread) * kMaxScale * ratio)) + 1, 0.0f);
    }
    // The extra frame lets preDelayFrames_ reach ceil(kMaxPreDelay * rate) while still staying
    // below the line size.
    preDelayLine_.assign(static_cast<std::size_t>(std::ceil(kMaxPreDelay * sampleRate)) + 1, 0.0f);
    // Default room; setRoom also clears all state through reset.
    setRoom(RoomShape{0.84, 0.2, 1.0, 1.0, 0.0, 1.0});
}

void ReverbProcessor::setRoom(const RoomShape& room)
{
    const double ratio = sampleRate_ / 44100.0;
    // The upper bound kMaxScale matches what the constructor sized the buffers for.
    const double scale = std::clamp(room.scale, 0.4, kMaxScale);
    for (int c = 0; c < 2; ++c) {
        auto& channel = channels_[static_cast<std::size_t>(c)];
        const int spread = c == 0 ? 0 : kStereoSpread;
        for (int i = 0; i < kCombs; ++i) {
            auto& comb = channel.combs[static_cast<std::size_t>(i)];
            // Example at 48 kHz (ratio about 1.0884), scale 1, right channel, first comb: (1116 +
            // 23) * 1.0884 = 1239.7, truncated to 1239 samples.
            comb.length = std::clamp(static_cast<int>((kCombLengths[i] + spread) * scale * ratio), 1,
                                     static_cast<int>(comb.buffer.size()));
        }
        for (int i = 0; i < kAllPasses; ++i) {
            auto& allPass = channel.allPasses[static_cast<std::size_t>(i)];
            allPass.length = std::clamp(static_cast<int>((kAllPassLengths[i] + spread) * scale * ratio), 1,
                                        static_cast<int>(allPass.buffer.size()));
        }
    }
    // Feedback is capped below 1 so that the comb recursion decays.
    feedback_ = static_cast<float>(std::clamp(room.size, 0.0, 0.995));
    damp_ = static_cast<float>(std::clamp(room.damping, 0.0, 1.0));
    const double width = std::clamp(room.width, 0.0, 1.0);
    // Width 1 gives wet1 1 and wet2 0, so the tails stay separate. Width 0 gives 0.5 for both, so
    // both outputs get the same blend.
    wet1_ = static_cast<float>(width / 2 + 0.5);
    wet2_ = static_cast<float>((1 - width) / 2);
    level_ = static_cast<float>(std::max(0.0, room.level));
    // Example: 0.02 s at 48 kHz gives 960 frames. The cap at size - 1 keeps the read slot apart
    // from the write slot; a delay equal to the size would read back the sample just written.
    preDelayFrames_ = std::clamp(static_cast<int>(std::lround(std::clamp(room.preDelay, 0.0, kMaxPreDelay) * sampleRate_)),
                                 0, static_cast<int>(preDelayLine_.size()) - 1);
    // The new lengths may be shorter than the current indices. Restarting every index at 0 keeps
    // index < length, which process relies on. It also drops the old tail.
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

// Bounds a stretch so that process's per-stretch buffers fit on the stack.
constexpr int kChunk = 256;

// Four floats: one lane per comb of a group, or four samples of one comb.
typedef float Quad __attribute__((vector_size(16)));
typedef int Lanes __attribute__((vector_size(16)));

inline Quad loadQuad(const float* p)
{
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeQuad(float* p, Quad v) { std::memcpy(p, &v, sizeof v); }

// Rows become columns: four samples of four combs <-> four combs at four samples.
inline void transpose(Quad& a, Quad& b, Quad& c, Quad& d)
{
    // With rows a = a0..a3, b = b0..b3 and so on, t0 is a0 b0 a1 b1, and the final a is a0 b0 c0
    // d0, which is column 0.
    const Quad t0 = __builtin_shuffle(a, b, Lanes{0, 4, 1, 5});
    const Quad t1 = __builtin_shuffle(a, b, Lanes{2, 6, 3, 7});
    const Quad t2 = __builtin_shuffle(c, d, Lanes{0, 4, 1, 5});
    const Quad t3 = __builtin_shuffle(c, d, Lanes{2, 6, 3, 7});
    a = __builtin_shuffle(t0, t2, Lanes{0, 1, 4, 5});
    b = __builtin_shuffle(t0, t2, Lanes{2, 3, 6, 7});
    c = __builtin_shuffle(t1, t3, Lanes{0, 1, 4, 5});
    d = __builtin_shuffle(t1, t3, Lanes{2, 3, 6, 7});
}

// One pass of a channel's eight combs over a stretch in which none of them wraps. Each comb's
// damped feedback is a serial recursion; the recursions run as the lanes of two vectors (two
// independent chains, so they overlap), four samples at a time: read as four samples per comb,
// turned into four combs per sample, and back. `acc` receives the sum of the comb outputs.
void runCombs(float* const* p, float* stores, const float* __restrict input, float* __restrict acc, int n, float damp,
              float undamp, float feedback)
{
    // Lanes 0-3 of stA carry the damping state of combs 0-3; stB carries combs 4-7.
    Quad stA = {stores[0], stores[1], stores[2], stores[3]};
    Quad stB = {stores[4], stores[5], stores[6], stores[7]};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Quad a0 = loadQuad(p[0] + k), a1 = loadQuad(p[1] + k), a2 = loadQuad(p[2] + k), a3 = loadQuad(p[3] + k);
        Quad b0 = loadQuad(p[4] + k), b1 = loadQuad(p[5] + k), b2 = loadQuad(p[6] + k), b3 = loadQuad(p[7] + k);
        // The outputs are the delayed samples read before this pass writes over them.
        storeQuad(acc + k, (((a0 + a1) + a2) + a3) + (((b0 + b1) + b2) + b3));
        transpose(a0, a1, a2, a3);
        transpose(b0, b1, b2, b3);
        // Every comb gets the same input sample.
        const Quad x0 = {input[k], input[k], input[k], input[k]};
        const Quad x1 = {input[k + 1], input[k + 1], input[k + 1], input[k + 1]};
        const Quad x2 = {input[k + 2], input[k + 2], input[k + 2], input[k + 2]};
        const Quad x3 = {input[k + 3], input[k + 3], input[k + 3], input[k + 3]};
        // Each step is a one-pole lowpass, store = read * (1 - damp) + store * damp, and the line
        // receives input + store * feedback. Every step needs the previous store, so samples run
        // in order while the two vectors interleave.
        stA = a0 * undamp + stA * damp;
        stB = b0 * undamp + stB * damp;
        a0 = x0 + stA * feedback;
        b0 = x0 + stB * feedback;
        stA = a1 * undamp + stA * damp;
        stB = b1 * undamp + stB * damp;
        a1 = x1 + stA * feedback;
        b1 = x1 + stB * feedback;
        stA = a2 * undamp + stA * damp;
        stB = b2 * undamp + stB * damp;
        a2 = x2 + stA * feedback;
        b2 = x2 + stB * feedback;
        stA = a3 * undamp + stA * damp;
        stB = b3 * undamp + stB * damp;
        a3 = x3 + stA * feedback;
        b3 = x3 + stB * feedback;
        transpose(a0, a1, a2, a3);
        transpose(b0, b1, b2, b3);
        storeQuad(p[0] + k, a0);
        storeQuad(p[1] + k, a1);
        storeQuad(p[2] + k, a2);
        storeQuad(p[3] + k, a3);
        storeQuad(p[4] + k, b0);
        storeQuad(p[5] + k, b1);
        storeQuad(p[6] + k, b2);
        storeQuad(p[7] + k, b3);
    }
    // The last zero to three samples of the stretch run one at a time, continuing from the vector
    // state.
    float st[8] = {stA[0], stA[1], stA[2], stA[3], stB[0], stB[1], stB[2], stB[3]};
    for (; k < n; ++k) {
        float sum = 0;
        for (int j = 0; j < 8; ++j) {
            const float y = p[j][k];
            st[j] = y * undamp + st[j] * damp;
            p[j][k] = input[k] + st[j] * feedback;
            sum += y;
        }
        acc[k] = sum;
    }
    for (int j = 0; j < 8; ++j)
        stores[j] = st[j];
}

} // namespace

void ReverbProcessor::process(float* const* channels, int channelCount, int frames, float mix)
{
    // With no channels there is nothing to read or write.
    if (channelCount <= 0)
        return;
    const bool stereo = channelCount >= 2;
    // Mono input computes only channel 0's tail, and only its combs limit the stretch.
    const int tails = stereo ? 2 : 1;
    const float dry = 1.0f - mix;
    const float wet = mix * level_;
    const float undamp = 1 - damp_;
    const int preDelaySize = static_cast<int>(preDelayLine_.size());
    float input[kChunk];
    float out[2][kChunk];
    // Stretches short enough that no comb wraps inside one; the diffusers, whose lines may be
    // shorter than a stretch, go in runs up to their wrap.
    for (int start = 0; start < frames;) {
        // n is at least 1 because every comb index stays below its length.
        int n = std::min(kChunk, frames - start);
        for (int c = 0; c < tails; ++c)
            for (const auto& comb : channels_[static_cast<std::size_t>(c)].combs)
                n = std::min(n, comb.length - comb.index);
        const float* inL = channels[0] + start;
        // Mono reads the one channel twice, so the comb input is 2 * sample * kInputGain.
        const float* inR = stereo ? channels[1] + start : inL;
        for (int k = 0; k < n; ++k) {
            float x = (inL[k] + inR[k]) * kInputGain;
            // At zero pre-delay the line is neither written nor advanced.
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
                // Contiguous pointers are valid because n never passes any comb's wrap point.
                slots[j] = comb.buffer.data() + comb.index;
                stores[j] = comb.store;
            }
            static_assert(kCombs == 8);
            runCombs(slots, stores, input, acc, n, damp_, undamp, feedback_);
            for (int j = 0; j < kCombs; ++j) {
                auto& comb = channel.combs[static_cast<std::size_t>(j)];
                comb.store = stores[j];
                // Since n stops at the nearest wrap, the index reaches the length exactly and
                // restarts at 0.
                comb.index += n;
                if (comb.index >= comb.length)
                    comb.index = 0;
            }
            for (auto& allPass : channel.allPasses) {
                for (int done = 0; done < n;) {
                    // All-pass lines can be shorter than a stretch. A 225-sample line at 44.1 kHz
                    // wraps inside a 256-frame stretch, so this loop handles the stretch in runs
                    // up to each wrap.
                    const int run = std::min(n - done, allPass.length - allPass.index);
                    float* __restrict slot = allPass.buffer.data() + allPass.index;
                    float* __restrict a = acc + done;
                    for (int k = 0; k < run; ++k) {
                        const float b = slot[k];
                        // The output is the delayed sample minus the input, and the line stores
                        // input + 0.5 * delayed.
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
                // Each side takes its own tail weighted by wet1_ and the opposite tail by wet2_,
                // all scaled by mix * level.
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
