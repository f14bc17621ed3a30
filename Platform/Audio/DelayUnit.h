#pragma once
// An echo: the input repeated after a delay, fed back through a low-pass filter, mixed with the
// dry signal. Parameters read back exactly as set; processing clamps them to their ranges.
#include "DspEcho.h"
#include "EffectUnit.h"

#include <memory>

namespace Audio {

class DelayUnit : public EffectUnit {
public:
    DelayUnit();
    ~DelayUnit() override;

    double delayTime() const { return delayTime_.load(); } // seconds, 0...2; default 1
    void setDelayTime(double seconds);
    float feedback() const { return feedback_.load(); }    // percent, -100...100; default 50
    void setFeedback(float percent);
    float lowPassCutoff() const { return cutoff_.load(); } // Hz, 10...half the rate; default 15000
    void setLowPassCutoff(float hertz);
    float wetDryMix() const { return mix_.load(); }        // percent of echo, 0...100; default 100
    void setWetDryMix(float percent);

protected:
    void prepare(const Render::Setup& setup) override;
    void process(const Render::Context& context, Render::Block& block) override;

private:
    void changed() { changes_.fetch_add(1, std::memory_order_release); }
    std::atomic<double> delayTime_{1.0};
    std::atomic<float> feedback_{50.0f};
    std::atomic<float> cutoff_{15000.0f};
    std::atomic<float> mix_{100.0f};
    std::atomic<std::uint64_t> changes_{1};
    // Render side (replaced only by prepare, while the unit is not rendering).
    std::unique_ptr<Dsp::EchoProcessor> echo_;
    std::uint64_t appliedChanges_ = 0;
};

} // namespace Audio
