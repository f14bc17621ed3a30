/*
 * Builds one song's player and its effect units, opens and schedules files, tracks the play
 * position in file frames and places the 3D source. The constructor runs setupNodes once and then
 * places the source from the defaults store. loadFile, seek and updateUI share seekFrame,
 * currentPosition, currentTime and stoppedAtEnd, so whichever of them runs last decides where the
 * next position is counted from. detachUnits takes the units off the engine when the node is
 * retired.
 */
#include "AudioEngine/CustomAudioNode.h"

#include "AudioEngine/CustomAudioLogText.h"
#include "AudioEngine/RSAudioEngine.h"

#include "Platform/Audio/MixerNode.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The stored start position: [x, y, z, ...] of integers; anything else is the origin.
struct StartPosition {
    std::int64_t x = 0, y = 0, z = 0;
};

// The array needs at least three entries and every entry must be an integer, including any past
// the third, so [1, 2, 3, "a"] gives the origin just like [1, 2].
StartPosition storedStartPosition()
{
    const auto array = Foundation::UserDefaults::standard().arrayForKey(CustomAudioNode::environmentParamsKey);
    if (!array || array->size() < 3)
        return {};
    const bool allIntegers =
        std::all_of(array->begin(), array->end(), [](const auto& value) { return value.asInteger() != nullptr; });
    if (!allIntegers)
        return {};
    return {*(*array)[0].asInteger(), *(*array)[1].asInteger(), *(*array)[2].asInteger()};
}

} // namespace

CustomAudioNode::CustomAudioNode(const std::shared_ptr<CustomAudioEngine>& engine, std::optional<Foundation::URL> url)
{
    // The player must exist before setupNodes, which sets its rendering algorithm and attaches it.
    audioPlayerNode = std::make_shared<Audio::PlayerNode>();
    if (engine)
        audioEngine = engine->audioEngine;
    setupNodes();
    const StartPosition start = storedStartPosition();
    setSoundSourcePosition(start.x, start.y, start.z);
    if (url)
        audioFileURL = std::move(url);
}

void CustomAudioNode::setupNodes()
{
    audioEchoNode = std::make_shared<Audio::DelayUnit>();
    audioEchoNode->setDelayTime(1.44);
    audioEchoNode->setFeedback(-8.32f);
    audioEchoNode->setLowPassCutoff(5633.91f);
    audioEchoNode->setWetDryMix(0);
    audioEchoNode->setBypass(true);

    const int bassBands = static_cast<int>(frequenciesForLowPass.size());
    // With 13 bass frequencies and 8 others this gives 21 bands: bands 0 to 12 take the bass
    // frequencies, and band 13 onward takes the other list, so band 13 gets 60 Hz.
    highPassNode = std::make_shared<Audio::EqualizerUnit>(static_cast<int>(frequencies.size()) + bassBands);
    highPassNode->setGlobalGain(1);
    for (int i = 0; i < highPassNode->numberOfBands(); ++i) {
        Audio::EQBand& band = highPassNode->band(i);
        if (i < bassBands) {
            Foundation::log("Put Bass Value");
            band.setFrequency(static_cast<float>(frequenciesForLowPass[static_cast<std::size_t>(i)]));
        } else {
            Foundation::log("Put Trance Value");
            band.setFrequency(static_cast<float>(frequencies[static_cast<std::size_t>(i - bassBands)]));
        }
        band.setGain(0);
        band.setBypass(false);
        band.setFilterType(Audio::EQFilterType::Parametric);
    }

    // The bass bank has one low-shelf band per bass frequency, all at 0 dB until the play queue
    // writes the saved gains.
    lowPassNode = std::make_shared<Audio::EqualizerUnit>(bassBands);
    lowPassNode->setGlobalGain(1);
    for (int i = 0; i < bassBands; ++i) {
        Audio::EQBand& band = lowPassNode->band(i);
        band.setFrequency(static_cast<float>(frequenciesForLowPass[static_cast<std::size_t>(i)]));
        band.setGain(0);
        band.setBypass(false);
        band.setFilterType(Audio::EQFilterType::LowShelf);
    }

    reverbNode = std::make_shared<Audio::ReverbUnit>();
    reverbNode->setWetDryMix(0);
    reverbNode->loadFactoryPreset(Audio::ReverbPreset::SmallRoom);

    environmentNode = std::make_shared<Audio::EnvironmentNode>();
    environmentNode->setListenerPosition({0, 0, 0});

    audioPlayerNode->setRenderingAlgorithm(Audio::RenderingAlgorithm::HeadRelated);

    // Without an engine the units exist but are neither attached nor connected, so nothing is
    // heard.
    if (!audioEngine)
        return;
    audioEngine->attach(reverbNode);
    audioEngine->attach(lowPassNode);
    audioEngine->attach(audioEchoNode);
    audioEngine->attach(highPassNode);
    audioEngine->attach(environmentNode);
    audioEngine->attach(audioPlayerNode);

    audioEngine->connect(reverbNode, highPassNode);
    audioEngine->connect(lowPassNode, reverbNode);
    audioEngine->connect(audioEchoNode, lowPassNode);
    audioEngine->connect(highPassNode, audioEngine->mainMixerNode());
    audioEngine->connect(environmentNode, audioEchoNode);
    // Only this connection fixes a format, so the environment stage always receives mono 44.1 kHz
    // whatever the file's own format.
    audioEngine->connect(audioPlayerNode, environmentNode, Audio::AudioFormat::standard(44100, 1));
}

