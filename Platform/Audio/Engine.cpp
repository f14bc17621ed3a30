/*
 * Keeps the engine's node graph under graphMutex, compiles it into an immutable Plan of render
 * steps and buffers, and publishes that plan through an atomic pointer that renderBlock reads once
 * per block. renderSequence is bumped before and after each block, so it is odd while one renders;
 * publish uses it to free a replaced plan only after the block that may hold it ends. Rendering is
 * driven either by the output device calling Core::render, which splits the callback into blocks
 * and interleaves stereo, or by renderOffline on the caller's thread in manual mode. Which engine
 * owns a node is tracked through each node's weak engineCore_, guarded by a process-wide
 * attachmentMutex.
 */
#include "Engine.h"

#include "MixerNode.h"
#include "OutputDevice.h"

#include "Platform/Foundation/MainLoop.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define THRUMBELT_HAS_MXCSR 1
#endif

namespace Audio {

namespace {

// Process-wide lock over every node's engineCore_, so attach, detach, isAttached and the
// destructor agree on which engine owns a node, across all engines.
std::mutex& attachmentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex& startFailureMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Shared by all engines: while set, start() rethrows this error before touching the graph.
std::optional<Foundation::Error>& startFailure()
{
    static std::optional<Foundation::Error> error;
    return error;
}

// Every failure path throws a Foundation::Error in the engine's domain; since it never returns,
// the code after a check can assume the condition held.
[[noreturn]] void fail(Engine::ErrorCode code, const std::string& text)
{
    throw Foundation::Error(Engine::errorDomain, code, text);
}

// Denormal numbers make decaying filter and reverb tails very slow; the render thread treats them
// as zero while it renders.
class FlushDenormals {
public:
    // Saves the thread's MXCSR and sets the flush bits for the lifetime of the object; where
    // THRUMBELT_HAS_MXCSR is not defined it does nothing.
    FlushDenormals()
    {
#ifdef THRUMBELT_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040); // flush to zero, denormals are zero
#endif
    }
    // Restores the saved control word so code that runs on the same thread after the render keeps
    // its own floating-point mode.
    ~FlushDenormals()
    {
#ifdef THRUMBELT_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }

private:
    unsigned saved_ = 0;
};

} // namespace

// ---- Compiled graph -----------------------------------------------------------------------------

namespace {

// One edge of the control-side graph: source's output feeds destination's input number bus; id
// comes from nextConnectionId, and format, when present, sets the channel count of source's block.
struct Connection {
    std::uint64_t id = 0;
    std::shared_ptr<Node> source;
    std::shared_ptr<Node> destination;
    int bus = 0;
    std::optional<AudioFormat> format;
};

// An immutable render order with a buffer per node; only the render thread touches the buffers.
struct Plan {
    // One node's turn in the render: block indexes Plan::blocks for its output, and inputs from
    // firstInput for inputCount entries are its inputs, in bus order.
    struct Step {
        Node* node = nullptr;
        int block = 0;
        int firstInput = 0;
        int inputCount = 0;
    };
    std::vector<std::shared_ptr<Node>> nodes; // keeps them alive while the plan is in use
    std::vector<Step> steps;
    // Flat list of all steps' inputs; each Input points into blocks, which is why blocks is sized
    // once before any Input is made and never resized after.
    std::vector<Render::Input> inputs;
    std::vector<Render::Block> blocks;
    // Sample memory behind each block's channel pointers, kMaxBlockFrames floats per channel; the
    // pointers stay valid when storage grows, because moving an inner vector keeps its heap
    // buffer.
    std::vector<std::vector<float>> storage;
    // Index of the main mixer's block, the one copied to the output; renderBlock outputs silence
    // while it is negative.
    int outputBlock = -1;
};

} // namespace

// Engine state held by shared_ptr: OutputDevice::addSource takes it and each node keeps a weak
// engineCore_ to it. The control fields are used under graphMutex; the atomics and the published
// plan are what the render thread reads.
struct Engine::Core : RenderSource, std::enable_shared_from_this<Engine::Core> {
    // Control side.
    mutable std::mutex graphMutex;
    std::vector<std::shared_ptr<Node>> nodes;
    std::vector<Connection> connections;
    std::shared_ptr<MixerNode> mainMixer;
    std::uint64_t nextConnectionId = 1;
    Render::Setup setup;
    bool threadedReadingForTesting = false;
    bool manual = false;
    AudioFormat manualFormat;
    FrameCount manualMaximum = 0;
    // True only between a non-manual start() and stop(), so stop() removes the source from the
    // device only when it was added.
    bool onDevice = false;
    // Serialises renderOffline calls so two callers never run renderBlock at once on the same plan
    // buffers.
    std::mutex offlineMutex;

