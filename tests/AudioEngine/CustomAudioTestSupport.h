#pragma once
// Shared by the tests of the audio core: generated tone files, a fixture that gives every test a
// clean audio session, null output and captured console lines, and helpers to play on the
// virtual clock and to deliver route changes.
#include "TestSupport.h"
#include "TestAudio.h"
#include "ToneFile.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/URL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace CustomAudioTest {

// A sine tone written once per test program under the temporary data root (16-bit WAV, amplitude
// 0.5, the same on every channel).
inline Foundation::URL toneFile(const std::string& name, double sampleRate, double seconds, int channels = 2,
                                double frequency = 440.0)
{
    return TestSupport::toneFile("tones", name, sampleRate, seconds, channels, frequency);
}

// Moves the virtual clock; the null output renders every running engine every 10 ms on the way.
inline void play(double seconds) { Foundation::MainLoop::instance().advance(seconds); }

// Every test starts with the speaker route, working engines and session, a silent output, and
// its console lines captured.
class AudioCoreTest : public testing::Test {
protected:
    void SetUp() override { resetAudio(); }
    void TearDown() override
    {
        resetAudio();
        Foundation::MainLoop::instance().runUntilIdle();
    }

    static void resetAudio() { TestSupport::resetTestAudio(); }

    // Changes the route on the session's thread, waits for the notification and runs what it
    // handed to the main queue.
    static void changeRoute(const std::vector<Audio::PortDescription>& outputs, Audio::RouteChangeReason reason)
    {
        auto& session = Audio::AudioSession::sharedInstance();
        session.simulateRouteChange(outputs, reason);
        session.waitForDeliveriesForTesting();
        Foundation::MainLoop::instance().runUntilIdle();
    }

    static Audio::PortDescription port(Audio::PortType type, const std::string& name = "Port")
    {
        return Audio::PortDescription{type, name};
    }

    // Index of the first console line equal to `line` at or after `from`; -1 when none.
    long indexOf(const std::string& line, long from = 0) const
    {
        const auto lines = log.lines();
        for (auto i = static_cast<std::size_t>(std::max(0L, from)); i < lines.size(); ++i) {
            if (lines[i] == line)
                return static_cast<long>(i);
        }
        return -1;
    }
    long indexOfPrefix(const std::string& prefix, long from = 0) const
    {
        const auto lines = log.lines();
        for (auto i = static_cast<std::size_t>(std::max(0L, from)); i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) == 0)
                return static_cast<long>(i);
        }
        return -1;
    }

    TestSupport::LogCapture log;
};

} // namespace CustomAudioTest
