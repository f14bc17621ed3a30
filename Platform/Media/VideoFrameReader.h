#pragma once
// Decodes the video track of a local file frame after frame and converts the frame shown at a
// given time to an image (libswscale). Seeks back (or far ahead) through the demuxer and decodes
// forward from the key frame. One thread at a time. Internal to the media layer.
#include <QImage>

#include <memory>
#include <string>

namespace Media::detail {

class VideoFrameReader {
public:
    // None when the file cannot be opened or has no decodable video track.
    static std::unique_ptr<VideoFrameReader> open(const std::string& path);
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    // The frame on screen at `seconds`: the last frame that starts at or before it (the first
    // frame before the first one starts, the last one after the end). `changed` tells whether it
    // differs from the frame the previous call returned. Null when nothing decodes.
    const QImage* frameAt(double seconds, bool* changed = nullptr);

private:
    struct Impl;
    explicit VideoFrameReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace Media::detail
