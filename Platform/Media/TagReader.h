#pragma once
// Reads what the library needs from an audio file through FFmpeg: its tags, whether it carries an
// embedded picture, and whether its audio decodes at all. The file is opened exactly as the audio
// file reader opens it (same file checks, same formats refused, same bounds, first frame decoded),
// so a file is listed exactly when it can be played. Internal to the media layer.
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
    // When not audio: the content is the cause (not audio, damaged, a refused list), so asking
    // again gives the same answer. False for passing causes (permission denied, an I/O error).
    bool failureFromContent = false;
    TagInfo tags;
};

// Opens the file, reads its tags and decodes its first audio frame. Thread-safe.
ProbeResult probeAudioFile(const std::string& path);

// The bytes of the picture embedded in the file (its attached-picture stream), or none.
std::optional<std::vector<std::uint8_t>> readEmbeddedPicture(const std::string& path);

} // namespace Media
