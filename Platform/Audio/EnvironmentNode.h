#pragma once
// Places its input sources in a 3D scene around a listener and renders them to stereo.
//
// Each input is taken as a point source (several channels are mixed to mono) at the position of
// the node that feeds it (PlayerNode::setPosition), rendered by that node's rendering algorithm:
//  - HeadRelated: binaural, through the measured head-related impulse responses of
//    /usr/share/libmysofa/default.sofa, interpolated for the source's direction. The binaural path
//    delays the sound by one block of 512 frames.
//  - EqualPowerPanning: level panning between the two sides.
// Distance attenuation follows the inverse model with reference distance 1, maximum distance
// 100000 and rolloff 1: gain = 1 / (1 + (clamp(d, 1, 100000) - 1)).
// Moving a source or the listener while playing glides: new responses are crossfaded in over a
// block and the gain ramps. A source at the listener's own position is heard ahead, at distance 1.
// Scene axes: +x right, +y up, the listener facing -z.
// The output is always finite: input samples that are not (NaN, infinite) are heard as silence.
#include "DspHrtf.h"
#include "Node.h"

#include <array>
#include <memory>

namespace Audio {

class EnvironmentNode : public Node {
public:
    static constexpr int kMaxInputs = 32;
    static constexpr float kReferenceDistance = 1.0f;
    static constexpr float kMaximumDistance = 100000.0f;
    static constexpr float kRolloffFactor = 1.0f;

    EnvironmentNode();
    ~EnvironmentNode() override;

    // Default (0, 0, 0).
    void setListenerPosition(const Point3D& position);
    Point3D listenerPosition() const;

protected:
    void prepare(const Render::Setup& setup) override;
    void prepareInput(int bus) override;
    void render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                Render::Block& output) override;

private:
    struct Voice;
    void renderVoice(Voice& voice, const Render::Input& input, const Render::Context& context, float* left,
                     float* right);

    std::atomic<float> listenerX_{0}, listenerY_{0}, listenerZ_{0};
    // Render side; voices are made on the control side before a connection reaches the render thread.
    std::shared_ptr<Dsp::HrtfDatabase> hrtf_;
    std::array<std::unique_ptr<Voice>, kMaxInputs> voices_;
    std::vector<float> mono_, left_, right_, irLeft_, irRight_;
};

} // namespace Audio
