#pragma once
// Base of the one-input effect units (delay, equaliser, reverb): the input is copied to the output
// in the unit's channel layout and processed there, unless the unit is bypassed.
#include "Node.h"

namespace Audio {

class EffectUnit : public Node {
public:
    // A bypassed unit passes its input through unchanged. Default: off.
    void setBypass(bool bypass);
    bool bypass() const;

protected:
    EffectUnit();
    // Process `block` in place (render thread). Not called while bypassed.
    virtual void process(const Render::Context& context, Render::Block& block) = 0;

    void render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                Render::Block& output) final;

private:
    std::atomic<bool> bypass_{false};
};

} // namespace Audio
