/*
 * Moves scheduled file segments through a fixed pool of chunks so the render thread can read them
 * without locking. schedule() and flush() edit pending_ and completions_ under mutex_. pumpOnce()
 * takes the front segment, decodes one chunk at a time into a chunk from free_ and pushes its
 * index on filled_. consume() copies from those chunks and pushes spent ones on returned_, and
 * reclaimChunks() puts them back in free_ and posts completions. Each segment and chunk carries a
 * generation, so a flush makes all older ones skip unread. pumpOnce runs on the feed's thread when
 * threaded_, else inline from read().
 */
#include "PlayerFeed.h"

#include "ChannelLayouts.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"
#include "Platform/Foundation/MainLoop.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace Audio {

// ---- SegmentDecoder -----------------------------------------------------------------------------

// Reads frames [start, start + count) of a file and converts them to mono (mono files) or stereo
// (all others) at the output rate. Used on the decoding side only.
class SegmentDecoder {
public:
    // Without a converter, samples go straight from the reader into the output. For example, a 48
    // kHz stereo file read at a 48 kHz output rate uses no converter, while a 44.1 kHz file or a
    // six-channel file needs one.
    SegmentDecoder(std::shared_ptr<AudioFile> reader, FramePosition start, FrameCount count, double outputRate)
        : reader_(std::move(reader)), remaining_(count)
    {
        const AudioFormat format = reader_->processingFormat();
        // A reported channel count of 0 or less is treated as mono.
        inputChannels_ = std::max(1, format.channelCount());
        outputChannels_ = inputChannels_ == 1 ? 1 : 2;
        // A sample rate of 0 or less is taken to equal the output rate, so it alone never causes
        // resampling.
        inputRate_ = format.sampleRate() > 0 ? format.sampleRate() : outputRate;
        outputRate_ = outputRate;
        reader_->setFramePosition(start);
        const bool direct = inputRate_ == outputRate_ && inputChannels_ <= 2;
        if (!direct)
            setUpConverter();
    }

    ~SegmentDecoder()
    {
        if (swr_)
            swr_free(&swr_);
    }

    int channels() const { return outputChannels_; }
    bool finished() const { return finished_; }