void CustomAudioNode::loadFile(const Foundation::URL& url)
{
    // The player is stopped before the open is attempted, so it stays stopped even when the open
    // throws and the old file is kept.
    audioPlayerNode->stop();
    stoppedAtEnd = false; // also when the file cannot be opened: the old one is not started over
    std::shared_ptr<Audio::AudioFile> file;
    try {
        file = Audio::AudioFile::openForReading(url);
    } catch (const Foundation::Error&) {
        throw RSAudioEngineManagerException(RSAudioEngineManagerError::invalidAssetFile);
    }
    // Nothing is assigned until the open succeeds, which is why a failed open leaves every field
    // as it was.
    audioFile = file;
    readAudioLength();
    currentTime = 0;
    seekFrame = 0;
    currentPosition = 0; // a seek after a load is measured from the start of the new file
    audioFileURL = url;
    try {
        audioPlayerNode->scheduleFile(audioFile);
    } catch (const Foundation::Error&) {
        throw RSAudioEngineManagerException(RSAudioEngineManagerError::invalidAssetFile);
    }
}

void CustomAudioNode::readAudioLength()
{
    if (!audioFile)
        return;
    audioLengthSamples = audioFile->length();
    const Audio::AudioFormat& format = audioFile->processingFormat();
    audioFormat = format.isValid() ? std::optional(format) : std::nullopt;
    // An invalid processing format falls back to 44100 Hz; for example, 441000 frames then log as
    // 10.0 seconds.
    audioSampleRate = audioFormat ? static_cast<float>(audioFormat->sampleRate()) : 44100.0f;
    audioLengthSeconds = static_cast<float>(audioLengthSamples) / audioSampleRate;
    Foundation::log("AudioLengthSeconds: " + CustomAudioLogText::number(audioLengthSeconds));
}

void CustomAudioNode::updateUI()
{
    // Frames the player has played since the segment started, in the file's frames (the player
    // counts at the engine's rate).
    std::int64_t played = 0;
    if (const auto renderTime = audioPlayerNode->lastRenderTime()) {
        if (const auto playerTime = audioPlayerNode->playerTime(*renderTime)) {
            // The player counts at the engine's rate. For example, 96000 frames at 48000 Hz become
            // 88200 frames for a 44100 Hz file.
            played = playerTime->sampleTime;
            if (audioSampleRate > 0 && playerTime->sampleRate > 0)
                played = std::llround(static_cast<double>(played) * audioSampleRate / playerTime->sampleRate);
        }
    }
    // The unclamped position is kept for the end test, so a file of zero frames is treated as
    // ended on every call.
    const std::int64_t position = std::max<std::int64_t>(0, seekFrame + played);
    currentPosition = std::min(audioLengthSamples, position);
    currentTime = audioSampleRate > 0 ? static_cast<float>(currentPosition) / audioSampleRate : 0.0f;
    if (position >= audioLengthSamples) {
        audioPlayerNode->stop();
        currentTime = 0;
        stoppedAtEnd = true;
    }
}

void CustomAudioNode::seek(float time) { seek(time, true); }

void CustomAudioNode::seek(float time, bool play)
{
    if (audioLengthSamples > std::numeric_limits<std::int32_t>::max() || !audioFile || std::isnan(time))
        return;
    Foundation::log("Seek Time:" + CustomAudioLogText::number(time - currentTime));

    // In single precision, truncated toward zero, kept within what a frame count can hold.
    const float offset = (time - currentTime) * audioSampleRate;
    // The clamp keeps the conversion to int64 within range, whose maximum is about 9.2e18.
    constexpr float limit = 4.0e18f;
    const auto offsetFrames = static_cast<std::int64_t>(std::clamp(offset, -limit, limit));
    // The result is held between frame 0 and the file's length, so seeking past either end lands
    // exactly on it.
    const std::int64_t frame = std::clamp<std::int64_t>(currentPosition + offsetFrames, 0, audioLengthSamples);
    seekFrame = frame;
    currentPosition = frame;
    Foundation::log(std::to_string(seekFrame) + " " + std::to_string(currentPosition));

    audioPlayerNode->stop();
    stoppedAtEnd = currentPosition >= audioLengthSamples; // at the end nothing is scheduled
    if (currentPosition >= audioLengthSamples)
        return;
    // This recomputes currentTime from the new position before the rest of the file is scheduled.
    updateUI();
    Foundation::log("Positions: " + std::to_string(audioLengthSamples - seekFrame));
    try {
        // Only the frames from seekFrame to the end are queued, so a later updateUI adds the
        // played frames to seekFrame.
        audioPlayerNode->scheduleSegment(audioFile, seekFrame, audioLengthSamples - seekFrame);
    } catch (const Foundation::Error& error) {
        // The file was opened for reading, so this does not happen; nothing is queued to play.
        Foundation::logEscaped(error.localizedDescription());
        return;
    }
    if (play)
        audioPlayerNode->play();
}

void CustomAudioNode::setSoundSourcePosition(std::int64_t x, std::int64_t y, std::int64_t z)
{
    Foundation::log("Setting Sound Source Position To (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                    std::to_string(z) + ")");
    // Coordinates become floats, so very large integers lose precision.
    audioPlayerNode->setPosition({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
}

void CustomAudioNode::detachUnits()
{
    // The player is stopped even when there is no engine, so a retired node never keeps sounding.
    audioPlayerNode->stop();
    if (!audioEngine)
        return;
    const std::shared_ptr<Audio::Node> units[] = {audioPlayerNode, environmentNode, audioEchoNode,
                                                  lowPassNode,     reverbNode,      highPassNode};
    for (const auto& unit : units) {
        // Units that were never created are skipped.
        if (unit)
            audioEngine->detach(unit);
    }
}
