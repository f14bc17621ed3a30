#pragma once
// A stereo room reverb: parallel damped comb filters into series all-pass diffusers per channel
// (the classic Schroeder/Moorer layout), with a pre-delay and a set of room presets.
#include <array>
#include <vector>

namespace Audio::Dsp {

struct RoomShape {
    double size;        // comb feedback, 0...1 (longer tails when larger)
    double damping;     // high-frequency loss per pass, 0...1
    double scale;       // comb and diffuser lengths relative to a medium room, 0.4...1.6
    double width;       // stereo width of the tail, 0...1
    double preDelay;    // seconds, 0...0.1
    double level;       // output gain of the tail
};

class ReverbProcessor {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    static constexpr double kMaxScale = 1.6;
    static constexpr double kMaxPreDelay = 0.1;

    explicit ReverbProcessor(double sampleRate);
    double sampleRate() const { return sampleRate_; }

    // Takes a room; restarts the tail. No allocation.
    void setRoom(const RoomShape& room);
    void reset();
    // In place: out = dry * (1 - mix) + tail * mix, mix in 0...1. Mono input gives a mono tail.
    void process(float* const* channels, int channelCount, int frames, float mix);

private:
    struct Comb {
        std::vector<float> buffer;
        int length = 1, index = 0;
        float store = 0;
    };
    struct AllPass {
        std::vector<float> buffer;
        int length = 1, index = 0;
    };
    struct Channel {
        std::array<Comb, kCombs> combs;
        std::array<AllPass, kAllPasses> allPasses;
    };

    double sampleRate_;
    std::array<Channel, 2> channels_;
    std::vector<float> preDelayLine_;
    int preDelayFrames_ = 0, preDelayIndex_ = 0;
    float feedback_ = 0.84f, damp_ = 0.2f, wet1_ = 1, wet2_ = 0, level_ = 1;
};

} // namespace Audio::Dsp
