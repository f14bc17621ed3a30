#pragma once
// Exact length of an MPEG layer III stream by walking its frame headers (private to the decoder).
//
// Counts the audio frames from `firstFramePosition` (where the demuxer found the first audio
// frame) to the end of the file and removes the encoder delay and padding that the stream's
// LAME/Info tag states, the same way FFmpeg's demuxer and decoder remove them, so the result equals
// a full decode. Returns none whenever anything is unusual (junk between frames, a truncated last
// frame, changing stream parameters, free-format bit rates); the caller then falls back to a
// packet scan.
//
// It also tells where the last frames lie, so that a check that the stated end decodes can start
// from a byte offset near the end instead of finding its way there from the start of the file.
#include <cstdint>
#include <optional>
#include <vector>

namespace Audio::detail {

struct Mp3Length {
    std::int64_t frames = 0;    // samples per channel a full decode gives, delay and padding removed
    int samplesPerFrame = 0;    // of each audio frame
    std::int64_t startSkip = 0; // decoded samples dropped before frame 0 of the stream
    // An audio frame about half a second before the end: its number (0: the first audio frame)
    // and where it starts in the file.
    std::int64_t tailFrame = 0;
    std::int64_t tailOffset = 0;
    // A few frames before it (enough for the bit reservoir and the overlap), it and every frame
    // after it: the number of the first, then where each starts and, last, where the last ends.
    std::int64_t primingFrame = 0;
    std::vector<std::int64_t> frameBounds;
};

std::optional<Mp3Length> scanMp3Length(int fd, std::int64_t firstFramePosition, std::int64_t startSkipSamples);

} // namespace Audio::detail
