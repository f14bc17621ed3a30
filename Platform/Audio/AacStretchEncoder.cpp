/*
 * Splits the incoming samples into stretches of kStretchFrames frames and encodes each stretch on
 * a std::async task, each with its own AacHeadroomEncoder. encode() buffers samples in held_ and
 * calls dispatch() whenever a stretch and its lookahead are available. dispatch() copies that
 * stretch, with its priming, into the task and trims held_. collect() moves the finished tasks'
 * packets to ready_ strictly in dispatch order, and takePacket() hands them out from there.
 * finish() sends the remainder as the last stretch and waits for every task.
 */
#include "AacStretchEncoder.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <sched.h>

namespace Audio::detail {

namespace {

constexpr std::int64_t kFrame = AacHeadroomEncoder::kFrameSize;

// Encodes `channels` (samples from `first` on) and keeps the packets whose frames lie in
// [keepFrom, keepTo) (a negative keepTo keeps everything from keepFrom on).
std::vector<AacHeadroomEncoder::Packet> encodeStretch(int sampleRate, std::int64_t bitRate, int steps, std::int64_t first,
                                                      const std::vector<std::vector<float>>& channels, std::int64_t keepFrom,
                                                      std::int64_t keepTo, bool last)
{
    AacHeadroomEncoder encoder(sampleRate, static_cast<int>(channels.size()), bitRate, steps, first, false);
    std::vector<const float*> data;
    for (const auto& c : channels) data.push_back(c.data());
    encoder.encode(data.data(), static_cast<std::int64_t>(channels.front().size()));
    encoder.finish(); // past the kept frames only the lookahead is flushed, and dropped
    // A packet's time is its first output sample: frame n starts at n x 1024 - padding.
    const std::int64_t padding = encoder.initialPadding();
    std::vector<AacHeadroomEncoder::Packet> kept;
    AacHeadroomEncoder::Packet p;
    while (encoder.takePacket(p)) {
        // Priming frames (below keepFrom) and lookahead or flushed frames (keepTo on) are dropped;
        // the last stretch keeps everything from keepFrom on, including its flushed tail.
        const std::int64_t frame = (p.pts + padding) / kFrame;
        if (frame >= keepFrom && (last || frame < keepTo)) kept.push_back(std::move(p));
    }
    return kept;
}

} // namespace

int AacStretchEncoder::availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // pid 0 asks for the calling thread's mask; hardware_concurrency may return 0 when unknown,
    // hence the floor of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// A positive workers is used as given, even above kMaxWorkers; zero or negative takes the
// available cores clamped to 1...kMaxWorkers. The prototype is used only for its configuration and
// padding.
AacStretchEncoder::AacStretchEncoder(int sampleRate, int channels, std::int64_t bitRate, int headroomSteps, int workers)
    : sampleRate_(sampleRate),
      channels_(channels),
      bitRate_(bitRate),
      steps_(headroomSteps),
      workers_(static_cast<std::size_t>(workers > 0 ? workers : std::clamp(availableCores(), 1, kMaxWorkers))),
      prototype_(std::make_unique<AacHeadroomEncoder>(sampleRate, channels, bitRate, headroomSteps)),
      held_(static_cast<std::size_t>(channels))
{
}

AacStretchEncoder::~AacStretchEncoder()
{
    // Waits for each running stretch so no task outlives the object; a stretch's failure is not
    // rethrown here.
    for (auto& job : running_)
        if (job.valid()) job.wait();
}

void AacStretchEncoder::encode(const float* const* channels, std::int64_t samples)
{
    for (int c = 0; c < channels_; ++c) held_[static_cast<std::size_t>(c)].insert(held_[static_cast<std::size_t>(c)].end(), channels[c], channels[c] + samples);
    // Dispatch needs the next stretch plus its lookahead: the first stretch needs (0 + 512 + 2) x
    // 1024 = 526336 samples, the second 1050624.
    received_ += samples;
    while (received_ >= (nextStretch_ + kStretchFrames + kLookaheadFrames) * kFrame) dispatch(false);
    // Does not block: only packets of stretches that have already finished become ready.
    collect(false);
}

void AacStretchEncoder::finish()
{
    // After any non-last dispatch, received_ is at least two frames past nextStretch_, so the
    // remainder is sent; with nothing dispatched yet, one stretch runs even for empty input.
    if (received_ > nextStretch_ * kFrame || nextStretch_ == 0) dispatch(true);
    while (!running_.empty()) collect(true);
}

void AacStretchEncoder::dispatch(bool last)
{
    // Example: nextStretch_ = 512 gives from = 256 x 1024 and to = 1026 x 1024 (received_ when
    // last), and keeps frames [512, 1024); held_ begins at heldStart_, hence the offsets.
    const std::int64_t from = std::max<std::int64_t>(0, nextStretch_ - kPrimingFrames) * kFrame;
    const std::int64_t to = last ? received_ : (nextStretch_ + kStretchFrames + kLookaheadFrames) * kFrame;
    std::vector<std::vector<float>> slice(static_cast<std::size_t>(channels_));
    for (std::size_t c = 0; c < slice.size(); ++c)
        slice[c].assign(held_[c].begin() + (from - heldStart_), held_[c].begin() + (to - heldStart_));
    const std::int64_t keepFrom = nextStretch_, keepTo = nextStretch_ + kStretchFrames;
    nextStretch_ += kStretchFrames;

    // Samples before the next stretch's priming are no longer needed.
    const std::int64_t keepHeldFrom = std::min(received_, std::max<std::int64_t>(0, nextStretch_ - kPrimingFrames) * kFrame);
    // The next slice starts at (nextStretch_ - 256) x 1024, so earlier samples go; for the last
    // stretch that start may lie past the data, hence the clamp to received_.
    for (auto& c : held_) c.erase(c.begin(), c.begin() + (keepHeldFrom - heldStart_));
    heldStart_ = keepHeldFrom;

    while (running_.size() >= workers_) collect(true);
    // Waits on the oldest task until fewer than workers_ run, which bounds memory; the slice is
    // moved into the task, which then owns its samples.
    running_.push_back(std::async(std::launch::async, [rate = sampleRate_, bitRate = bitRate_, steps = steps_, from, slice = std::move(slice),
                                                       keepFrom, keepTo, last] {
        return encodeStretch(rate, bitRate, steps, from, slice, keepFrom, keepTo, last);
    }));
}

void AacStretchEncoder::collect(bool wait)
{
    while (!running_.empty()) {
        auto& oldest = running_.front();
        // Stops at the first unfinished stretch even when later ones are done, so packets stay in
        // dispatch order.
        if (!wait && oldest.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        std::vector<Packet> packets = oldest.get(); // rethrows the stretch's failure
        running_.pop_front();
        for (auto& p : packets) ready_.push_back(std::move(p));
        // A waiting call collects exactly one stretch.
        if (wait) return;
    }
}

bool AacStretchEncoder::takePacket(Packet& packet)
{
    if (ready_.empty()) return false;
    packet = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

} // namespace Audio::detail