    // Up to `capacity` frames into out[0..channels()). Throws Foundation::Error on a decode failure.
    int decode(float* const* out, int capacity)
    {
        // Once finished, every later call returns 0 without touching the reader.
        if (finished_)
            return 0;
        if (!swr_) {
            // Reads at most the frames still owed. A short read of 0 (the file ended early) also
            // ends the segment.
            const auto n = remaining_ > 0 ? reader_->readFrames(out, std::min<FrameCount>(capacity, remaining_)) : 0;
            remaining_ -= n;
            if (n == 0 || remaining_ <= 0)
                finished_ = true;
            return static_cast<int>(n);
        }
        // Converter: feed a little less input than the output room takes, then flush at the end.
        int produced = 0;
        if (!inputDone_) {
            // Example: capacity 1024, input 44100, output 48000 gives 1024 * 44100 / 48000 = 940,
            // minus 8 is 932 frames, then capped by remaining_ and raised to at least 1.
            const auto want = std::max<FrameCount>(
                1, std::min<FrameCount>(remaining_, static_cast<FrameCount>(capacity * inputRate_ / outputRate_) - 8));
            // Also capped at scratchFrames_, the size of each scratch channel.
            const auto n = reader_->readFrames(inputPointers_.data(), std::min<FrameCount>(want, scratchFrames_));
            remaining_ -= n;
            if (n == 0 || remaining_ <= 0)
                inputDone_ = true;
            // A negative swr_convert result is reported as 0 frames at the return below.
            produced = swr_convert(swr_, reinterpret_cast<uint8_t**>(const_cast<float**>(out)), capacity,
                                   const_cast<const uint8_t**>(reinterpret_cast<uint8_t**>(inputPointers_.data())),
                                   static_cast<int>(n));
        } else {
            // With no input, the converter only drains what it still buffers. A result of 0 or
            // less means it is empty and the segment is done.
            produced = swr_convert(swr_, reinterpret_cast<uint8_t**>(const_cast<float**>(out)), capacity, nullptr, 0);
            if (produced <= 0)
                finished_ = true;
        }
        return std::max(0, produced);
    }

private:
    void setUpConverter()
    {
        AVChannelLayout inLayout, outLayout;
        // The file's channels where the file says they stand, else by the layout their count is
        // taken to have (a third channel is a centre, heard on both sides).
        const std::uint64_t mask = reader_->channelMask();
        // The file's channel mask is used only when its bit count matches the channel count.
        // Otherwise a standard layout for that count stands in.
        if (mask != 0 && std::popcount(mask) == inputChannels_)
            av_channel_layout_from_mask(&inLayout, mask);
        else
            detail::setStandardChannelLayout(inLayout, inputChannels_);
        detail::setStandardChannelLayout(outLayout, outputChannels_);
        // Planar float on both sides, with each rate rounded to whole hertz.
        const int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_FLTP, static_cast<int>(std::lround(outputRate_)),
                                           &inLayout, AV_SAMPLE_FMT_FLTP, static_cast<int>(std::lround(inputRate_)), 0,
                                           nullptr);
        // Both layouts are released on every path, before the result is checked.
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || !swr_ || swr_init(swr_) < 0) {
            // Freed here so the destructor does not see a half-made context.
            if (swr_)
                swr_free(&swr_);
            throw Foundation::Error(AudioFile::errorDomain, AudioFile::DecodeFailed,
                                    "The audio of " + reader_->url().lastPathComponent() + " cannot be converted.");
        }
        // One chunk's worth of input at the input rate plus 64 frames of margin. For example, 1024
        // * 96000 / 48000 = 2048, plus 64 gives 2112.
        scratchFrames_ = static_cast<FrameCount>(PlayerFeed::kChunkFrames * inputRate_ / outputRate_) + 64;
        scratch_.assign(static_cast<std::size_t>(inputChannels_), std::vector<float>(static_cast<std::size_t>(scratchFrames_)));
        // scratch_ is not resized after this, so these pointers stay valid for the decoder's
        // lifetime.
        for (auto& channel : scratch_)
            inputPointers_.push_back(channel.data());
    }

    std::shared_ptr<AudioFile> reader_;
    FrameCount remaining_;
    int inputChannels_ = 1, outputChannels_ = 1;
    double inputRate_ = 44100, outputRate_ = 44100;
    SwrContext* swr_ = nullptr;
    std::vector<std::vector<float>> scratch_;
    std::vector<float*> inputPointers_;
    FrameCount scratchFrames_ = 0;
    bool inputDone_ = false;
    bool finished_ = false;
};

// ---- PlayerFeed ---------------------------------------------------------------------------------

PlayerFeed::PlayerFeed() : chunks_(kChunkCount)
{
    // free_ is used as a stack from its back. Pushing indices in reverse makes chunk 0 the first
    // one taken.
    free_.reserve(kChunkCount);
    for (int i = kChunkCount - 1; i >= 0; --i)
        free_.push_back(static_cast<std::uint32_t>(i));
}

// Joins the reader thread before any member it uses is destroyed.
PlayerFeed::~PlayerFeed() { stopThread(); }