    // Shared with the render thread.
    std::unique_ptr<Plan> ownedPlan;
    // Raw pointer the render thread loads once per block; publish sets it to ownedPlan.get(), and
    // ownedPlan keeps that plan alive.
    std::atomic<Plan*> plan{nullptr};
    std::atomic<std::uint64_t> renderSequence{0}; // odd while a block renders
    std::atomic<bool> running{false};
    // Frame position of the next block; only renderBlock advances it, and entering or leaving
    // manual mode resets it to zero.
    std::atomic<std::int64_t> sampleTime{0};
    // Rate handed to nodes in each Render::Context, stored by start() and
    // enableManualRenderingMode so the render thread reads it without locking.
    std::atomic<double> renderRate{44100};

    bool isAttachedHere(const Node* node) const
    {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.get() == node; });
    }

    // The main mixer's channel count: the manual format's in manual mode, otherwise the device's
    // fixed OutputDevice::kChannels.
    int outputChannels() const { return manual ? manualFormat.channelCount() : OutputDevice::kChannels; }

    std::unique_ptr<Plan> compile() const;
    void publish();
    void waitForRenderToLeave() const;
    void renderBlock(int frames, float* const* out, int outChannels);

    // RenderSource: the device's render thread.
    void render(float* interleaved, int frames) override;
};

// Render order: every node that feeds the main mixer, sources first.
std::unique_ptr<Plan> Engine::Core::compile() const
{
    auto result = std::make_unique<Plan>();
    Plan& p = *result;
    // blockOf maps a node to its position in order, which is also its block index and step index.
    std::unordered_map<const Node*, int> blockOf;
    std::vector<const Node*> order;
    std::unordered_set<const Node*> visiting;

    // A node's incoming connections ordered by bus, so inputs reach render() in bus order: buses 2
    // and 0 come out as 0, 2.
    auto inputsOf = [this](const Node* node) {
        std::vector<const Connection*> in;
        for (const auto& c : connections)
            if (c.destination.get() == node)
                in.push_back(&c);
        std::sort(in.begin(), in.end(), [](auto* a, auto* b) { return a->bus < b->bus; });
        return in;
    };
    // Depth first, post order (the graph has no loops: connect() refuses them).
    std::vector<std::pair<const Node*, bool>> stack{{mainMixer.get(), false}};
    // Each node is pushed twice: first unexpanded, which queues its sources above it, then popped
    // again as expanded, so it is numbered only after all its sources. For mixer <- effect <-
    // player the order is player 0, effect 1, mixer 2.
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        // A node reached through two paths is numbered once; nodes that do not lead to the main
        // mixer are never reached and get no step.
        if (blockOf.count(node))
            continue;
        if (expanded) {
            blockOf[node] = static_cast<int>(order.size());
            order.push_back(node);
            continue;
        }
        // visiting stops a second expansion of a node that is already waiting on the stack.
        if (!visiting.insert(node).second)
            continue;
        stack.push_back({node, true});
        for (const Connection* c : inputsOf(node))
            if (!blockOf.count(c->source.get()))
                stack.push_back({c->source.get(), false});
    }

    p.blocks.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Node* node = order[i];
        // Channel count of a node's block: the main mixer follows the output, other nodes the
        // format of their outgoing connection, or stereo when it has none.
        int channels = 2;
        if (node == mainMixer.get()) {
            channels = outputChannels();
        } else {
            for (const auto& c : connections)
                if (c.source.get() == node && c.format)
                    channels = c.format->channelCount();
        }
        Render::Block& block = p.blocks[i];
        block.channels = channels;
        for (int ch = 0; ch < channels; ++ch) {
            // Buffers are zero-filled and sized to the largest block, so any frame count up to
            // kMaxBlockFrames fits without allocating on the render thread.
            p.storage.emplace_back(static_cast<std::size_t>(Render::kMaxBlockFrames), 0.0f);
            block.data[ch] = p.storage.back().data();
        }
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Node* node = order[i];
        Plan::Step step;
        // Copies the node's shared_ptr into the plan so a detached node stays alive until the plan
        // holding it is freed.
        for (const auto& n : nodes)
            if (n.get() == node)
                p.nodes.push_back(n);
        step.node = p.nodes.back().get();
        step.block = static_cast<int>(i);
        step.firstInput = static_cast<int>(p.inputs.size());
        for (const Connection* c : inputsOf(node)) {
            Render::Input input;
            // Each source has a lower index than its destination, so blockOf.at finds it and its
            // block is rendered before it is read.
            input.block = &p.blocks[static_cast<std::size_t>(blockOf.at(c->source.get()))];
            input.source = c->source.get();
            input.connectionId = c->id;
            input.bus = c->bus;
            p.inputs.push_back(input);
        }
        step.inputCount = static_cast<int>(p.inputs.size()) - step.firstInput;
        p.steps.push_back(step);
    }
    // The main mixer is the last node numbered, as the traversal starts from it.
    p.outputBlock = blockOf.at(mainMixer.get());
    return result;
}

