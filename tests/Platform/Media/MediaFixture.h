#pragma once
// Builds small audio and video files and folders for the media tests with the ffmpeg command-line tool.
#include <optional>
#include <string>

namespace MediaFixture {

struct Tags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
};

// A sine tone of `seconds` at 44.1 kHz mono; the container follows the extension of `path`.
// `coverPath` (a JPEG) is embedded as the attached picture when given (MP3 only).
void writeTone(const std::string& path, double seconds, const Tags& tags, const std::string& coverPath = "",
               double frequency = 440);
// A 64 x 64 JPEG of one colour ("red", "blue", "0x00ff00", ...).
void writeCover(const std::string& path, const std::string& colour);
void writeText(const std::string& path, const std::string& contents);
// A test-pattern clip (ffmpeg's testsrc: colour bars, a moving gradient and a frame counter) of
// `seconds` at `width` x `height` and 25 frames per second, MPEG-4 video in an MP4 container;
// with a 440 Hz tone of the same length when `withSound`.
void writeClip(const std::string& path, double seconds, int width, int height, bool withSound = false);

} // namespace MediaFixture