void PlayerFeed::schedule(std::shared_ptr<AudioFile> reader, FramePosition start, FrameCount count,
                          std::function<void()> completion)
{
    {
        std::lock_guard lock(mutex_);
        Segment segment;
        segment.id = nextSegmentId_++;
        // Stamped with the current generation, so a later flush makes the segment stale.
        segment.generation = generation_.load();
        segment.reader = std::move(reader);
        segment.start = start;
        segment.count = count;
        if (completion)
            completions_.emplace_back(segment.id, std::move(completion));
        pending_.push_back(std::move(segment));
        // outstanding_ falls when decoding ends (releaseActive) or when flush drops the segment
        // while still pending.
        outstanding_.fetch_add(1);
        // flush rewrites the whole word under the same mutex, so this increment always lands on
        // the current generation's count.
        unplayed_.fetch_add(1, std::memory_order_acq_rel); // the generation stands while mutex_ is held
    }
    wake_.notify_all();
}

void PlayerFeed::flush()
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        // The new generation is fetch_add's old value plus one.
        const std::uint32_t generation = generation_.fetch_add(1) + 1;
        // Resets the count to 0 under the new generation, so later segmentPlayed calls for older
        // generations change nothing. Example: from generation 3, the word becomes 4 << 32.
        unplayed_.store(std::uint64_t{generation} << 32, std::memory_order_release);
        // Only pending segments are dropped here. The active segment and decoded chunks are
        // dropped later by their generation checks.
        for (const auto& segment : pending_) {
            outstanding_.fetch_sub(1);
            if (auto completion = takeCompletion(segment.id))
                dropped.push_back(std::move(completion));
        }
        pending_.clear();
    }
    wake_.notify_all();
    // Posted after the lock is released; the main loop runs them later.
    for (auto& completion : dropped)
        Foundation::MainLoop::instance().schedule(0, std::move(completion));
}

void PlayerFeed::configure(const Render::Setup& setup)
{
    // Returns early when nothing changes, so an unchanged setup keeps the running thread and its
    // decoding state.
    if (setup.sampleRate == sampleRate_ && setup.threadedReading == threaded_ &&
        blocking_ == (setup.threadedReading && !setup.realTime))
        return;
    // The thread stops before sampleRate_, threaded_ and blocking_ change, because it reads them.
    stopThread();
    sampleRate_ = setup.sampleRate;
    threaded_ = setup.threadedReading;
    blocking_ = threaded_ && !setup.realTime;
    if (threaded_)
        startThread();
}

void PlayerFeed::startThread()
{
    {
        std::lock_guard lock(mutex_);
        // Reset under the lock so a quit_ left by a previous stopThread does not end the new
        // thread at once.
        quit_ = false;
    }
    thread_ = std::thread([this] { threadMain(); });
}

void PlayerFeed::stopThread()
{
    // A no-op without a thread, so the destructor and configure can always call it.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PlayerFeed::threadMain()
{
    for (;;) {
        if (pumpOnce())
            continue;
        std::unique_lock lock(mutex_);
        if (quit_)
            return;
        // A segment arrived between pumpOnce and taking the lock: retry at once instead of
        // waiting.
        if (!hasActive_ && !pending_.empty())
            continue;
        // With chunks held by the render thread, or a segment waiting for room, the thread polls.
        // Otherwise it sleeps until schedule or stopThread notifies.
        const bool chunksOut = free_.size() < static_cast<std::size_t>(kChunkCount);
        if (chunksOut || hasActive_)
            wake_.wait_for(lock, std::chrono::milliseconds(5)); // the render thread returns chunks without waking us
        else
            wake_.wait(lock, [this] { return quit_ || !pending_.empty(); });
    }
}

// Linear search. Because the entry is erased, each completion is handed out at most once; an empty
// function means none was left.
std::function<void()> PlayerFeed::takeCompletion(std::uint64_t segmentId)
{
    for (auto it = completions_.begin(); it != completions_.end(); ++it) {
        if (it->first == segmentId) {
            std::function<void()> completion = std::move(it->second);
            completions_.erase(it);
            return completion;
        }
    }
    return {};
}

void PlayerFeed::complete(std::uint64_t segmentId)
{
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        // Taken under the lock but posted outside it.
        completion = takeCompletion(segmentId);
    }
    if (completion)
        Foundation::MainLoop::instance().schedule(0, std::move(completion));
}