// Returns at once when no block is rendering (even sequence); otherwise spins until that block's
// closing increment changes the value, 7 becoming 8.
void Engine::Core::waitForRenderToLeave() const
{
    const std::uint64_t sequence = renderSequence.load();
    if ((sequence & 1u) == 0)
        return;
    while (renderSequence.load(std::memory_order_acquire) == sequence)
        std::this_thread::yield();
}

// Called with graphMutex held. Swaps in a new plan and frees the old one once no block renders it.
void Engine::Core::publish()
{
    // Compiled before the old plan is touched; if compile throws, the current plan stays
    // published.
    std::unique_ptr<Plan> next = compile();
    std::unique_ptr<Plan> old = std::move(ownedPlan);
    ownedPlan = std::move(next);
    // From this store on, a block that begins loads the new plan; only a block already running can
    // still hold the old one, which the wait covers.
    plan.store(ownedPlan.get());
    waitForRenderToLeave();
    // Freeing the old plan may drop the last plan reference to a node that was just removed.
    old.reset();
}

// Renders one block of at most kMaxBlockFrames frames: runs every step in order on the current
// plan, copies the main mixer's block into out, and advances sampleTime by frames even when there
// is no plan.
void Engine::Core::renderBlock(int frames, float* const* out, int outChannels)
{
    // Makes the sequence odd before the plan is loaded, so publish sees this block as in progress.
    renderSequence.fetch_add(1);
    Plan* p = plan.load();
    const std::int64_t time = sampleTime.load(std::memory_order_relaxed);
    if (p && p->outputBlock >= 0) {
        Render::Context context;
        context.sampleRate = renderRate.load(std::memory_order_relaxed);
        context.sampleTime = time;
        context.frames = frames;
        // Every block carries this call's frame count, so nodes read and write only that many
        // frames of their buffers.
        for (auto& block : p->blocks)
            block.frames = frames;
        for (const auto& step : p->steps) {
            // Stamped before render so a node can tell which block it was last rendered in; attach
            // resets it to -1.
            step.node->lastRenderSampleTime_.store(time, std::memory_order_release);
            step.node->render(context, p->inputs.data() + step.firstInput, step.inputCount,
                              p->blocks[static_cast<std::size_t>(step.block)]);
        }
        const Render::Block& result = p->blocks[static_cast<std::size_t>(p->outputBlock)];
        // Output channels beyond the block's are zeroed, and block channels beyond outChannels are
        // dropped.
        for (int c = 0; c < outChannels; ++c) {
            if (c < result.channels)
                std::copy(result.data[c], result.data[c] + frames, out[c]);
            else
                std::fill(out[c], out[c] + frames, 0.0f);
        }
    } else {
        for (int c = 0; c < outChannels; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
    }
    sampleTime.store(time + frames, std::memory_order_relaxed);
    // Release order makes the block's buffer writes visible to a waiter that sees the even value.
    renderSequence.fetch_add(1, std::memory_order_release);
}

// Device callback: silence while stopped; otherwise renders in chunks, so frames of 2.5 times
// kMaxBlockFrames become two full blocks and one half block.
void Engine::Core::render(float* interleaved, int frames)
{
    if (!running.load(std::memory_order_acquire)) {
        // Silence covers the whole interleaved buffer, frames times kChannels floats.
        std::fill(interleaved, interleaved + static_cast<std::size_t>(frames) * OutputDevice::kChannels, 0.0f);
        return;
    }
    FlushDenormals flush;
    // Stack buffers avoid allocation on the device thread; the loop writes two channels, matching
    // the stereo output device.
    float left[Render::kMaxBlockFrames], right[Render::kMaxBlockFrames];
    float* out[2] = {left, right};
    for (int done = 0; done < frames;) {
        const int n = std::min(Render::kMaxBlockFrames, frames - done);
        renderBlock(n, out, 2);
        // done counts frames, so the interleaved offset is two floats per frame.
        float* dst = interleaved + static_cast<std::size_t>(done) * 2;
        for (int i = 0; i < n; ++i) {
            dst[2 * i] = left[i];
            dst[2 * i + 1] = right[i];
        }
        done += n;
    }
}

// ---- Engine -------------------------------------------------------------------------------------

Engine::Engine() : core_(std::make_shared<Core>())
{
    // The main mixer is attached like any node, then a first plan is published so the render path
    // has a plan from construction on.
    core_->mainMixer = std::make_shared<MixerNode>();
    attach(core_->mainMixer);
    std::lock_guard lock(core_->graphMutex);
    core_->publish();
}

Engine::~Engine()
{
    // Stopping first ensures no render call is running before nodes are told the engine stopped
    // and lose their weak link to this core.
    stop();
    std::lock_guard attachment(attachmentMutex());
    std::lock_guard lock(core_->graphMutex);
    for (const auto& node : core_->nodes) {
        node->engineStopped();
        node->engineCore_.reset();
    }
}

std::shared_ptr<MixerNode> Engine::mainMixerNode() const { return core_->mainMixer; }

// Claims the node under attachmentMutex, so when two engines attach the same node at once only one
// succeeds; the other sees an owner and throws.
void Engine::attach(const std::shared_ptr<Node>& node)
{
    if (!node)
        fail(InvalidGraph, "No node to attach.");
    {
        std::lock_guard attachment(attachmentMutex());
        auto owner = node->engineCore_.lock();
        // Re-attaching to this engine returns before the node is added to nodes a second time.
        if (owner.get() == core_.get())
            return;
        if (owner)
            fail(InvalidGraph, "The node is attached to another engine.");
        node->engineCore_ = core_;
    }
    std::lock_guard lock(core_->graphMutex);
    core_->nodes.push_back(node);
    // -1 marks that the node has not rendered since it was attached; prepare hands it the engine's
    // current setup.
    node->lastRenderSampleTime_.store(-1);
    node->prepare(core_->setup);
}

void Engine::detach(const std::shared_ptr<Node>& node)
{
    if (!node)
        return;
    if (node == core_->mainMixer)
        fail(InvalidGraph, "The main mixer cannot be detached.");
    {
        std::lock_guard lock(core_->graphMutex);
        if (!core_->isAttachedHere(node.get()))
            return;
        auto& c = core_->connections;
        // Dropping its connections and publishing first means the new plan no longer reaches the
        // node, and publish waits out any block on the old plan, before the node is removed and
        // told the engine stopped.
        c.erase(std::remove_if(c.begin(), c.end(),
                               [&](const Connection& x) { return x.source == node || x.destination == node; }),
                c.end());
        core_->publish();
        auto& n = core_->nodes;
        n.erase(std::remove(n.begin(), n.end(), node), n.end());
        node->engineStopped();
    }
    // The owner link is cleared last, so the node cannot be attached elsewhere while this engine
    // might still render it.
    std::lock_guard attachment(attachmentMutex());
    node->engineCore_.reset();
}

void Engine::connect(const std::shared_ptr<Node>& source, const std::shared_ptr<Node>& destination,
                     const std::optional<AudioFormat>& format)
{
    if (!source || !destination)
        fail(InvalidGraph, "A connection needs two nodes.");
    // Checks that need no lock come first, so a bad format throws before the graph is locked.
    if (format && (format->channelCount() < 1 || format->channelCount() > Render::kMaxChannels || !format->isValid()))
        fail(InvalidArgument, "A connection's format must have 1 to 8 channels.");
    std::lock_guard lock(core_->graphMutex);
    if (!core_->isAttachedHere(source.get()) || !core_->isAttachedHere(destination.get()))
        fail(InvalidGraph, "Both nodes must be attached to this engine before they are connected.");
    // The main mixer's output goes to the device or renderOffline, never to another node.
    if (source == core_->mainMixer)
        fail(InvalidGraph, "The main mixer's output is the engine's output.");
    if (destination->numberOfInputs() == 0)
        fail(InvalidGraph, "The destination node takes no input.");
    auto& connections = core_->connections;
    // Refuse a loop: following outputs from the destination must not lead back to the source.
    for (const Node* n = destination.get(); n;) {
        if (n == source.get())
            fail(InvalidGraph, "The connection would make a loop.");
        const Node* next = nullptr;
        // Each node has at most one outgoing connection, so one next node is followed, skipping
        // the source's own connection as it is about to move. With A -> B -> C, connect(C, A)
        // walks A, B, C, reaches C and throws.
        for (const auto& c : connections)
            if (c.source.get() == n && c.source != source)
                next = c.destination.get();
        n = next;
    }
    // The bus: the only input, or the lowest free one (the source's own old connection counts as
    // free, as it moves).
    int bus = 0;
    if (destination->numberOfInputs() > 1) {
        bus = -1;
        // A mixer whose inputs 0 and 2 are held by other sources gets bus 1; if every input is
        // held by another source, connect throws.
        for (int b = 0; b < destination->numberOfInputs() && bus < 0; ++b) {
            const bool taken = std::any_of(connections.begin(), connections.end(), [&](const Connection& c) {
                return c.destination == destination && c.bus == b && c.source != source;
            });
            if (!taken)
                bus = b;
        }
        if (bus < 0)
            fail(InvalidGraph, "The destination has no free input.");
    }
    // Removes the source's old connection, as a source feeds one destination, and whatever held
    // the chosen bus, such as the single input of an effect.
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [&](const Connection& c) {
                                         return c.source == source || (c.destination == destination && c.bus == bus);
                                     }),
                      connections.end());
    // prepareInput runs under graphMutex before the connection is in any plan.
    destination->prepareInput(bus);
    // A new id each time, even when the same pair is connected again.
    connections.push_back(Connection{core_->nextConnectionId++, source, destination, bus, format});
    core_->publish();
}

