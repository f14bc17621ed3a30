#pragma once
// Second-order (biquad) filters after the well-known audio-EQ cookbook formulas, and a cascade
// that runs several of them over a block. Coefficients and state are double precision: the
// equaliser's bass bands sit at a few hertz, where single precision loses the poles.
#include <array>

namespace Audio::Dsp {

enum class FilterShape {
    Parametric,        // peaking band, width in octaves
    LowShelf,          // shelf slope 1
    HighShelf,
    LowPass,           // second-order Butterworth
    HighPass,
    BandPass,          // constant 0 dB peak, width in octaves
    BandStop,          // notch, width in octaves
    ResonantLowShelf,  // shelf whose width in octaves sets the resonance
    ResonantHighShelf,
};

struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0; // normalised: a0 == 1
};

// Limits applied when coefficients are made (the stored parameters themselves are not changed).
constexpr double kMinFilterFrequency = 1.0;     // Hz
constexpr double kMaxFilterFrequencyRatio = 0.49; // of the sample rate
constexpr double kMinGainDb = -96.0, kMaxGainDb = 24.0;
constexpr double kMinBandwidth = 0.05, kMaxBandwidth = 5.0; // octaves

// True when a band of this shape and gain leaves the signal unchanged (shelves and peaks at 0 dB).
bool isIdentity(FilterShape shape, double gainDb);

BiquadCoefficients designBiquad(FilterShape shape, double frequency, double gainDb,
                                double bandwidthOctaves, double sampleRate);

// Complex response of the filter at `frequency`: its magnitude (linear).
double magnitudeAt(const BiquadCoefficients& c, double frequency, double sampleRate);

// Up to kMaxSections biquads in series, on up to kMaxChannels channels (direct form I).
class BiquadCascade {
public:
    static constexpr int kMaxSections = 64;
    static constexpr int kMaxChannels = 8;

    // Replaces the sections. The state of sections that stay at the same index is kept, so a
    // parameter change does not restart the filter.
    void setSections(const BiquadCoefficients* sections, int count);
    int sectionCount() const { return count_; }
    void reset();

    // Filters `frames` samples of `channels` channels in place (channel pointers may alias nothing).
    void process(float* const* channels, int channelCount, int frames);

private:
    std::array<BiquadCoefficients, kMaxSections> coefficients_{};
    // Per channel and section: the last two inputs and outputs.
    std::array<std::array<std::array<double, 4>, kMaxSections>, kMaxChannels> state_{};
    int count_ = 0;
};

} // namespace Audio::Dsp
