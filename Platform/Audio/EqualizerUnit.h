#pragma once
// A multi-band equaliser: each band is one second-order filter; a global gain follows the bands.
// Bands that cannot change the sound (bypassed, or a peak or shelf at 0 dB) are skipped, so a unit
// whose bands are all at 0 dB with a global gain of 0 dB passes audio through bit for bit.
// Filter coefficients are recomputed on the render thread only after a parameter changed.
#include "DspBiquad.h"
#include "EffectUnit.h"

#include <memory>
#include <vector>

namespace Audio {

enum class EQFilterType {
    Parametric,
    LowShelf,
    HighShelf,
    LowPass,
    HighPass,
    BandPass,
    BandStop,
    ResonantLowShelf,
    ResonantHighShelf,
};

// One band's parameters. They read back exactly as set; filters use them clamped to frequency
// 1 Hz...0.49 x the sample rate, gain -96...24 dB, bandwidth 0.05...5 octaves.
class EQBand {
public:
    float frequency() const { return frequency_.load(); }
    void setFrequency(float hertz);
    float gain() const { return gain_.load(); }
    void setGain(float decibels);
    float bandwidth() const { return bandwidth_.load(); }
    void setBandwidth(float octaves);
    bool bypass() const { return bypass_.load(); }
    void setBypass(bool bypass);
    EQFilterType filterType() const { return type_.load(); }
    void setFilterType(EQFilterType type);

    explicit EQBand(std::atomic<std::uint64_t>& changes) : changes_(changes) {}
    EQBand(const EQBand&) = delete;
    EQBand& operator=(const EQBand&) = delete;

private:
    void changed() { changes_.fetch_add(1, std::memory_order_release); }
    std::atomic<std::uint64_t>& changes_;
    std::atomic<float> frequency_{1000.0f};
    std::atomic<float> gain_{0.0f};
    std::atomic<float> bandwidth_{0.5f};
    std::atomic<bool> bypass_{false};
    std::atomic<EQFilterType> type_{EQFilterType::Parametric};
};

class EqualizerUnit : public EffectUnit {
public:
    static constexpr int kMaxBands = Dsp::BiquadCascade::kMaxSections;

    // Throws std::invalid_argument for a band count outside 1...kMaxBands.
    explicit EqualizerUnit(int numberOfBands);

    int numberOfBands() const { return static_cast<int>(bands_.size()); }
    // Throws std::out_of_range for an index outside 0...numberOfBands()-1.
    EQBand& band(int index);
    const EQBand& band(int index) const;

    // Gain after the bands, in dB (read back as set; applied clamped to -96...24). Default 0.
    float globalGain() const { return globalGain_.load(); }
    void setGlobalGain(float decibels);

protected:
    void process(const Render::Context& context, Render::Block& block) override;

private:
    void rebuild(double sampleRate);

    std::atomic<std::uint64_t> changes_{1};
    std::vector<std::unique_ptr<EQBand>> bands_;
    std::atomic<float> globalGain_{0.0f};
    // Render thread.
    std::uint64_t builtChanges_ = 0;
    double builtRate_ = 0;
    float linearGain_ = 1.0f;
    Dsp::BiquadCascade cascade_;
};

} // namespace Audio
