/*
 * Setters store each parameter atomically and bump a change counter. The render side pushes all
 * four values into the echo processor only when that counter differs from the one it last applied.
 */
#include "DelayUnit.h"

namespace Audio {

DelayUnit::DelayUnit() = default;
DelayUnit::~DelayUnit() = default;

void DelayUnit::setDelayTime(double seconds) { delayTime_.store(seconds); changed(); }
void DelayUnit::setFeedback(float percent) { feedback_.store(percent); changed(); }
void DelayUnit::setLowPassCutoff(float hertz) { cutoff_.store(hertz); changed(); }
void DelayUnit::setWetDryMix(float percent) { mix_.store(percent); changed(); }

void DelayUnit::prepare(const Render::Setup& setup)
{
    const double sampleRate = setup.sampleRate;
    EffectUnit::prepare(setup);
    // The processor is rebuilt only on the first prepare or when the rate changes. Zeroing
    // appliedChanges_, which is below the counter's starting value of 1, forces the current
    // settings in on the next block.
    if (!echo_ || echo_->sampleRate() != sampleRate) {
        echo_ = std::make_unique<Dsp::EchoProcessor>(sampleRate);
        appliedChanges_ = 0;
    }
}

void DelayUnit::process(const Render::Context&, Render::Block& block)
{
    if (!echo_)
        return;
    const std::uint64_t changes = changes_.load(std::memory_order_acquire);
    if (changes != appliedChanges_) {
        appliedChanges_ = changes;
        echo_->setSettings(Dsp::EchoSettings{delayTime_.load(), feedback_.load(), cutoff_.load(), mix_.load()});
    }
    echo_->process(block.data, block.channels, block.frames);
}

} // namespace Audio
