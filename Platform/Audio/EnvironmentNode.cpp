/*
 * Renders every connected input bus into one stereo pair around a listener whose position is kept
 * in three atomics that the control side writes. prepare gets a shared head-related response
 * database for the sample rate and sizes scratch response buffers. prepareInput makes one Voice
 * per bus before the render thread sees that bus. render zeroes a stereo accumulator, calls
 * renderVoice for each input and silences non-finite sums; the accumulator is the output itself
 * when it is stereo, otherwise scratch buffers mixed in at the end. renderVoice downmixes the
 * source to mono, finds its direction and distance gain, then convolves or pans while ramping from
 * the previous block's values.
 */
#include "EnvironmentNode.h"

#include "SampleFinite.h"

#include <cmath>
#include <numbers>

namespace Audio {

// Per-bus state carried from block to block. A -1 in gain or pan means no previous block, so the
// first block starts at its target with no ramp.
struct EnvironmentNode::Voice {
    std::unique_ptr<Dsp::BinauralConvolver> convolver;
    std::uint64_t connectionId = 0;
    bool hasDirection = false;
    Dsp::Direction direction;   // of the responses in use (or asked for)
    float gain = -1;            // distance gain of the last block (-1: none yet)
    float panLeft = -1, panRight = -1;
};

EnvironmentNode::EnvironmentNode() : Node(kMaxInputs)
{
    // The scratch buffers are sized once for the largest block so that render never allocates;
    // render relies on context.frames not exceeding Render::kMaxBlockFrames.
    mono_.resize(Render::kMaxBlockFrames);
    left_.resize(Render::kMaxBlockFrames);
    right_.resize(Render::kMaxBlockFrames);
}

EnvironmentNode::~EnvironmentNode() = default;

// Each coordinate is stored on its own, and render reads them with relaxed loads.
void EnvironmentNode::setListenerPosition(const Point3D& p)
{
    listenerX_.store(p.x);
    listenerY_.store(p.y);
    listenerZ_.store(p.z);
}

Point3D EnvironmentNode::listenerPosition() const { return {listenerX_.load(), listenerY_.load(), listenerZ_.load()}; }

void EnvironmentNode::prepare(const Render::Setup& setup)
{
    const double sampleRate = setup.sampleRate;
    // The rate is compared before Node::prepare runs. When it is unchanged and a database is
    // already held, the voices and their convolvers are kept as they are.
    const bool rateChanged = preparedSampleRate() != sampleRate;
    Node::prepare(setup);
    if (!rateChanged && hrtf_)
        return;
    hrtf_ = Dsp::HrtfDatabase::shared(sampleRate);
    const int length = hrtf_ ? hrtf_->filterLength() : 0;
    // The buffers hold at least one sample, so data() points at storage even when there is no
    // database (length 0).
    irLeft_.assign(static_cast<std::size_t>(std::max(1, length)), 0.0f);
    irRight_.assign(static_cast<std::size_t>(std::max(1, length)), 0.0f);
    // Responses of another rate have another length: remake the voices in use.
    for (int bus = 0; bus < kMaxInputs; ++bus) {
        if (voices_[static_cast<std::size_t>(bus)]) {
            voices_[static_cast<std::size_t>(bus)].reset();
            // The fresh Voice has connectionId 0 and no direction, so its responses are looked up
            // again on its next block.
            prepareInput(bus);
        }
    }
}

void EnvironmentNode::prepareInput(int bus)
{
    if (bus < 0 || bus >= kMaxInputs)
        return;
    auto& voice = voices_[static_cast<std::size_t>(bus)];
    if (voice)
        return;
    voice = std::make_unique<Voice>();
    // Without a database the voice gets no convolver, and renderVoice pans it even when
    // HeadRelated is asked for.
    if (hrtf_)
        voice->convolver = std::make_unique<Dsp::BinauralConvolver>(hrtf_->filterLength());
}

void EnvironmentNode::render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                             Render::Block& output)
{
    const int frames = context.frames;
    // The voices add up in stereo: straight in the output when it is stereo, else converted after.
    const bool direct = output.channels == 2;
    float* left = direct ? output.data[0] : left_.data();
    float* right = direct ? output.data[1] : right_.data();
    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);
    for (int i = 0; i < inputCount; ++i) {
        const int bus = inputs[i].bus;
        // Inputs on buses that have no prepared voice add nothing.
        if (bus < 0 || bus >= kMaxInputs || !voices_[static_cast<std::size_t>(bus)])
            continue;
        renderVoice(*voices_[static_cast<std::size_t>(bus)], inputs[i], context, left, right);
    }
    // A source's samples that are not numbers (or sum past the float range) are heard as silence,
    // never passed on.
    if (!detail::allFinite(left, static_cast<std::size_t>(frames)) ||
        !detail::allFinite(right, static_cast<std::size_t>(frames))) {
        // Zeroing runs only when the scan finds a bad sample, so in the usual case a block costs
        // just the two scans.
        detail::zeroNonFinite(left, static_cast<std::size_t>(frames));
        detail::zeroNonFinite(right, static_cast<std::size_t>(frames));
    }
    if (direct)
        return;
    Render::Block stereo;
    stereo.channels = 2;
    stereo.frames = frames;
    stereo.data[0] = left;
    stereo.data[1] = right;
    Render::mixInto(stereo, output, frames, 1.0f, false);
}

