#pragma once
// Streaming writer of one audio file through FFmpeg (private to AudioFile): AAC-LC in MP4 for
// ".m4a"/".mp4", PCM in WAV, CAF or AIFF. The container header is written at construction, so the
// file exists from then on. Encoding runs on a thread of the writer's own, overlapping the caller's
// work (reading and processing the next chunk); the queue between them is bounded.
#include "AacHeadroomEncoder.h"
#include "AacStretchEncoder.h"
#include "AudioFormat.h"
#include "FFmpegIO.h"

#include "Platform/Foundation/Error.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace Audio::detail {

class FFmpegEncoder {
public:
    // Creates (or truncates) `path` and writes the container header. Throws Foundation::Error.
    FFmpegEncoder(std::string path, const AudioSettings& settings);
    // Finishes the file when finish() was not called (errors are logged).
    ~FFmpegEncoder();
    FFmpegEncoder(const FFmpegEncoder&) = delete;
    FFmpegEncoder& operator=(const FFmpegEncoder&) = delete;

    // Queues `frames` frames of `channels` (one pointer per channel). Throws when an earlier
    // chunk failed to encode or write.
    void write(const float* const* channels, std::int64_t frames);
    // Encodes what is queued, flushes the encoder and finalises the container. Idempotent.
    void finish();
    bool isFinished() const { return finished_; }

    std::int64_t framesWritten() const { return framesQueued_; }
    const AudioSettings& settings() const { return settings_; }

private:
    struct Chunk {
        std::vector<std::vector<float>> channels;
        std::int64_t frames = 0;
    };

    void setUp();
    void tearDown();
    void run();
    void encodeChunk(const Chunk& chunk);
    void sendFrame(AVFrame* frame);
    void drainPackets();
    void flushAndFinalise();
    void convertInto(AVFrame* frame, const Chunk& chunk, std::int64_t from, int count, int at);
    void writeAacPackets();
    bool isAac() const { return aac_ || stretches_; }
    void writePacket(AVPacket* packet);
    [[noreturn]] void fail(int code, const std::string& reason) const;
    // Keeps the worker's first failure (the lock held).
    void keepFailure(const std::exception& failure);

    std::string path_;
    AudioSettings settings_;
    FileDescriptor fd_;
    std::unique_ptr<DescriptorIO> io_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    std::unique_ptr<AacHeadroomEncoder> aac_;       // AAC files, one encoder
    std::unique_ptr<AacStretchEncoder> stretches_;  // AAC files, stretches in parallel
    AVFrame* staging_ = nullptr; // PCM: the frame being filled
    AVPacket* packet_ = nullptr;
    int stagingFill_ = 0;
    std::int64_t samplesSent_ = 0;
    bool headerWritten_ = false;
    bool beyondBoundReported_ = false;

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;
    std::int64_t queuedFrames_ = 0;
    bool ending_ = false;
    // The first failure of the worker, as it was thrown there (it already names the file and
    // the cause), handed to the caller unchanged.
    std::optional<Foundation::Error> error_;
    std::int64_t framesQueued_ = 0;
    bool finished_ = false;
};

} // namespace Audio::detail