void PlayerFeed::reclaimChunks()
{
    std::uint32_t index;
    // Only the decoding side touches free_. A segment completes only when its end chunk comes
    // back, so completion follows the last frame being read.
    while (returned_.pop(index)) {
        Chunk& chunk = chunks_[index];
        if (chunk.segmentDone)
            complete(chunk.segmentId);
        free_.push_back(index);
    }
}

void PlayerFeed::releaseActive()
{
    // Does not complete the segment; it only drops the decoder and reader and ends the segment's
    // count in outstanding_.
    hasActive_ = false;
    decoder_.reset();
    active_.reader.reset();
    outstanding_.fetch_sub(1);
}

void PlayerFeed::finishActive()
{
    complete(active_.id);
    releaseActive();
}

bool PlayerFeed::pumpOnce()
{
    reclaimChunks();
    if (!hasActive_) {
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty())
                return false;
            active_ = std::move(pending_.front());
            pending_.pop_front();
        }
        hasActive_ = true;
        // A segment whose generation is no longer current completes without being decoded.
        if (active_.generation != generation_.load()) {
            finishActive();
            return true;
        }
        try {
            decoder_ = std::make_unique<SegmentDecoder>(active_.reader, active_.start, active_.count, sampleRate_);
        } catch (const Foundation::Error& e) {
            Foundation::logEscaped("Cannot play " + active_.reader->url().lastPathComponent() + ": " + e.localizedDescription());
            // Counted as played so hasUnplayed() can still fall to false.
            segmentPlayed(active_.generation); // nothing of it will be heard
            finishActive();
            return true;
        }
    }
    // Catches a flush that came while this segment was partly decoded.
    if (active_.generation != generation_.load()) {
        finishActive(); // stopped while being decoded
        return true;
    }
    // With no free chunk, returns false so threadMain waits for the render thread.
    if (free_.empty())
        return false;
    const std::uint32_t index = free_.back();
    free_.pop_back();
    Chunk& chunk = chunks_[index];
    float* out[2] = {chunk.data[0], chunk.data[1]};
    int frames = 0;
    bool end = false;
    try {
        frames = decoder_->decode(out, kChunkFrames);
        end = decoder_->finished();
    } catch (const Foundation::Error& e) {
        Foundation::logEscaped("Cannot play " + active_.reader->url().lastPathComponent() + ": " + e.localizedDescription());
        end = true;
    }
    // The decoder produced nothing yet is not finished (for example, a converter still buffering).
    // The chunk goes back to free_, and true makes the caller try again.
    if (frames == 0 && !end) {
        free_.push_back(index);
        return true;
    }
    // A chunk is queued even with 0 frames when it ends the segment, so the end still reaches the
    // render side.
    chunk.generation = active_.generation;
    chunk.segmentId = active_.id;
    chunk.frames = frames;
    chunk.channels = decoder_->channels();
    chunk.endOfSegment = end;
    chunk.segmentDone = false;
    filled_.push(index); // never full: it holds every chunk there is
    if (end)
        releaseActive(); // completes once the render thread hands the end chunk back
    return true;
}

void PlayerFeed::releaseChunk(std::uint32_t index)
{
    Chunk& chunk = chunks_[index];
    // reclaimChunks reads segmentDone to complete the segment once this index comes back.
    chunk.segmentDone = chunk.endOfSegment;
    // A chunk of the current generation is handed back only once it has been read to its end.
    if (chunk.endOfSegment)
        segmentPlayed(chunk.generation);
    returned_.push(index); // never full, as above
}

