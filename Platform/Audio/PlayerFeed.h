#pragma once
// The decoding half of a player node: turns scheduled file segments into blocks of frames at the
// engine's rate, ahead of the render thread, and hands them over without locks.
//
// The decoding runs either on a reader thread of the feed's own (real-time rendering: the render
// thread never decodes, allocates or waits) or, when rendering is not real-time (manual rendering,
// the virtual main loop), on the render thread itself just before it needs the frames, which is
// deterministic. A flush (the player's stop) starts a new generation: everything scheduled or
// decoded before it is dropped.
//
// Used only by PlayerNode.
#include "AudioFile.h"

#include "Platform/Foundation/Error.h"
#include "LockFreeQueue.h"
#include "RenderTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Audio {

class SegmentDecoder;

class PlayerFeed {
public:
    static constexpr int kChunkFrames = 1024;
    static constexpr int kChunkCount = 48; // about 1.1 s at 44.1 kHz

    PlayerFeed();
    ~PlayerFeed();
    PlayerFeed(const PlayerFeed&) = delete;
    PlayerFeed& operator=(const PlayerFeed&) = delete;

    // ---- Control side (any thread) ----
    // Queues frames [start, start + count) of `reader` (a reader of the feed's own); `completion`
    // is posted to the main loop once they have been played or dropped.
    void schedule(std::shared_ptr<AudioFile> reader, FramePosition start, FrameCount count,
                  std::function<void()> completion);
    // Drops everything queued (their completions are posted) and starts a new generation.
    void flush();
    // How decoding runs from now on (only while the render thread does not use the feed).
    void configure(const Render::Setup& setup);
    // Whether anything scheduled since the last flush is still to be played: a segment counts
    // until the render thread has handed on its last frame (or it turned out unreadable).
    bool hasUnplayed() const { return (unplayed_.load(std::memory_order_acquire) & kCountMask) != 0; }

    // ---- Render thread ----
    std::uint32_t generation() const { return generation_.load(std::memory_order_acquire); }
    // Copies up to `frames` frames of generation `generation` into `out` from frame 0, converting
    // to its channel layout; returns how many were available (the rest of `out` is not touched).
    int read(Render::Block& out, int frames, std::uint32_t generation);
    // Drops the partly read block of an older generation.
    void dropStale(std::uint32_t generation);
    // While the player does not read (paused, stopped): lets go of what an older generation left,
    // so the completions of dropped segments still run.
    void discardStale(std::uint32_t generation);

private:
    struct Chunk {
        std::uint32_t generation = 0;
        std::uint64_t segmentId = 0;
        int frames = 0;
        int channels = 0;
        bool endOfSegment = false;
        bool segmentDone = false; // set by the render thread when it hands an end chunk back
        float data[2][kChunkFrames];
    };
    struct Segment {
        std::uint64_t id = 0;
        std::uint32_t generation = 0;
        std::shared_ptr<AudioFile> reader;
        FramePosition start = 0;
        FrameCount count = 0;
    };

    // Decoding side (the reader thread, or the render thread in inline mode).
    bool pumpOnce();        // decodes one chunk; false when there was nothing to do or no room
    void reclaimChunks();   // takes back the chunks the render thread is done with
    std::function<void()> takeCompletion(std::uint64_t segmentId); // with mutex_ held
    void complete(std::uint64_t segmentId);
    void releaseActive();   // lets go of the active segment: its decoder and reader
    void finishActive();    // completes and lets go of the active segment
    void threadMain();
    void startThread();
    void stopThread();
    void releaseChunk(std::uint32_t index);
    void segmentPlayed(std::uint32_t generation); // any thread
    int consume(Render::Block& out, int written, int frames, std::uint32_t generation);

    std::vector<Chunk> chunks_;
    LockFreeQueue<std::uint32_t, 64> filled_;  // decoder -> render
    LockFreeQueue<std::uint32_t, 64> returned_; // render -> decoder
    std::atomic<std::uint32_t> generation_{1};
    std::atomic<int> outstanding_{0};   // segments scheduled and not yet fully decoded
    // Segments of the current generation not yet played: the generation in the high 32 bits, the
    // count in the low ones, so that a segment of an older generation never counts against a newer
    // one. Raised and reset under mutex_; lowered by the render (or decoding) side.
    static constexpr std::uint64_t kCountMask = 0xffffffffu;
    std::atomic<std::uint64_t> unplayed_{std::uint64_t{1} << 32};

    // Control state.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Segment> pending_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> completions_;
    std::uint64_t nextSegmentId_ = 1;
    bool quit_ = false;

    // Decoding side.
    std::vector<std::uint32_t> free_;
    std::unique_ptr<SegmentDecoder> decoder_;
    Segment active_;
    bool hasActive_ = false;
    double sampleRate_ = 44100;
    bool threaded_ = false;
    bool blocking_ = false; // threaded but not real-time: read() waits for the reader
    std::thread thread_;

    // Render side.
    std::int64_t current_ = -1; // chunk being read
    int offset_ = 0;
};

} // namespace Audio
