#pragma once
// The player facade over one engine manager: load a URL, play, report the current time in
// seconds, and step the source position on an optional surround timer. Each player has its own
// manager, engine and node; screens reach the node as audioEngineManager->audioPlayerNode.
// Main thread. Lives in a std::shared_ptr (timers target it weakly).
#include "AudioEngine/RSAudioEngine.h"

#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"

#include <memory>
#include <optional>

class RSAudioPlayer {
public:
    // The process-wide player of the 3D speaker screen, created on first use and kept for the
    // process.
    static const std::shared_ptr<RSAudioPlayer>& shared();

    // A player with a new engine manager.
    RSAudioPlayer();
    ~RSAudioPlayer(); // invalidates the surround timer
    RSAudioPlayer(const RSAudioPlayer&) = delete;
    RSAudioPlayer& operator=(const RSAudioPlayer&) = delete;

    // Remembers `url` (also when loading fails) and loads it into the current node. Every
    // failure is thrown as RSAudioEngineManagerException (invalidAssetFile). Does not play.
    void loadAudio(const Foundation::URL& url);
    // Plays the current node's player; nothing before the first loadAudio or without a node.
    // When the node stopped itself at the end of its file and nothing was loaded or sought since,
    // the whole file is scheduled again and plays from its start.
    void playAudio();
    // Seconds played in the current file: refreshes the node (which stops at the end of the file
    // and then reads 0). 0 when the engine does not run.
    float currentPlaybackTime();

    // The surround timer's action: steps the angle 0 -> 1 -> 0 ... and applies it.
    void handleSurroundSoundTimer(Foundation::Timer& timer);
    // Places the source at (a, a, a), a = the angle truncated to an integer.
    void applySurroundSoundPosition();

    std::optional<Foundation::URL> audioAssetURL;             // last URL given to loadAudio
    std::shared_ptr<RSAudioEngineManager> audioEngineManager;
    std::shared_ptr<Foundation::Timer> surroundSoundTimer;    // created by the play queue
    float surroundSoundStartingAngle = 0;
};
