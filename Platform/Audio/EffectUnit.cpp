/*
 * Brings input 0 into the output block at gain 1.0, or clears the output when nothing is
 * connected, then lets the subclass process it in place.
 */
#include "EffectUnit.h"

namespace Audio {

EffectUnit::EffectUnit() : Node(1) {}

void EffectUnit::setBypass(bool bypass) { bypass_.store(bypass); }
bool EffectUnit::bypass() const { return bypass_.load(); }

void EffectUnit::render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                        Render::Block& output)
{
    // With no input the block is cleared, so an unconnected effect still processes silence.
    if (inputCount == 0)
        Render::clear(output);
    else
        Render::mixInto(*inputs[0].block, output, context.frames, 1.0f, false);
    if (!bypass_.load(std::memory_order_relaxed))
        process(context, output);
}

} // namespace Audio
