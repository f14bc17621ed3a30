#pragma once
// A feedback delay (echo) with a one-pole low-pass in the loop and a wet/dry mix.
#include <vector>

namespace Audio::Dsp {

struct EchoSettings {
    double delaySeconds = 1.0;     // 0...maxDelaySeconds
    double feedbackPercent = 50.0; // -100...100
    double lowPassCutoff = 15000.0; // Hz, 10...half the sample rate
    double wetDryMixPercent = 100.0; // 0 (dry) ... 100 (echo only)
};

class EchoProcessor {
public:
    static constexpr double kMaxDelaySeconds = 2.0;
    static constexpr int kMaxChannels = 2;

    // Allocates the delay lines for `sampleRate`.
    explicit EchoProcessor(double sampleRate);
    double sampleRate() const { return sampleRate_; }
    void reset();

    // Takes new settings (clamped to their ranges); no allocation.
    void setSettings(const EchoSettings& settings);
    // In place, `channelCount` channels (extra channels beyond kMaxChannels are left as they are).
    void process(float* const* channels, int channelCount, int frames);

private:
    double sampleRate_;
    int capacity_;
    std::vector<float> lines_[kMaxChannels];
    float lowPassState_[kMaxChannels] = {0, 0};
    int writeIndex_ = 0;
    int delayFrames_ = 0;
    float feedback_ = 0.5f;
    float lowPassCoefficient_ = 1.0f;
    float wet_ = 1.0f;
    float dry_ = 0.0f;
};

} // namespace Audio::Dsp
