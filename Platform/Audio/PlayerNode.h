#pragma once
// Plays audio files: whole files or segments of them, queued one after another.
//
// Scheduling appends to the player's queue (at no particular time: right after what is queued).
// The player converts each file's rate and channel layout to its output connection's. Scheduling
// reads the file through an independent reader, so the caller's file object keeps its position.
// Files are decoded ahead of the render thread (see PlayerFeed.h).
//
// Play state:
//  - play(): plays the queue (also accepted before the engine starts: it plays once it renders);
//  - pause(): silence; the queue and the player time are kept;
//  - stop(): drops the queue (completions of dropped segments still run) and resets the player
//    time to 0.
// The player time counts the frames rendered while playing since the last stop; it keeps
// counting after the queued audio has run out (silence), until stop().
//
// Completions run on the main loop once the segment has been played (or dropped by stop()).
#include "AudioFile.h"

#include "Platform/Foundation/Error.h"
#include "Node.h"

#include <functional>
#include <memory>

namespace Audio {

class PlayerFeed;

class PlayerNode : public Node {
public:
    using Completion = std::function<void()>;

    PlayerNode();
    ~PlayerNode() override;

    // Queues the whole file. Throws Foundation::Error when the file cannot be read (a file opened
    // for writing, a closed file).
    void scheduleFile(const std::shared_ptr<AudioFile>& file, Completion completion = {});
    // Queues `frameCount` frames from `startingFrame` (both in the file's frames; clamped to the
    // file). A segment of no frames plays nothing but still completes. Throws as scheduleFile.
    void scheduleSegment(const std::shared_ptr<AudioFile>& file, FramePosition startingFrame, FrameCount frameCount,
                         Completion completion = {});

    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    // True when nothing is left to play: everything scheduled since the last stop has been
    // rendered to its last frame (a segment that cannot be read counts as played), or nothing has
    // been scheduled since. isPlaying() stays true after the audio has run out; this tells the two
    // apart. Safe on any thread while the player renders.
    bool hasPlayedAllScheduled() const;

    // Gain applied to the player's output, 0 or more; 1 leaves the samples unchanged, and values
    // above 1 amplify (nothing is clipped here). Applied live, ramped over one block. Default 1.
    void setVolume(float volume);
    float volume() const;

    // The source's place for an environment node. Default (0, 0, 0), equal-power panning.
    void setPosition(const Point3D& position);
    Point3D position() const;
    void setRenderingAlgorithm(RenderingAlgorithm algorithm);
    RenderingAlgorithm renderingAlgorithm() const;

    // The player's own time at `nodeTime` (an engine time such as lastRenderTime()): frames played
    // since the last stop, at the engine's rate. While paused it stands still at the frames played
    // before the pause. None while stopped (also before the first play) and until the player has
    // been rendered since its engine started.
    std::optional<NodeTime> playerTime(const NodeTime& nodeTime) const;

protected:
    void prepare(const Render::Setup& setup) override;
    void engineStopped() override;
    void render(const Render::Context& context, const Render::Input* inputs, int inputCount,
                Render::Block& output) override;
    const SpatialParameters* spatialParameters() const override { return &spatial_; }

private:
    std::unique_ptr<PlayerFeed> feed_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> stopped_{true};
    std::atomic<float> volume_{1.0f};
    SpatialParameters spatial_;

    // Player time as last published by the render thread (a sequence lock over atomics).
    std::atomic<std::uint32_t> timeSequence_{0};
    std::atomic<bool> timeValid_{false};
    std::atomic<std::uint32_t> timeGeneration_{0};
    std::atomic<std::int64_t> timeEngineSample_{0};
    std::atomic<std::int64_t> timePlayed_{0};
    std::atomic<std::int64_t> timePlayedAtEnd_{0}; // frames played once the last block was rendered
    std::atomic<double> timeRate_{44100};

    // Render thread.
    std::uint32_t renderGeneration_ = 0;
    std::int64_t played_ = 0;
    float appliedVolume_ = -1.0f;
};

} // namespace Audio