void Engine::disconnectOutput(const std::shared_ptr<Node>& node)
{
    std::lock_guard lock(core_->graphMutex);
    auto& c = core_->connections;
    const auto before = c.size();
    // Publishes only when something was removed, so calling it on an unconnected node neither
    // recompiles nor waits on the render thread.
    c.erase(std::remove_if(c.begin(), c.end(), [&](const Connection& x) { return x.source == node; }), c.end());
    if (c.size() != before)
        core_->publish();
}

void Engine::disconnectInput(const std::shared_ptr<Node>& node)
{
    std::lock_guard lock(core_->graphMutex);
    auto& c = core_->connections;
    const auto before = c.size();
    c.erase(std::remove_if(c.begin(), c.end(), [&](const Connection& x) { return x.destination == node; }), c.end());
    if (c.size() != before)
        core_->publish();
}

std::vector<std::shared_ptr<Node>> Engine::attachedNodes() const
{
    std::lock_guard lock(core_->graphMutex);
    return core_->nodes;
}

std::optional<AudioFormat> Engine::outputFormat(const std::shared_ptr<Node>& node) const
{
    std::lock_guard lock(core_->graphMutex);
    if (node == core_->mainMixer)
        return AudioFormat(core_->setup.sampleRate, core_->outputChannels());
    // The engine's setup rate with the connection's channel count, or stereo when it has no
    // format, matching the block compile gives the node.
    for (const auto& c : core_->connections)
        if (c.source == node)
            return AudioFormat(core_->setup.sampleRate, c.format ? c.format->channelCount() : 2);
    return std::nullopt;
}

