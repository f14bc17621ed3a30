#pragma once
// Helpers of the engine and node tests: synthesised fixture files and offline rendering.
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/MixerNode.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace EngineTests {

using Channels = std::vector<std::vector<float>>;

inline std::string temporaryPath(const std::string& name) { return TestSupport::temporaryRoot() + "/" + name; }

// Writes float WAV `name` (exact samples) and opens it for reading.
inline std::shared_ptr<Audio::AudioFile> makeFile(const std::string& name, const Channels& channels, double rate = 44100)
{
    const auto url = Foundation::URL::fileURL(temporaryPath(name));
    {
        Audio::AudioSettings settings;
        settings.sampleRate = rate;
        settings.channelCount = static_cast<int>(channels.size());
        settings.sampleFormat = Audio::SampleFormat::Float32;
        auto writer = Audio::AudioFile::createForWriting(url, settings);
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back(c.data());
        writer->writeFrames(pointers.data(), static_cast<Audio::FrameCount>(channels[0].size()));
        writer->close();
    }
    return Audio::AudioFile::openForReading(url);
}

inline std::vector<float> sine(double frequency, int frames, double amplitude = 0.5, double rate = 44100)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        v[static_cast<std::size_t>(n)] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * n / rate));
    return v;
}

// Distinct values, so every frame can be recognised: frame n of channel c holds (n + 1) / 65536 (+ c).
inline std::vector<float> ramp(int frames, int channel = 0)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        v[static_cast<std::size_t>(n)] = static_cast<float>(n + 1) / 65536.0f * (channel == 0 ? 1.0f : -1.0f);
    return v;
}

// Noise in -0.5...0.5 from a linear congruential generator: the same values on every run.
inline float nextNoise(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
}

// An engine switched to offline rendering (44.1 kHz stereo unless told otherwise).
inline std::unique_ptr<Audio::Engine> manualEngine(int channels = 2, double rate = 44100)
{
    auto engine = std::make_unique<Audio::Engine>();
    engine->enableManualRenderingMode(Audio::AudioFormat(rate, channels), 1 << 16);
    return engine;
}

inline Channels render(Audio::Engine& engine, int frames)
{
    const int channels = engine.manualRenderingFormat().channelCount();
    Audio::PCMBuffer buffer(engine.manualRenderingFormat(), frames);
    EXPECT_EQ(engine.renderOffline(frames, buffer), frames);
    Channels out;
    for (int c = 0; c < channels; ++c)
        out.emplace_back(buffer.channelData(c), buffer.channelData(c) + frames);
    return out;
}

// Renders in blocks of `block` frames (as a device would) and joins them.
inline Channels renderInBlocks(Audio::Engine& engine, int frames, int block)
{
    Channels all;
    for (int done = 0; done < frames; done += block) {
        auto part = render(engine, std::min(block, frames - done));
        if (all.empty())
            all.resize(part.size());
        for (std::size_t c = 0; c < part.size(); ++c)
            all[c].insert(all[c].end(), part[c].begin(), part[c].end());
    }
    return all;
}

inline double rms(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, v.size());
    double e = 0;
    for (std::size_t i = from; i < to; ++i)
        e += double(v[i]) * v[i];
    return to > from ? std::sqrt(e / double(to - from)) : 0.0;
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

inline std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t count)
{
    return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from),
                              v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), from + count)));
}

} // namespace EngineTests
