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
    auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    const double delay = std::clamp(finite(s.delaySeconds, 1.0), 0.0, kMaxDelaySeconds);
    delayFrames_ = std::clamp(static_cast<int>(std::lround(delay * sampleRate_)), 0, capacity_ - 1);
    feedback_ = static_cast<float>(std::clamp(finite(s.feedbackPercent, 0.0), -100.0, 100.0) / 100.0);
    const double cutoff = std::clamp(finite(s.lowPassCutoff, 15000.0), 10.0, sampleRate_ / 2.0);
    lowPassCoefficient_ = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / sampleRate_));
    const double mix = std::clamp(finite(s.wetDryMixPercent, 100.0), 0.0, 100.0) / 100.0;
    wet_ = static_cast<float>(mix);
    dry_ = static_cast<float>(1.0 - mix);
}

void EchoProcessor::process(float* const* channels, int channelCount, int frames)
{
    channelCount = std::min(channelCount, kMaxChannels);
    const int start = writeIndex_;
    for (int ch = 0; ch < channelCount; ++ch) {
        float* line = lines_[ch].data();
        float* data = channels[ch];
        float lp = lowPassState_[ch];
        int w = start;
        int r = w - delayFrames_;
        if (r < 0)
            r += capacity_;
        for (int n = 0; n < frames; ++n) {
            const float x = data[n];
            // A delay of 0 frames reads the sample being written: the echo is the input itself.
            const float delayed = delayFrames_ == 0 ? x : line[r];
            lp += lowPassCoefficient_ * (delayed - lp);
            line[w] = x + feedback_ * lp;
            data[n] = dry_ * x + wet_ * lp;
            if (++w == capacity_)
                w = 0;
            if (++r == capacity_)
                r = 0;
        }
        lowPassState_[ch] = lp;
    }
    writeIndex_ = (start + frames) % capacity_;
}

} // namespace Audio::Dsp