void PlayerFeed::segmentPlayed(std::uint32_t generation)
{
    std::uint64_t word = unplayed_.load(std::memory_order_acquire);
    // Lowers the count only while the high half still names this generation and the count is above
    // 0. A failed exchange reloads word and retries. Example: with word (5 << 32) | 2, generation
    // 5 gives (5 << 32) | 1, and generation 4 changes nothing.
    while ((word >> 32) == generation && (word & kCountMask) != 0) {
        if (unplayed_.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

void PlayerFeed::dropStale(std::uint32_t generation)
{
    // Releases only a partly read chunk of another generation; a current one is kept with its
    // offset.
    if (current_ >= 0 && chunks_[static_cast<std::size_t>(current_)].generation != generation) {
        releaseChunk(static_cast<std::uint32_t>(current_));
        current_ = -1;
        offset_ = 0;
    }
}

void PlayerFeed::discardStale(std::uint32_t generation)
{
    dropStale(generation);
    // Pops until it finds a current chunk, which becomes current_, or filled_ is empty.
    while (current_ < 0) {
        std::uint32_t index;
        if (!filled_.pop(index))
            break;
        if (chunks_[index].generation != generation) {
            releaseChunk(index);
            continue;
        }
        current_ = index; // still to be played: kept as the next block to read
        offset_ = 0;
    }
    // In inline mode no thread finishes stale segments or reclaims chunks, so it happens here.
    if (!threaded_) {
        if (hasActive_ && active_.generation != generation_.load())
            finishActive();
        reclaimChunks();
    }
}

int PlayerFeed::consume(Render::Block& out, int written, int frames, std::uint32_t generation)
{
    // Returns the new written count; it stops early when filled_ runs dry.
    while (written < frames) {
        if (current_ < 0) {
            std::uint32_t index;
            if (!filled_.pop(index))
                break;
            current_ = index;
            offset_ = 0;
        }
        Chunk& chunk = chunks_[static_cast<std::size_t>(current_)];
        // Stale chunks are released unread and skipped.
        if (chunk.generation != generation) {
            releaseChunk(static_cast<std::uint32_t>(current_));
            current_ = -1;
            continue;
        }
        // n is 0 for a zero-frame end chunk, which is then released below.
        const int n = std::min(chunk.frames - offset_, frames - written);
        if (n > 0) {
            Render::Block from;
            from.channels = chunk.channels;
            from.frames = n;
            for (int c = 0; c < chunk.channels; ++c)
                from.data[c] = chunk.data[c] + offset_;
            Render::Block to;
            to.channels = out.channels;
            to.frames = n;
            for (int c = 0; c < out.channels; ++c)
                to.data[c] = out.data[c] + written;
            // Overwrites rather than mixes, converting mono or stereo to the output's channel
            // count.
            Render::mixInto(from, to, n, 1.0f, false);
            offset_ += n;
            written += n;
        }
        if (offset_ >= chunk.frames) {
            releaseChunk(static_cast<std::uint32_t>(current_));
            current_ = -1;
            offset_ = 0;
        }
    }
    return written;
}

int PlayerFeed::read(Render::Block& out, int frames, std::uint32_t generation)
{
    // A stale partly read chunk from before a flush would otherwise be read first.
    dropStale(generation);
    int written = 0;
    for (;;) {
        written = consume(out, written, frames, generation);
        if (written >= frames)
            break;
        // In inline mode, each pass decodes one more chunk and retries until the request is met or
        // nothing is left.
        if (!threaded_) {
            // Decode just enough, here and now.
            if (outstanding_.load() > 0 && pumpOnce())
                continue;
            break;
        }
        if (!blocking_)
            break; // real time: an underrun is silence, never a wait
        // Not real-time, reading on the reader thread: wait for it unless it has nothing left.
        if (outstanding_.load() == 0 && filled_.empty())
            break;
        // A blocking read spins with yields rather than sleeping on the condition variable.
        std::this_thread::yield();
    }
    // Returned chunks are reclaimed now so the completions of segments just finished are posted.
    if (!threaded_)
        reclaimChunks(); // completions of what just finished
    return written;
}

} // namespace Audio
