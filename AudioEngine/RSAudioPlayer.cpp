#include "AudioEngine/RSAudioPlayer.h"

#include "Platform/Foundation/LogText.h"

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
    CustomAudioNode& node = *audioEngineManager->audioPlayerNode;
    if (node.stoppedAtEnd && node.audioFile) {
        // The node stopped itself at the end of the file and holds nothing to play: start the
        // file over. (Not through seek: right after the end currentTime reads 0 while
        // currentPosition is the file's length, so a seek to 0 would land at the end again.)
        node.stoppedAtEnd = false;
        node.seekFrame = 0;
        node.currentPosition = 0;
        node.audioPlayerNode->stop(); // the player's time starts again with the file
        try {
            node.audioPlayerNode->scheduleFile(node.audioFile);
        } catch (const Foundation::Error& error) {
            // The file was opened for reading, so this does not happen; nothing is queued to play.
            Foundation::logEscaped(error.localizedDescription());
            return;
        }
    }
    node.audioPlayerNode->play();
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
