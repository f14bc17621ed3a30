#pragma once
// Sequential, seekable decoding of one audio stream to deinterleaved float (private to AudioFile).
//
// Frames are numbered as a full decode from the start numbers them: frame 0 is the first sample
// the decoder outputs once the encoder delay the container reports is trimmed. After a demuxer
// seek the number of the first decoded frame is derived from its timestamp relative to the
// timestamp of frame 0; where timestamps are missing the decoder rewinds and decodes forward.
#include "FFmpegIO.h"
#include "Mp3LengthScanner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace Audio::detail {

class FFmpegDecoder {
public:
    // Opens the audio stream of `fd` (owned) and decodes its first frame. `path` names the file
    // in error messages. Throws Foundation::Error (AudioFile error domain).
    FFmpegDecoder(FileDescriptor fd, std::string path);
    // Opens `path` for a decoder without ever blocking on it: anything but a regular file is
    // refused before it is read. Throws Foundation::Error (AudioFile::CannotOpen).
    static FileDescriptor openFile(const std::string& path);
    ~FFmpegDecoder();
    FFmpegDecoder(const FFmpegDecoder&) = delete;
    FFmpegDecoder& operator=(const FFmpegDecoder&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channelCount() const { return channels_; }
    // Where the channels stand, as a speaker mask in FFmpeg's (and WAVE's) bit order; 0 when the
    // file does not say.
    std::uint64_t channelMask() const { return channelMask_; }
    const std::string& path() const { return path_; }
    const FileDescriptor& descriptor() const { return fd_; }
    // The demuxer (for its tags and attached pictures) and the index of the decoded stream in it.
    const AVFormatContext* formatContext() const { return format_; }
    int streamIndex() const { return streamIndex_; }

    // Exact frame count from the packets' sample counts without decoding, read through a
    // separate demuxer (this decoder's position does not move); none where the codec does not
    // report exact per-packet counts. For an MP3 stream whose frame headers were walked, `mp3`
    // also tells where its last frames lie.
    struct ScannedLength {
        std::int64_t frames = 0;
        std::optional<Mp3Length> mp3;
    };
    std::optional<ScannedLength> scanLength() const;
    // Whether the last frames `scan` found decode up to its stated end: a decoder of its own is
    // fed the frames from a few before the one half a second before the end, read straight from
    // the file, and every frame from that one to the end must give samples. Frames are numbered
    // by their place in the stream, not by the demuxer's timestamps.
    bool decodesMp3Tail(const Mp3Length& scan) const;
    // Exact frame count by decoding everything from the current position on (moves to the end).
    std::int64_t countRemainingFrames();

    // The number of the frame the next read returns.
    std::int64_t position() const;
    // True once the decoder has output its last frame and nothing is pending.
    bool isFinished() const { return finished_ && pendingOffset_ >= pendingCount_; }
    // Positions the decoder so that the next read returns frame `target` (>= 0).
    void seek(std::int64_t target);
    // Decodes up to `frames` frames into `channels` (channelCount() pointers) at `offset`.
    // Returns fewer only at the end of the stream.
    std::int64_t read(float* const* channels, std::int64_t offset, std::int64_t frames);

private:
    void openContexts();
    void closeContexts();
    void rewind();
    bool decodeNextFrame();
    bool receiveFrame();
    void storeFrame(std::int64_t index);
    void discardUntil(std::int64_t target);
    std::int64_t frameIndexFromTimestamp(std::int64_t pts) const;
    [[noreturn]] void fail(int code, const std::string& reason) const;
    [[noreturn]] void failOpening(int code, const std::string& reason) const;

    FileDescriptor fd_;
    std::string path_;
    std::unique_ptr<DescriptorIO> io_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int streamIndex_ = -1;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::uint64_t channelMask_ = 0;
    bool lossless_ = false;

    // Decoded frames not yet returned: pending_[c][pendingOffset_ ... pendingCount_).
    std::vector<std::vector<float>> pending_;
    std::int64_t pendingCount_ = 0;
    std::int64_t pendingOffset_ = 0;
    std::int64_t pendingStart_ = 0;   // frame number of pending_[c][0]
    std::int64_t nextIndex_ = 0;      // frame number of the next decoded frame
    bool syncFromTimestamp_ = false;  // the next decoded frame's number comes from its timestamp
    bool flushing_ = false;           // end of packets reached, draining the decoder
    bool finished_ = false;           // decoder drained
    std::optional<std::int64_t> originPts_; // timestamp of frame 0 (stream time base)
    int consecutiveErrors_ = 0;
};

} // namespace Audio::detail
