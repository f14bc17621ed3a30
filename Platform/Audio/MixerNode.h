#pragma once
// Sums its inputs (each converted to the mixer's output channel layout) and applies its volume.
#include "Node.h"

namespace Audio {

class MixerNode : public Node {
public:
    static constexpr int kMaxInputs = 64;

    MixerNode();

    // Output volume, 0 or more (not limited to 1). Default 1.
    void setOutputVolume(float volume);
    float outputVolume() const;

protected:
    void render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                Render::Block& output) override;

private:
    std::atomic<float> volume_{1.0f};
    float appliedVolume_ = -1.0f; // render thread: the volume of the last block (-1: none yet)
};

} // namespace Audio
