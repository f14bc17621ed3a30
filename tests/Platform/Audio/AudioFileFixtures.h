/*
 * Builds test audio files under the test support's temporary root by running the ffmpeg and
 * ffprobe command-line tools through the shell, and measures the PCM buffers read back. Paths go
 * from fixtureDir through fixturePath into makeTone and the other shell commands, where quoted
 * turns each path into a single shell word. url turns a path into the file URL that AudioFile
 * opens. readAll, largestDifference, rms and peak then inspect the channel data of the buffers
 * read.
 */
#pragma once
// Audio fixtures made at test time with the ffmpeg command-line tool, and helpers to compare audio.
#include "Platform/Audio/AudioFile.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace AudioFileFixtures {

// Wraps the string in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and the shell sees one word.
inline std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// create_directories does nothing when the folder already exists, so every path lookup can call
// this.
inline std::string fixtureDir()
{
    const std::string dir = TestSupport::temporaryRoot() + "/audio-fixtures";
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string fixturePath(const std::string& name)
{
    return fixtureDir() + "/" + name;
}

inline int runCommand(const std::string& command)
{
    // Output and errors are discarded, and std::system's raw status is returned, so callers treat
    // 0 as success.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Writes `name` into the fixture folder: `frames` frames at `rate` Hz of a 1 kHz tone (left) and a
// 550 Hz tone (right; mono files have the left tone only), amplitude 0.5, encoded with
// `codecArgs`. Returns the path.
inline std::string makeTone(const std::string& name, const std::string& codecArgs, std::int64_t frames, int rate = 44100,
                            int channels = 2)
{
    const std::string path = fixturePath(name);
    // The sources run half a second longer than needed and atrim then cuts exactly `frames`
    // samples; for example, 4410 frames at 44100 Hz asks for 0.6 s.
    const double seconds = static_cast<double>(frames) / rate + 0.5;
    std::string command = "ffmpeg -hide_banner -nostdin -y -f lavfi -i 'sine=frequency=1000:sample_rate=" + std::to_string(rate) +
                          ":duration=" + std::to_string(seconds) + "'";
    // Volume and trim come after amerge, so both channels are cut at the same sample.
    if (channels == 2)
        command += " -f lavfi -i 'sine=frequency=550:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds) +
                   "' -filter_complex '[0:a][1:a]amerge=inputs=2,volume=4,atrim=end_sample=" + std::to_string(frames) + "'";
    else
        command += " -af 'volume=4,atrim=end_sample=" + std::to_string(frames) + "'";
    command += " " + codecArgs + " " + quoted(path);
    // A failed encode is recorded but the path is still returned, so the caller's own open fails
    // as well.
    EXPECT_EQ(runCommand(command), 0) << command;
    return path;
}

// Frames the ffmpeg tool decodes from `path` (its own count, for cross-checks).
inline std::int64_t framesDecodedByTool(const std::string& path, int channels)
{
    // Decodes to 32-bit little-endian floats on stdout and lets wc count the bytes; for example,
    // 1411200 bytes in stereo is 1411200 / 8 = 176400 frames.
    const std::string command = "ffmpeg -hide_banner -nostdin -v error -i " + quoted(path) + " -f f32le -ac " +
                                std::to_string(channels) + " - 2>/dev/null | wc -c";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Returns -1 when the pipe cannot be started or no number is read.
    if (!pipe) return -1;
    long long bytes = -1;
    if (std::fscanf(pipe, "%lld", &bytes) != 1) bytes = -1;
    ::pclose(pipe);
    return bytes < 0 ? -1 : bytes / (4 * channels);
}

// A stream property as ffprobe reports it ("codec_name", "profile", "sample_rate", ...).
inline std::string probeStream(const std::string& path, const std::string& entry)
{
    const std::string command = "ffprobe -v error -select_streams a:0 -show_entries stream=" + entry +
                                " -of default=noprint_wrappers=1:nokey=1 " + quoted(path);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "";
    // Keeps only the first output line, at most 255 characters; the result is empty when popen
    // fails or nothing is printed.
    char line[256] = {0};
    std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

inline Foundation::URL url(const std::string& path)
{
    return Foundation::URL::fileURL(path);
}

// Reads the whole file from frame 0 into one buffer.
inline Audio::PCMBuffer readAll(Audio::AudioFile& file)
{
    // The buffer holds at least one frame, so an empty file still gets a buffer with capacity.
    Audio::PCMBuffer buffer(file.processingFormat(), std::max<Audio::FrameCount>(file.length(), 1));
    // Rewinds first, because earlier reads may have moved the position.
    file.setFramePosition(0);
    file.read(buffer);
    return buffer;
}

// Gives the largest absolute per-sample difference over `frames` frames of each channel, starting
// at aStart in a and bStart in b; the channel count comes from a.
inline double largestDifference(const Audio::PCMBuffer& a, Audio::FrameCount aStart, const Audio::PCMBuffer& b,
                                Audio::FrameCount bStart, Audio::FrameCount frames)
{
    double worst = 0;
    for (int c = 0; c < a.channelCount(); ++c)
        for (Audio::FrameCount i = 0; i < frames; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(a.channelData(c)[aStart + i]) - b.channelData(c)[bStart + i]));
    return worst;
}

inline double rms(const Audio::PCMBuffer& buffer, int channel, Audio::FrameCount from, Audio::FrameCount to)
{
    double sum = 0;
    for (Audio::FrameCount i = from; i < to; ++i) sum += static_cast<double>(buffer.channelData(channel)[i]) * buffer.channelData(channel)[i];
    // For an empty range (from equal to to) this is 0/0, which is NaN.
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline float peak(const Audio::PCMBuffer& buffer, int channel)
{
    float p = 0;
    // Scans the first frameLength frames; an empty buffer gives 0.
    for (Audio::FrameCount i = 0; i < buffer.frameLength(); ++i) p = std::max(p, std::fabs(buffer.channelData(channel)[i]));
    return p;
}

} // namespace AudioFileFixtures
