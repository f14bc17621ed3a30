#include "AudioEngine/RSAudioPlayer.h"

#include <exception>

const std::shared_ptr<RSAudioPlayer>& RSAudioPlayer::shared()
{
    // Never destroyed at exit, like the play queue: its engine would leave process-wide objects
    // that may already have ended.
    static const auto* instance = new std::shared_ptr<RSAudioPlayer>(std::make_shared<RSAudioPlayer>());
    return *instance;
}

RSAudioPlayer::RSAudioPlayer() : audioEngineManager(std::make_shared<RSAudioEngineManager>()) {}

RSAudioPlayer::~RSAudioPlayer()
{
    if (surroundSoundTimer)
        surroundSoundTimer->invalidate();
}

void RSAudioPlayer::loadAudio(const Foundation::URL& url)
{
    audioAssetURL = url;
    if (!audioEngineManager)
        return;
    try {
        audioEngineManager->loadAudio(url);
    } catch (const std::exception&) {
        throw RSAudioEngineManagerException(RSAudioEngineManagerError::invalidAssetFile);
    }
}

void RSAudioPlayer::playAudio()
{
    if (!audioAssetURL || !audioEngineManager || !audioEngineManager->audioPlayerNode)
        return;
    audioEngineManager->audioPlayerNode->audioPlayerNode->play();
}

float RSAudioPlayer::currentPlaybackTime()
{
    if (!audioEngineManager || !audioEngineManager->audioEngineObj || !audioEngineManager->audioEngineObj->audioEngine ||
        !audioEngineManager->audioEngineObj->audioEngine->isRunning())
        return 0;
    const auto& node = audioEngineManager->audioPlayerNode;
    if (!node)
        return 0;
    node->updateUI();
    return node->currentTime;
}

void RSAudioPlayer::handleSurroundSoundTimer(Foundation::Timer&)
{
    if (surroundSoundStartingAngle == 1)
        surroundSoundStartingAngle -= 1;
    else
        surroundSoundStartingAngle += 1;
    applySurroundSoundPosition();
}

void RSAudioPlayer::applySurroundSoundPosition()
{
    const auto angle = static_cast<std::int64_t>(surroundSoundStartingAngle);
    if (audioEngineManager && audioEngineManager->audioPlayerNode)
        audioEngineManager->audioPlayerNode->setSoundSourcePosition(angle, angle, angle);
}
