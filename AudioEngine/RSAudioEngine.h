#pragma once
// The audio core under the players: the engine wrapper, the error of the core, and the engine
// manager that owns one engine and its current node and rebuilds the node when headphones or a
// Bluetooth hands-free device come or go.
#include "AudioEngine/CustomAudioNode.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/EnvironmentNode.h"
#include "Platform/Audio/MixerNode.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"

#include <memory>

// The one error of the audio core.
enum class RSAudioEngineManagerError {
    invalidAssetFile,
};

// What the core throws: a Foundation::Error (domain "RSAudioEngineManagerError", code = the
// case's index, the platform's generic description) that also carries the case, so callers may
// catch either type:
//     try { player->loadAudio(url); }
//     catch (const RSAudioEngineManagerException& e) { if (e.error() == ...) ... }
class RSAudioEngineManagerException : public Foundation::Error {
public:
    static constexpr const char* errorDomain = "RSAudioEngineManagerError";

    explicit RSAudioEngineManagerException(RSAudioEngineManagerError error);
    RSAudioEngineManagerError error() const { return error_; }

private:
    RSAudioEngineManagerError error_;
};

// Owns the platform engine and starts it.
class CustomAudioEngine {
public:
    // Creates the engine, reads its main mixer, prepares and starts it. A failure to start is
    // dropped (loading a file starts the engine again).
    CustomAudioEngine();
    CustomAudioEngine(const CustomAudioEngine&) = delete;
    CustomAudioEngine& operator=(const CustomAudioEngine&) = delete;

    std::shared_ptr<Audio::Engine> audioEngine;            // never replaced
    std::shared_ptr<Audio::MixerNode> mainAudioMixerNode;  // the engine's main mixer
};

// One engine and the current node. Lives in a std::shared_ptr (route changes reach it weakly).
//
// Route changes: the session posts them on its own thread; handleRouteChange reads them there and
// hands the restart to the main queue, so the node is only ever replaced on the main thread. A
// restart rebuilds the node at its set-up values, reloads the old file and seeks to the old time;
// it keeps playing only when the old player was playing.
class RSAudioEngineManager : public std::enable_shared_from_this<RSAudioEngineManager> {
public:
    // Creates and starts the engine, sets up the audio session (and registers for route changes),
    // then builds a node with no file.
    RSAudioEngineManager();
    // Stops observing route changes; a restart still queued for this manager is dropped.
    ~RSAudioEngineManager();
    RSAudioEngineManager(const RSAudioEngineManager&) = delete;
    RSAudioEngineManager& operator=(const RSAudioEngineManager&) = delete;

    // Starts the engine if it is not running (its error is thrown as it is), then loads `url`
    // into the current node (throws RSAudioEngineManagerException from there). Does not play.
    void loadAudio(const Foundation::URL& url);

    // Playback category with default-to-speaker, then activation; failures are logged. Registers
    // for the session's route-change notification (run by the constructor).
    void setupAudioSession();

    // The route-change observer; passes the notification to handleRouteChange. Any thread.
    void handleAudioRouteChangeListener(const Foundation::Notification& notification);
    // A headphone or Bluetooth hands-free output appeared in the new route (reason 1) or was in
    // the previous route (reason 2): one restart per such output, on the main queue, each logged
    // after it runs. Other reasons and other port types do nothing. Any thread.
    void handleRouteChange(const Foundation::Notification& notification);
    // Replaces the current node with a fresh one and carries the file, the time and the play
    // state over. When the engine cannot be started the old node is kept. Main thread.
    void restartAfterRouteChange();

    std::shared_ptr<CustomAudioEngine> audioEngineObj;
    std::shared_ptr<CustomAudioNode> audioPlayerNode;       // the current node
    std::shared_ptr<Audio::EnvironmentNode> environmentNode; // not used
    Audio::AudioSession* audioSession = nullptr;             // the shared session
    std::shared_ptr<Foundation::Timer> playerTimer;          // not used
    bool areHeadphonesConnected = false;                     // main thread
};