void Engine::prepare()
{
    std::lock_guard lock(core_->graphMutex);
    core_->publish();
}

void Engine::start()
{
    {
        // The test hook is checked before any state changes, so a failing start leaves the engine
        // stopped.
        std::lock_guard lock(startFailureMutex());
        if (startFailure())
            throw *startFailure();
    }
    std::lock_guard lock(core_->graphMutex);
    if (core_->running.load())
        return;
    // How this engine renders: real time on the device thread under the real main loop; under the
    // virtual main loop the device pulls on the main thread as virtual time passes.
    Render::Setup setup;
    if (core_->manual) {
        setup.sampleRate = core_->manualFormat.sampleRate();
        setup.realTime = false;
    } else {
        setup.sampleRate = OutputDevice::kSampleRate;
        setup.realTime = Foundation::MainLoop::instance().driver() == Foundation::MainLoop::Driver::Real;
    }
    setup.threadedReading = setup.realTime || core_->threadedReadingForTesting;
    // Nodes are prepared again only when rate, real-time or reading mode changed, as after leaving
    // manual mode at another rate.
    if (setup.sampleRate != core_->setup.sampleRate || setup.realTime != core_->setup.realTime ||
        setup.threadedReading != core_->setup.threadedReading) {
        core_->setup = setup;
        for (const auto& node : core_->nodes)
            node->prepare(setup);
    }
    core_->renderRate.store(setup.sampleRate);
    // A fresh plan is published before running is set, so the first rendered block uses it and the
    // main mixer's channels follow the current mode.
    core_->publish();
    core_->running.store(true);
    // The core is added to the device only after running is true; until then Core::render would
    // output silence.
    if (!core_->manual) {
        OutputDevice::shared().addSource(core_);
        core_->onDevice = true;
    }
}

