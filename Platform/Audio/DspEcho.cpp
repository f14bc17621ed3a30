/*
 * Echoes up to two channels through one ring buffer per channel, sized for kMaxDelaySeconds at the
 * construction rate plus one frame. setSettings turns the user settings into a frame delay, a
 * feedback factor, a one-pole low-pass coefficient and wet/dry gains; the constructor calls it
 * once, so defaults hold before any other call. process reads each channel's delayed sample,
 * smooths it with the low-pass, writes input plus feedback times the smoothed echo back into the
 * ring, and mixes dry input with the smoothed echo into the output.
 */
#include "DspEcho.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Audio::Dsp {

EchoProcessor::EchoProcessor(double sampleRate)
    : sampleRate_(sampleRate), capacity_(static_cast<int>(std::ceil(kMaxDelaySeconds * sampleRate)) + 1)
{
    for (auto& line : lines_)
        line.assign(static_cast<std::size_t>(capacity_), 0.0f);
    setSettings(EchoSettings{});
}

void EchoProcessor::reset()
{
    for (auto& line : lines_)
        std::fill(line.begin(), line.end(), 0.0f);
    for (auto& s : lowPassState_)
        s = 0;
    writeIndex_ = 0;
}

void EchoProcessor::setSettings(const EchoSettings& s)
{
    // Non-finite values fall back to the EchoSettings defaults, except feedback, which falls back
    // to 0 rather than 50%.
    auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    const double delay = std::clamp(finite(s.delaySeconds, 1.0), 0.0, kMaxDelaySeconds);
    // Capped at capacity_ - 1 so the read position never meets the write position except at a
    // delay of 0.
    delayFrames_ = std::clamp(static_cast<int>(std::lround(delay * sampleRate_)), 0, capacity_ - 1);
    feedback_ = static_cast<float>(std::clamp(finite(s.feedbackPercent, 0.0), -100.0, 100.0) / 100.0);
    const double cutoff = std::clamp(finite(s.lowPassCutoff, 15000.0), 10.0, sampleRate_ / 2.0);
    // One-pole coefficient 1 - e^(-2*pi*fc/fs). Example: 15000 Hz at 48000 Hz gives 1 -
    // e^(-1.963), about 0.86; 1 would pass the echo unfiltered.
    lowPassCoefficient_ = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / sampleRate_));
    const double mix = std::clamp(finite(s.wetDryMixPercent, 100.0), 0.0, 100.0) / 100.0;
    wet_ = static_cast<float>(mix);
    dry_ = static_cast<float>(1.0 - mix);
}

void EchoProcessor::process(float* const* channels, int channelCount, int frames)
{
    // Channels beyond the second are neither read nor written.
    channelCount = std::min(channelCount, kMaxChannels);
    if (channelCount <= 0 || frames <= 0)
        return;
    const int start = writeIndex_;
    // The low-pass in the loop is a serial recursion per channel: the channels run side by side
    // so that their recursions overlap, in runs between the wraps of the write and read positions.
    float lp[kMaxChannels] = {lowPassState_[0], lowPassState_[1]};
    float* line[kMaxChannels] = {lines_[0].data(), lines_[1].data()};
    const float a = lowPassCoefficient_, feedback = feedback_, wet = wet_, dry = dry_;
    int w = start;
    // The read position trails the write position by delayFrames_, wrapped into the ring.
    int r = w - delayFrames_;
    if (r < 0)
        r += capacity_;
    for (int n = 0; n < frames;) {
        // Each run ends at the block's end or where the write or read position reaches the end of
        // the ring, so the inner loops index without wrapping.
        const int run = std::min({frames - n, capacity_ - w, capacity_ - r});
        // Any count other than 2 (after the clamp, only 1) takes the single-channel path on
        // channel 0.
        if (channelCount == 2) {
            float* __restrict l0 = line[0];
            float* __restrict l1 = line[1];
            float* __restrict d0 = channels[0] + n;
            float* __restrict d1 = channels[1] + n;
            float s0 = lp[0], s1 = lp[1];
            for (int k = 0; k < run; ++k) {
                const float x0 = d0[k], x1 = d1[k];
                // A delay of 0 frames reads the sample being written: the echo is the input itself.
                const float e0 = delayFrames_ == 0 ? x0 : l0[r + k];
                const float e1 = delayFrames_ == 0 ? x1 : l1[r + k];
                s0 += a * (e0 - s0);
                s1 += a * (e1 - s1);
                // The ring stores the dry input plus the fed-back filtered echo, so each repeat
                // passes the low-pass once more.
                l0[w + k] = x0 + feedback * s0;
                l1[w + k] = x1 + feedback * s1;
                d0[k] = dry * x0 + wet * s0;
                d1[k] = dry * x1 + wet * s1;
            }
            lp[0] = s0;
            lp[1] = s1;
        } else {
            float* __restrict l0 = line[0];
            float* __restrict d0 = channels[0] + n;
            float s0 = lp[0];
            for (int k = 0; k < run; ++k) {
                const float x0 = d0[k];
                const float e0 = delayFrames_ == 0 ? x0 : l0[r + k];
                s0 += a * (e0 - s0);
                l0[w + k] = x0 + feedback * s0;
                d0[k] = dry * x0 + wet * s0;
            }
            lp[0] = s0;
        }
        n += run;
        w += run;
        r += run;
        if (w == capacity_)
            w = 0;
        if (r == capacity_)
            r = 0;
    }
    for (int ch = 0; ch < channelCount; ++ch)
        lowPassState_[ch] = lp[ch];
    // Equals the final w, since the runs add up to `frames`.
    writeIndex_ = (start + frames) % capacity_;
}

} // namespace Audio::Dsp
