/*
 * Sums every input block into the output and applies a gain that runs from the previous block's
 * volume to the current one.
 */
#include "MixerNode.h"

#include <cmath>

namespace Audio {

MixerNode::MixerNode() : Node(kMaxInputs) {}

void MixerNode::setOutputVolume(float volume)
{
    volume_.store(std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f);
}

float MixerNode::outputVolume() const { return volume_.load(); }

void MixerNode::render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                       Render::Block& output)
{
    bool first = true;
    for (int i = 0; i < inputCount; ++i) {
        // The first input overwrites the output and later inputs add to it.
        Render::mixInto(*inputs[i].block, output, context.frames, 1.0f, !first);
        first = false;
    }
    if (first) {
        Render::clear(output);
        return;
    }
    const float target = volume_.load(std::memory_order_relaxed);
    // The first block starts at the target.
    const float from = appliedVolume_ < 0 ? target : appliedVolume_;
    Render::applyGain(output, from, target);
    appliedVolume_ = target;
}

} // namespace Audio
