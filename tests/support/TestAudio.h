#pragma once
// A clean audio state for tests that play sound (header only: the test program links
// platform_audio): deliveries of the session's thread finished, the session as at start, engines
// that start, and a silent output device.
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/OutputDevice.h"

#include <optional>

namespace TestSupport {

inline void resetTestAudio()
{
    Audio::AudioSession::sharedInstance().waitForDeliveriesForTesting();
    Audio::AudioSession::sharedInstance().resetForTesting();
    Audio::Engine::setStartFailureForTesting(std::nullopt);
    Audio::OutputDevice::shared().setKindForTesting("null");
}

} // namespace TestSupport
