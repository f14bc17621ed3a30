#pragma once
// Reads video files through FFmpeg over our own file descriptor (the audio layer's safe file
// access: a demuxer never opens another file or address by name). Internal to the photo layer.
// Thread-safe: every call opens its own file.
#include <QImage>

#include <optional>
#include <string>

namespace Photos::detail {

struct VideoProbe {
    bool isVideo = false;
    std::string failureReason; // when not a video
    int displayWidth = 0;      // after the display matrix
    int displayHeight = 0;
    int rotationDegrees = 0;   // clockwise turn the display matrix asks for: 0, 90, 180 or 270
    double duration = 0;       // seconds
    std::optional<double> creationTime; // seconds since 1970, from the container's creation_time
};

VideoProbe probeVideo(const std::string& path);

// The frame shown at `seconds` (the last frame at or before it; the first frame for a time
// before it), turned upright by the display matrix when `upright`. A null image with `error`
// set on failure.
QImage videoFrame(const std::string& path, double seconds, bool upright, std::string* error);

} // namespace Photos::detail