void Engine::stop()
{
    std::lock_guard lock(core_->graphMutex);
    if (!core_->running.load())
        return;
    // Clearing running first makes device callbacks output silence; removing the source and
    // waiting ensure no block is mid-render when nodes get engineStopped.
    core_->running.store(false);
    if (core_->onDevice) {
        OutputDevice::shared().removeSource(core_.get()); // returns once no render call runs
        core_->onDevice = false;
    }
    // Also covers manual mode, where a renderOffline block may be running on another thread.
    core_->waitForRenderToLeave();
    for (const auto& node : core_->nodes)
        node->engineStopped();
}

bool Engine::isRunning() const { return core_->running.load(); }

void Engine::enableManualRenderingMode(const AudioFormat& format, FrameCount maximumFrameCount)
{
    // The negated form also rejects a NaN rate, since every comparison with NaN is false.
    if (!(format.sampleRate() >= 8000 && format.sampleRate() <= 384000) || format.channelCount() < 1 ||
        format.channelCount() > Render::kMaxChannels)
        fail(InvalidArgument, "Manual rendering needs a rate of 8000 to 384000 Hz and 1 to 8 channels.");
    // 1 << 24 is 16777216, the largest count the message allows.
    if (maximumFrameCount < 1 || maximumFrameCount > (FrameCount(1) << 24))
        fail(InvalidArgument, "The maximum frame count of manual rendering must be 1 to 16777216.");
    std::lock_guard lock(core_->graphMutex);
    if (core_->running.load())
        fail(InvalidState, "Stop the engine before switching it to manual rendering.");
    core_->manual = true;
    core_->manualFormat = format;
    core_->manualMaximum = maximumFrameCount;
    // sampleTime restarts at zero, so manualRenderingSampleTime counts frames since this call.
    core_->sampleTime.store(0);
    Render::Setup setup;
    setup.sampleRate = format.sampleRate();
    setup.realTime = false;
    setup.threadedReading = core_->threadedReadingForTesting;
    core_->setup = setup;
    // Nodes are prepared for the new setup at once; a later start() builds the same setup and so
    // skips preparing them again.
    for (const auto& node : core_->nodes)
        node->prepare(setup);
    core_->renderRate.store(setup.sampleRate);
    // Recompiling gives the main mixer's block the manual format's channel count.
    core_->publish();
}

