#pragma once
// A room reverb with factory presets and a wet/dry mix. A mix of 0 passes the input through
// unchanged (the reverb does not run).
#include "DspReverb.h"
#include "EffectUnit.h"

#include <memory>

namespace Audio {

enum class ReverbPreset {
    SmallRoom,
    MediumRoom,
    LargeRoom,
    MediumHall,
    LargeHall,
    Plate,
    MediumChamber,
    LargeChamber,
    Cathedral,
};

class ReverbUnit : public EffectUnit {
public:
    ReverbUnit();
    ~ReverbUnit() override;

    // Percent of reverb, 0...100 (read back as set, applied clamped). Default 100.
    float wetDryMix() const { return mix_.load(); }
    void setWetDryMix(float percent);

    // Default: medium hall.
    void loadFactoryPreset(ReverbPreset preset);
    ReverbPreset preset() const { return preset_.load(); }

    // The room a preset stands for.
    static Dsp::RoomShape roomOf(ReverbPreset preset);

protected:
    void prepare(const Render::Setup& setup) override;
    void process(const Render::Context& context, Render::Block& block) override;

private:
    std::atomic<float> mix_{100.0f};
    std::atomic<ReverbPreset> preset_{ReverbPreset::MediumHall};
    std::atomic<std::uint64_t> presetChanges_{1};
    std::unique_ptr<Dsp::ReverbProcessor> reverb_;
    std::uint64_t appliedPresetChanges_ = 0;
};

} // namespace Audio
