/*
 * Wraps a reverb processor as an effect. Setters on any thread store the mix and preset in
 * atomics, and the render thread picks them up in process(). A preset change bumps a counter, and
 * process() reloads the room only when that counter differs from the count it last applied.
 * prepare() builds the processor and zeroes the applied count, so a new processor gets the current
 * preset at its first block.
 */
#include "ReverbUnit.h"

#include <algorithm>
#include <cmath>

namespace Audio {

ReverbUnit::ReverbUnit() = default;
ReverbUnit::~ReverbUnit() = default;

void ReverbUnit::setWetDryMix(float percent) { mix_.store(percent); }

void ReverbUnit::loadFactoryPreset(ReverbPreset preset)
{
    preset_.store(preset);
    // Release pairs with the acquire in process(), so a render thread that sees the new count also
    // sees the preset stored just before it.
    presetChanges_.fetch_add(1, std::memory_order_release);
}

// The fields follow the column heading below, in brace order. An enum value outside the listed
// presets falls through to the last return, which matches LargeRoom.
Dsp::RoomShape ReverbUnit::roomOf(ReverbPreset preset)
{
    //                     size  damp  scale width preDelay level
    switch (preset) {
    case ReverbPreset::SmallRoom: return {0.70, 0.45, 0.55, 0.8, 0.003, 0.9};
    case ReverbPreset::MediumRoom: return {0.78, 0.40, 0.75, 0.9, 0.006, 0.9};
    case ReverbPreset::LargeRoom: return {0.84, 0.35, 1.00, 1.0, 0.010, 0.9};
    case ReverbPreset::MediumHall: return {0.88, 0.30, 1.10, 1.0, 0.018, 0.8};
    case ReverbPreset::LargeHall: return {0.92, 0.25, 1.35, 1.0, 0.025, 0.8};
    case ReverbPreset::Plate: return {0.86, 0.08, 0.65, 1.0, 0.000, 0.9};
    case ReverbPreset::MediumChamber: return {0.82, 0.30, 0.85, 0.9, 0.008, 0.9};
    case ReverbPreset::LargeChamber: return {0.88, 0.28, 1.15, 1.0, 0.012, 0.85};
    case ReverbPreset::Cathedral: return {0.965, 0.18, 1.60, 1.0, 0.045, 0.75};
    }
    return {0.84, 0.35, 1.0, 1.0, 0.01, 0.9};
}

void ReverbUnit::prepare(const Render::Setup& setup)
{
    const double sampleRate = setup.sampleRate;
    EffectUnit::prepare(setup);
    // A processor is rebuilt only when missing or at another rate. Zeroing the applied count makes
    // the next process() load the preset, since presetChanges_ starts at 1 and only grows.
    if (!reverb_ || reverb_->sampleRate() != sampleRate) {
        reverb_ = std::make_unique<Dsp::ReverbProcessor>(sampleRate);
        appliedPresetChanges_ = 0;
    }
}

void ReverbUnit::process(const Render::Context&, Render::Block& block)
{
    const float percent = mix_.load(std::memory_order_relaxed);
    // The negated comparison also treats a NaN mix as dry.
    if (!reverb_ || !(percent > 0.0f))
        return; // dry only: untouched
    const std::uint64_t changes = presetChanges_.load(std::memory_order_acquire);
    if (changes != appliedPresetChanges_) {
        appliedPresetChanges_ = changes;
        reverb_->setRoom(roomOf(preset_.load()));
    }
    // Percent is clamped only at the top: 150 gives 1.0 and 35 gives 0.35. Zero or less never
    // reaches this line.
    const float mix = std::min(percent, 100.0f) / 100.0f;
    reverb_->process(block.data, block.channels, block.frames, mix);
}

} // namespace Audio
