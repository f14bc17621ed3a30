#pragma once
// A node of an audio processing graph (see Engine.h). Nodes are created by the caller (always in a
// std::shared_ptr), attached to one engine at a time and connected into its graph.
//
// Threads: every public method may be called from any thread while the engine renders; parameter
// changes reach the render thread at the next block.
#include "AudioFormat.h"
#include "PCMBuffer.h"
#include "RenderTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace Audio {

class Engine;

// A time on an engine's sample clock (lastRenderTime) or on a player's own clock (playerTime).
struct NodeTime {
    FramePosition sampleTime = 0;
    double sampleRate = 0;
    double seconds() const { return sampleRate > 0 ? static_cast<double>(sampleTime) / sampleRate : 0.0; }
    bool operator==(const NodeTime&) const = default;
};

// A position in the 3D scene of an environment node: +x right, +y up, the listener facing -z.
struct Point3D {
    float x = 0, y = 0, z = 0;
    bool operator==(const Point3D&) const = default;
};

// How an environment node renders a source.
enum class RenderingAlgorithm {
    EqualPowerPanning, // left/right level panning only
    HeadRelated,       // binaural: measured head-related impulse responses
};

class Node : public std::enable_shared_from_this<Node> {
public:
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // How many input connections the node takes (0 for a player, 1 for an effect, many for mixers).
    int numberOfInputs() const { return maxInputs_; }
    // Whether the node is attached to an engine.
    bool isAttached() const;

    // The engine time at which the node last rendered a block; none while its engine is not
    // rendering it (not attached, not connected to the output, engine stopped).
    std::optional<NodeTime> lastRenderTime() const;

protected:
    explicit Node(int maxInputs);

    // ---- Engine side. Called on the control side while the node is not being rendered. ----
    // How the engine will render the node: its rate; whether in real time on a device thread or
    // on the caller's thread (manual rendering, virtual main loop). Called on attach and whenever
    // the engine's way of rendering changes.
    virtual void prepare(const Render::Setup& setup);
    // A connection is about to be made into input `bus` (before the render thread can see it).
    virtual void prepareInput(int bus);
    // The engine stopped (render calls have ended).
    virtual void engineStopped();

    // ---- Render thread. ----
    // Fill `output` (output.frames == context.frames) from the inputs. Must not block or allocate
    // in steady state.
    virtual void render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                        Render::Block& output) = 0;

    // Sound source parameters an environment node reads from its input nodes (none by default).
    struct SpatialParameters {
        std::atomic<float> x{0}, y{0}, z{0};
        std::atomic<RenderingAlgorithm> algorithm{RenderingAlgorithm::EqualPowerPanning};
        Point3D position() const { return {x.load(), y.load(), z.load()}; }
    };
    virtual const SpatialParameters* spatialParameters() const { return nullptr; }

    double preparedSampleRate() const { return preparedRate_.load(); }

private:
    friend class Engine;
    friend class EnvironmentNode;
    const int maxInputs_;
    std::weak_ptr<void> engineCore_; // the engine's shared state; guarded by the attachment lock
    std::atomic<double> preparedRate_{0};
    std::atomic<std::int64_t> lastRenderSampleTime_{-1};
};

} // namespace Audio
