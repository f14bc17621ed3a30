#pragma once
// An audio processing graph: nodes attached to the engine and connected source -> destination,
// ending in the engine's main mixer, whose output is the engine's output.
//
// Output: a started engine is mixed into OutputDevice::shared() (stereo, 44.1 kHz) together with
// every other running engine of the process. In manual rendering mode the engine is not connected
// to the device: the caller pulls its output with renderOffline(), on the caller's thread, as fast
// as it likes, deterministically.
//
// Formats: the engine renders at one rate (44.1 kHz, or the manual rendering format's rate). A
// connection's format gives its channel count (1...8); a player converts its files' rate and
// channel layout to it. Without a format a connection carries stereo. Channel layouts are
// converted where a node's inputs differ from what it works with: mono is copied to both sides,
// stereo into mono is averaged.
//
// Threads: the engine's methods may be called from any thread while it renders. Graph changes are
// compiled into a new render plan that the render thread picks up at its next block; detach and
// disconnect return once the render thread no longer uses the old plan.
#include "AudioFormat.h"
#include "Node.h"
#include "PCMBuffer.h"

#include "Platform/Foundation/Error.h"

#include <memory>
#include <optional>
#include <vector>

namespace Audio {

class MixerNode;

class Engine {
public:
    static constexpr const char* errorDomain = "ThrumbeltAudioEngineErrorDomain";
    enum ErrorCode {
        CannotStart = 1,      // the output could not be started (or the test hook said so)
        InvalidGraph = 2,     // a node not attached here, a cycle, no free input, ...
        InvalidState = 3,     // e.g. manual rendering asked of a running or real-time engine
        InvalidArgument = 4,  // e.g. a buffer that does not fit the manual rendering format
    };

    Engine();
    ~Engine(); // stops the engine
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The main mixer (created with the engine, attached, stereo output).
    std::shared_ptr<MixerNode> mainMixerNode() const;

    // Attaches a node that is not attached to any engine (attaching it here again does nothing).
    // Throws Foundation::Error (InvalidGraph) when it is attached to another engine.
    void attach(const std::shared_ptr<Node>& node);
    // Disconnects and detaches the node (nothing when it is not attached here). The main mixer
    // cannot be detached (InvalidGraph).
    void detach(const std::shared_ptr<Node>& node);

    // Connects source's output to destination: the next free input of a mixing node (mixer,
    // environment), or the only input of any other node (replacing what was connected there). A
    // source feeds one destination; connecting it again moves it. Both must be attached here, the
    // connection must not close a loop, and the format (if given) must have 1...8 channels;
    // otherwise throws Foundation::Error (InvalidGraph / InvalidArgument) and changes nothing.
    void connect(const std::shared_ptr<Node>& source, const std::shared_ptr<Node>& destination,
                 const std::optional<AudioFormat>& format = std::nullopt);
    // Removes the node's output connection / all its input connections.
    void disconnectOutput(const std::shared_ptr<Node>& node);
    void disconnectInput(const std::shared_ptr<Node>& node);

    std::vector<std::shared_ptr<Node>> attachedNodes() const;
    // The format of the node's output connection (its channel count; the engine's rate); none
    // when it has none.
    std::optional<AudioFormat> outputFormat(const std::shared_ptr<Node>& node) const;

    // Compiles the graph ahead of start (start does it too).
    void prepare();
    // Starts rendering. Throws Foundation::Error (CannotStart) when the output cannot be started;
    // the engine then stays stopped. Starting a running engine does nothing.
    void start();
    // Stops rendering; players keep their queues. Stopping a stopped engine does nothing.
    void stop();
    bool isRunning() const;

    // ---- Manual (offline) rendering ----
    // Switches a stopped engine to rendering on demand in `format` (rate 8000...384000, 1...8
    // channels), at most `maximumFrameCount` frames per call. Throws InvalidState while running,
    // InvalidArgument for a bad format or count.
    void enableManualRenderingMode(const AudioFormat& format, FrameCount maximumFrameCount);
    // Back to real-time output (a stopped engine only; InvalidState otherwise).
    void disableManualRenderingMode();
    bool isInManualRenderingMode() const;
    AudioFormat manualRenderingFormat() const;
    FrameCount manualRenderingMaximumFrameCount() const;
    // Frames rendered since manual rendering was enabled.
    FramePosition manualRenderingSampleTime() const;
    // Renders `frames` frames into `buffer` (from its frame 0; its frameLength becomes `frames`).
    // The engine must be running in manual mode; `frames` must not exceed the maximum frame count
    // nor the buffer's capacity; the buffer must have the manual format's channel count. Throws
    // Foundation::Error otherwise. Returns the frames rendered.
    FrameCount renderOffline(FrameCount frames, PCMBuffer& buffer);

    // ---- Test hooks ----
    // While set, every start() of every engine throws `error` (none: starts work again).
    static void setStartFailureForTesting(std::optional<Foundation::Error> error);
    // Players of this engine read their files on a reader thread even in manual rendering (the
    // render then waits for the reader), so tests exercise the real-time reading path.
    void setThreadedReadingForTesting(bool threaded);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace Audio
