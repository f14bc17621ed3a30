/*
 * Default engine-side hooks for graph nodes: prepare records the sample rate, which lastRenderTime
 * pairs with the stored render sample time to report it as a NodeTime.
 */
#include "Node.h"

#include "Engine.h"

namespace Audio {

Node::Node(int maxInputs) : maxInputs_(maxInputs) {}

Node::~Node() = default;

std::optional<NodeTime> Node::lastRenderTime() const
{
    const std::int64_t t = lastRenderSampleTime_.load(std::memory_order_acquire);
    // -1 is the initial value and what engineStopped stores; it means no block to report.
    if (t < 0)
        return std::nullopt;
    return NodeTime{t, preparedRate_.load()};
}

void Node::prepare(const Render::Setup& setup) { preparedRate_.store(setup.sampleRate); }

void Node::prepareInput(int) {}

void Node::engineStopped() { lastRenderSampleTime_.store(-1, std::memory_order_release); }

} // namespace Audio