void Engine::disableManualRenderingMode()
{
    std::lock_guard lock(core_->graphMutex);
    if (core_->running.load())
        fail(InvalidState, "Stop the engine before leaving manual rendering.");
    if (!core_->manual)
        return;
    core_->manual = false;
    // sampleTime is reset here too, so real-time rendering counts from zero.
    core_->sampleTime.store(0);
    core_->publish(); // start() sets up the real-time way of rendering
}

bool Engine::isInManualRenderingMode() const
{
    std::lock_guard lock(core_->graphMutex);
    return core_->manual;
}

AudioFormat Engine::manualRenderingFormat() const
{
    std::lock_guard lock(core_->graphMutex);
    return core_->manual ? core_->manualFormat : AudioFormat();
}

FrameCount Engine::manualRenderingMaximumFrameCount() const
{
    std::lock_guard lock(core_->graphMutex);
    return core_->manual ? core_->manualMaximum : 0;
}

FramePosition Engine::manualRenderingSampleTime() const { return core_->sampleTime.load(); }

FrameCount Engine::renderOffline(FrameCount frames, PCMBuffer& buffer)
{
    // Validates under graphMutex, then renders without it, so a graph change may publish a new
    // plan between blocks of one call.
    int channels;
    {
        std::lock_guard lock(core_->graphMutex);
        if (!core_->manual)
            fail(InvalidState, "The engine is not in manual rendering mode.");
        if (!core_->running.load())
            fail(InvalidState, "The engine is not running.");
        // frames of 0 passes, renders nothing and sets frameLength to 0.
        if (frames < 0 || frames > core_->manualMaximum || frames > buffer.frameCapacity())
            fail(InvalidArgument, "Cannot render " + std::to_string(frames) +
                                      " frames: more than the maximum frame count or the buffer holds.");
        channels = core_->manualFormat.channelCount();
        if (buffer.channelCount() != channels)
            fail(InvalidArgument, "The buffer's channel count does not match the manual rendering format.");
    }
    // offlineMutex keeps concurrent callers from rendering into the same plan buffers at once.
    std::lock_guard offline(core_->offlineMutex);
    FlushDenormals flush;
    float* out[Render::kMaxChannels] = {};
    for (FrameCount done = 0; done < frames;) {
        // Each chunk points every channel at the buffer at offset done, so the buffer is filled
        // from frame 0 in order.
        const int n = static_cast<int>(std::min<FrameCount>(Render::kMaxBlockFrames, frames - done));
        for (int c = 0; c < channels; ++c)
            out[c] = buffer.channelData(c) + done;
        core_->renderBlock(n, out, channels);
        done += n;
    }
    buffer.setFrameLength(frames);
    return frames;
}

void Engine::setStartFailureForTesting(std::optional<Foundation::Error> error)
{
    std::lock_guard lock(startFailureMutex());
    startFailure() = std::move(error);
}

void Engine::setThreadedReadingForTesting(bool threaded)
{
    std::lock_guard lock(core_->graphMutex);
    core_->threadedReadingForTesting = threaded;
    // Applies at once only to a stopped manual engine; otherwise the flag takes effect at the next
    // start().
    if (core_->manual && !core_->running.load()) {
        core_->setup.threadedReading = threaded;
        for (const auto& node : core_->nodes)
            node->prepare(core_->setup);
    }
}

} // namespace Audio

namespace Audio {

// Reads engineCore_ under the same attachmentMutex that attach, detach and the engine's destructor
// write it under.
bool Node::isAttached() const
{
    std::lock_guard attachment(attachmentMutex());
    return !engineCore_.expired();
}

} // namespace Audio
