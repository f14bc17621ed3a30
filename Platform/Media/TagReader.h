#pragma once
// Reads what the library needs from an audio file through FFmpeg: its tags, whether it carries an
// embedded picture, and whether its audio decodes at all. Internal to the media layer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Media {

struct TagInfo {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> albumTitle;
    bool hasEmbeddedPicture = false;
};

struct ProbeResult {
    bool isAudio = false;
    std::string failureReason; // when not audio: why ("not an audio file", "no decodable audio", ...)
    TagInfo tags;
};

// Opens the file, reads its tags and decodes its first audio frame. Thread-safe.
ProbeResult probeAudioFile(const std::string& path);

// The bytes of the picture embedded in the file (its attached-picture stream), or none.
std::optional<std::vector<std::uint8_t>> readEmbeddedPicture(const std::string& path);

} // namespace Media
