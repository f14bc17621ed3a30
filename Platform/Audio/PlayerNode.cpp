/*
 * Fronts a PlayerFeed: scheduling and stop() go to the feed, while play state and volume sit in
 * atomics the render thread reads. Each render() first checks the feed's generation, resetting the
 * played-frame count after a stop. It then publishes the player time for the block through a
 * sequence counter and either reads frames or discards stale ones. playerTime() reads that
 * snapshot on any thread, retrying while a write is under way, and extrapolates from it.
 */
#include "PlayerNode.h"

#include "PlayerFeed.h"

#include <algorithm>
#include <cmath>

namespace Audio {

PlayerNode::PlayerNode() : Node(0), feed_(std::make_unique<PlayerFeed>())
{
    spatial_.algorithm.store(RenderingAlgorithm::EqualPowerPanning);
}

PlayerNode::~PlayerNode() = default;

void PlayerNode::scheduleFile(const std::shared_ptr<AudioFile>& file, Completion completion)
{
    if (!file)
        throw Foundation::Error(AudioFile::errorDomain, AudioFile::InvalidArgument, "No audio file to schedule.");
    scheduleSegment(file, 0, file->length(), std::move(completion));
}

void PlayerNode::scheduleSegment(const std::shared_ptr<AudioFile>& file, FramePosition startingFrame,
                                 FrameCount frameCount, Completion completion)
{
    if (!file)
        throw Foundation::Error(AudioFile::errorDomain, AudioFile::InvalidArgument, "No audio file to schedule.");
    auto reader = file->openReaderCopy();
    const FrameCount length = reader->length();
    // Example: a 1000-frame file with start 1200 and count 50 clamps to start 1000 and count 0, a
    // segment that plays nothing but still completes.
    const FramePosition start = std::clamp<FramePosition>(startingFrame, 0, length);
    const FrameCount count = std::clamp<FrameCount>(frameCount, 0, length - start);
    feed_->schedule(std::move(reader), start, count, std::move(completion));
}

void PlayerNode::play()
{
    stopped_.store(false);
    playing_.store(true);
}
void PlayerNode::pause() { playing_.store(false); }

void PlayerNode::stop()
{
    playing_.store(false);
    stopped_.store(true);
    // playing_ is cleared before the flush, so the render thread stops reading before the
    // generation moves on.
    feed_->flush();
}

bool PlayerNode::isPlaying() const { return playing_.load(); }

bool PlayerNode::hasPlayedAllScheduled() const { return !feed_->hasUnplayed(); }

void PlayerNode::setVolume(float volume)
{
    // NaN and infinities become 0, and negative volumes are raised to 0.
    volume_.store(std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f);
}

float PlayerNode::volume() const { return volume_.load(); }

void PlayerNode::setPosition(const Point3D& p)
{
    spatial_.x.store(p.x);
    spatial_.y.store(p.y);
    spatial_.z.store(p.z);
}

Point3D PlayerNode::position() const { return spatial_.position(); }

void PlayerNode::setRenderingAlgorithm(RenderingAlgorithm algorithm) { spatial_.algorithm.store(algorithm); }
RenderingAlgorithm PlayerNode::renderingAlgorithm() const { return spatial_.algorithm.load(); }

std::optional<NodeTime> PlayerNode::playerTime(const NodeTime& nodeTime) const
{
    if (stopped_.load())
        return std::nullopt;
    const bool playing = playing_.load();
    bool valid;
    std::uint32_t generation;
    std::int64_t engineSample, played;
    double rate;
    for (;;) {
        // An odd sequence means render() is mid-update, so the read spins until it is even.
        const std::uint32_t before = timeSequence_.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        valid = timeValid_.load(std::memory_order_acquire);
        generation = timeGeneration_.load(std::memory_order_acquire);
        engineSample = timeEngineSample_.load(std::memory_order_acquire);
        played = timePlayed_.load(std::memory_order_acquire);
        rate = timeRate_.load(std::memory_order_acquire);
        // An unchanged sequence means the five values form one snapshot; otherwise the read is
        // retried.
        if (timeSequence_.load(std::memory_order_acquire) == before)
            break;
    }
    if (!valid)
        return std::nullopt;
    // A stop came after the last rendered block, so the time has restarted at 0.
    if (generation != feed_->generation())
        return NodeTime{0, rate}; // stopped since: the time starts again
    if (!playing) // paused: the time stands where the last rendered block left it
        return NodeTime{timePlayedAtEnd_.load(std::memory_order_acquire), rate};
    // Extrapolates from the block start. Example: 4096 played at engine sample 100000, asked at
    // 100512, gives 4608. Times before the block clamp to 0.
    return NodeTime{std::max<std::int64_t>(0, played + (nodeTime.sampleTime - engineSample)), rate};
}

void PlayerNode::prepare(const Render::Setup& setup)
{
    Node::prepare(setup);
    feed_->configure(setup);
}

void PlayerNode::engineStopped()
{
    Node::engineStopped();
    // playerTime() returns nothing until the next render republishes.
    timeValid_.store(false);
}

void PlayerNode::render(const Render::Context& context, const Render::Input*, int, Render::Block& output)
{
    const std::uint32_t generation = feed_->generation();
    // A new generation means a stop happened: the count restarts and any partly read chunk from
    // before it is dropped.
    if (generation != renderGeneration_) {
        renderGeneration_ = generation;
        played_ = 0;
        feed_->dropStale(generation);
    }

    // Publish the time at the start of this block.
    timeSequence_.fetch_add(1, std::memory_order_acq_rel);
    timeValid_.store(true, std::memory_order_release);
    timeGeneration_.store(generation, std::memory_order_release);
    timeEngineSample_.store(context.sampleTime, std::memory_order_release);
    timePlayed_.store(played_, std::memory_order_release);
    timeRate_.store(context.sampleRate, std::memory_order_release);
    // The second increment makes the sequence even again, marking the snapshot complete.
    timeSequence_.fetch_add(1, std::memory_order_acq_rel);

    if (!playing_.load(std::memory_order_acquire)) {
        // Even silent, stale chunks are let go so the completions of dropped segments still run.
        feed_->discardStale(generation);
        Render::clear(output);
        timePlayedAtEnd_.store(played_, std::memory_order_release);
        return;
    }
    const int written = feed_->read(output, context.frames, generation);
    // Frames the feed could not supply (an underrun or the end of the queue) become silence.
    for (int c = 0; c < output.channels; ++c)
        std::fill(output.data[c] + written, output.data[c] + context.frames, 0.0f);
    const float target = volume_.load(std::memory_order_relaxed);
    // The first block uses the target directly, as -1 marks no gain applied yet.
    const float from = appliedVolume_ < 0 ? target : appliedVolume_;
    Render::applyGain(output, from, target);
    appliedVolume_ = target;
    // Counts the whole block, silence included, so the player time keeps running after the queue
    // empties.
    played_ += context.frames;
    timePlayedAtEnd_.store(played_, std::memory_order_release);
}

} // namespace Audio