void EnvironmentNode::renderVoice(Voice& voice, const Render::Input& input, const Render::Context& context,
                                  float* left, float* right)
{
    const int frames = context.frames;
    // Matching connectionId tells a continuing source from a new one connected to the same bus.
    if (voice.connectionId != input.connectionId) {
        // A new source on this input: start from silence, take its position at once.
        voice.connectionId = input.connectionId;
        if (voice.convolver)
            voice.convolver->reset();
        voice.gain = -1;
        voice.panLeft = voice.panRight = -1;
    }

    // The source as a mono signal.
    Render::Block mono;
    mono.channels = 1;
    mono.frames = frames;
    mono.data[0] = mono_.data();
    Render::mixInto(*input.block, mono, frames, 1.0f, false);

    // A source without spatial parameters sits at the origin and is panned.
    const Node::SpatialParameters* params = input.source ? input.source->spatialParameters() : nullptr;
    const Point3D position = params ? params->position() : Point3D{};
    const RenderingAlgorithm algorithm = params ? params->algorithm.load(std::memory_order_relaxed)
                                                : RenderingAlgorithm::EqualPowerPanning;
    float distance = 0;
    const Dsp::Direction direction = Dsp::directionFromListener(
        position.x, position.y, position.z, listenerX_.load(std::memory_order_relaxed),
        listenerY_.load(std::memory_order_relaxed), listenerZ_.load(std::memory_order_relaxed), &distance);
    const float targetGain = Dsp::inverseDistanceGain(distance, kReferenceDistance, kMaximumDistance, kRolloffFactor);
    // The previous block's gain becomes this block's start, so a move ramps the level instead of
    // jumping. Under the header's model, a source 4 units away has a target of 0.25.
    const float fromGain = voice.gain < 0 ? targetGain : voice.gain;
    voice.gain = targetGain;

    if (algorithm == RenderingAlgorithm::HeadRelated && voice.convolver && hrtf_) {
        // Responses are fetched and set only when the direction differs from the one in use, so a
        // still source costs no lookups.
        if (!voice.hasDirection || !(direction == voice.direction)) {
            voice.direction = direction;
            voice.hasDirection = true;
            hrtf_->impulseResponses(direction.x, direction.y, direction.z, irLeft_.data(), irRight_.data());
            voice.convolver->setImpulseResponses(irLeft_.data(), irRight_.data());
        }
        Render::applyGain(mono, fromGain, targetGain);
        voice.convolver->process(mono_.data(), left, right, frames);
        // The pan sentinels are cleared so that a later switch to panning starts at its target
        // instead of ramping from stale values.
        voice.panLeft = voice.panRight = -1;
        return;
    }

    // Equal-power panning by how far the source lies to the right (-y in the response frame).
    const float pan = std::clamp(-direction.y, -1.0f, 1.0f);
    // The pan is mapped to 0...pi/2. pan -1 gives angle 0, so L = gain and R = 0; pan 0 gives
    // pi/4, so each side is about 0.707 x gain. L squared plus R squared always equals gain
    // squared.
    const float angle = (pan + 1.0f) * static_cast<float>(std::numbers::pi) / 4.0f;
    const float targetL = std::cos(angle) * targetGain, targetR = std::sin(angle) * targetGain;
    const float fromL = voice.panLeft < 0 ? targetL : voice.panLeft;
    const float fromR = voice.panRight < 0 ? targetR : voice.panRight;
    voice.panLeft = targetL;
    voice.panRight = targetR;
    // The ramp uses i + 1, so the last sample lands exactly on the target. With 4 frames going
    // from 0 to 1 the factors are 0.25, 0.5, 0.75, 1.
    const float stepL = (targetL - fromL) / static_cast<float>(frames);
    const float stepR = (targetR - fromR) / static_cast<float>(frames);
    const float* x = mono_.data();
    for (int i = 0; i < frames; ++i) {
        left[i] += x[i] * (fromL + stepL * static_cast<float>(i + 1));
        right[i] += x[i] * (fromR + stepR * static_cast<float>(i + 1));
    }
}

} // namespace Audio
