#pragma once
// Generated sine tones for tests that play sound (header only: the test program links
// platform_audio). A tone is written once per test program and reused after that.
#include "TestSupport.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/URL.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

namespace TestSupport {

// The file `name` in `folder` under the temporary data root: a WAV sine tone of `frequency` Hz at
// `amplitude`, the same on every channel, in `format` (16-bit by default).
inline Foundation::URL toneFile(const std::string& folder, const std::string& name, double sampleRate,
                                double seconds, int channels, double frequency, double amplitude = 0.5,
                                Audio::SampleFormat format = Audio::SampleFormat::Int16)
{
    const auto directory = std::filesystem::path(TestSupport::temporaryRoot()) / folder;
    std::filesystem::create_directories(directory);
    const std::string path = (directory / name).string();
    const auto url = Foundation::URL::fileURL(path);
    if (std::filesystem::exists(path)) return url;
    Audio::AudioSettings settings;
    settings.sampleRate = sampleRate;
    settings.channelCount = channels;
    settings.sampleFormat = format;
    auto file = Audio::AudioFile::createForWriting(url, settings);
    const auto total = static_cast<Audio::FrameCount>(std::llround(sampleRate * seconds));
    constexpr Audio::FrameCount chunk = 8192;
    Audio::PCMBuffer buffer(Audio::AudioFormat(sampleRate, channels), chunk);
    for (Audio::FrameCount start = 0; start < total; start += chunk) {
        const Audio::FrameCount frames = std::min(chunk, total - start);
        for (Audio::FrameCount i = 0; i < frames; ++i) {
            const double t = static_cast<double>(start + i) / sampleRate;
            const auto sample = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * t));
            for (int c = 0; c < channels; ++c) buffer.channelData(c)[i] = sample;
        }
        buffer.setFrameLength(frames);
        file->write(buffer);
    }
    file->close();
    return url;
}

} // namespace TestSupport
