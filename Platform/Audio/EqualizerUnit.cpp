/*
 * Holds equaliser parameters in atomics on the control side and turns them into filter sections on
 * the render thread. Every band setter and setGlobalGain bumps one shared change counter. process
 * compares that counter and the sample rate with what it last built and calls rebuild only when
 * either differs. rebuild designs one biquad per band that can change the sound and converts the
 * global gain to linear.
 */
#include "EqualizerUnit.h"

#include <cmath>
#include <stdexcept>

namespace Audio {

// Each setter bumps the counter even when the value is unchanged, which costs one extra rebuild.
void EQBand::setFrequency(float hertz) { frequency_.store(hertz); changed(); }
void EQBand::setGain(float decibels) { gain_.store(decibels); changed(); }
void EQBand::setBandwidth(float octaves) { bandwidth_.store(octaves); changed(); }
void EQBand::setBypass(bool bypass) { bypass_.store(bypass); changed(); }
void EQBand::setFilterType(EQFilterType type) { type_.store(type); changed(); }

EqualizerUnit::EqualizerUnit(int numberOfBands)
{
    if (numberOfBands < 1 || numberOfBands > kMaxBands)
        throw std::invalid_argument("an equaliser has 1 to " + std::to_string(kMaxBands) + " bands");
    // Bands are held through unique_ptr because EQBand cannot be copied and keeps a reference to
    // changes_.
    bands_.reserve(static_cast<std::size_t>(numberOfBands));
    for (int i = 0; i < numberOfBands; ++i)
        bands_.push_back(std::make_unique<EQBand>(changes_));
}

EQBand& EqualizerUnit::band(int index)
{
    if (index < 0 || index >= numberOfBands())
        throw std::out_of_range("no equaliser band " + std::to_string(index));
    return *bands_[static_cast<std::size_t>(index)];
}

const EQBand& EqualizerUnit::band(int index) const
{
    // The const overload delegates to the non-const one for the same range check and modifies
    // nothing.
    return const_cast<EqualizerUnit*>(this)->band(index);
}

void EqualizerUnit::setGlobalGain(float decibels)
{
    globalGain_.store(decibels);
    // This release increment pairs with the acquire load in process.
    changes_.fetch_add(1, std::memory_order_release);
}

namespace {
Dsp::FilterShape shapeOf(EQFilterType type)
{
    switch (type) {
    case EQFilterType::Parametric: return Dsp::FilterShape::Parametric;
    case EQFilterType::LowShelf: return Dsp::FilterShape::LowShelf;
    case EQFilterType::HighShelf: return Dsp::FilterShape::HighShelf;
    case EQFilterType::LowPass: return Dsp::FilterShape::LowPass;
    case EQFilterType::HighPass: return Dsp::FilterShape::HighPass;
    case EQFilterType::BandPass: return Dsp::FilterShape::BandPass;
    case EQFilterType::BandStop: return Dsp::FilterShape::BandStop;
    case EQFilterType::ResonantLowShelf: return Dsp::FilterShape::ResonantLowShelf;
    case EQFilterType::ResonantHighShelf: return Dsp::FilterShape::ResonantHighShelf;
    }
    return Dsp::FilterShape::Parametric;
}
} // namespace

void EqualizerUnit::rebuild(double sampleRate)
{
    // count cannot exceed kMaxBands, because the constructor caps the number of bands at that
    // value.
    Dsp::BiquadCoefficients sections[kMaxBands];
    int count = 0;
    for (const auto& band : bands_) {
        if (band->bypass())
            continue;
        const auto shape = shapeOf(band->filterType());
        const double gain = band->gain();
        if (Dsp::isIdentity(shape, gain))
            continue;
        sections[count++] = Dsp::designBiquad(shape, band->frequency(), gain, band->bandwidth(), sampleRate);
    }
    cascade_.setSections(sections, count);
    const float g = globalGain_.load();
    // A gain of 0 or a non-finite gain gives unity. Otherwise dB becomes linear, so -6 dB gives
    // 10^(-0.3), about 0.501.
    linearGain_ = g == 0.0f || !std::isfinite(g)
        ? 1.0f
        : static_cast<float>(std::pow(10.0, std::clamp(static_cast<double>(g), Dsp::kMinGainDb, Dsp::kMaxGainDb) / 20.0));
}

void EqualizerUnit::process(const Render::Context& context, Render::Block& block)
{
    const std::uint64_t changes = changes_.load(std::memory_order_acquire);
    // builtChanges_ starts at 0 while changes_ starts at 1, so the first call always builds.
    if (changes != builtChanges_ || context.sampleRate != builtRate_) {
        builtChanges_ = changes;
        builtRate_ = context.sampleRate;
        rebuild(context.sampleRate);
    }
    // With no sections the samples reach applyGain untouched.
    if (cascade_.sectionCount() > 0)
        cascade_.process(block.data, block.channels, block.frames);
    Render::applyGain(block, linearGain_, linearGain_);
}

} // namespace Audio
