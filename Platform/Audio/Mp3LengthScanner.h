#pragma once
// Exact length of an MPEG layer III stream by walking its frame headers (private to the decoder).
//
// Counts the audio frames from `firstFramePosition` (where the demuxer found the first audio
// frame) to the end of the file and removes the encoder delay and padding that the stream's
// LAME/Info tag states, the same way FFmpeg's demuxer and decoder remove them, so the result equals
// a full decode. Returns none whenever anything is unusual (junk between frames, a truncated last
// frame, changing stream parameters, free-format bit rates); the caller then falls back to a
// packet scan.
#include <cstdint>
#include <optional>

namespace Audio::detail {

std::optional<std::int64_t> scanMp3Length(int fd, std::int64_t firstFramePosition, std::int64_t startSkipSamples);

} // namespace Audio::detail
