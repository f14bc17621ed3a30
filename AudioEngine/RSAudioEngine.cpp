#include "AudioEngine/RSAudioEngine.h"

#include "AudioEngine/CustomAudioLogText.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"

#include <cstdint>
#include <exception>
#include <string>

namespace {

std::string describe(RSAudioEngineManagerError error)
{
    return "The operation couldn\u2019t be completed. (RSAudioEngineManagerError error " +
           std::to_string(static_cast<int>(error)) + ".)";
}

// Outputs that make the node rebuild when they come or go.
std::size_t countHeadsetOutputs(const Audio::RouteDescription& route)
{
    std::size_t count = 0;
    for (const auto& port : route.outputs) {
        if (port.type == Audio::PortType::Headphones || port.type == Audio::PortType::BluetoothHFP)
            ++count;
    }
    return count;
}

// Prepares and starts the engine unless it runs; throws the engine's error.
void ensureRunning(Audio::Engine& engine)
{
    if (engine.isRunning())
        return;
    engine.prepare();
    engine.start();
}

} // namespace

// ---- RSAudioEngineManagerException --------------------------------------------------------------

RSAudioEngineManagerException::RSAudioEngineManagerException(RSAudioEngineManagerError error)
    : Foundation::Error(errorDomain, static_cast<int>(error), describe(error)), error_(error)
{
}

// ---- CustomAudioEngine ------------------------------------------------------------------------

CustomAudioEngine::CustomAudioEngine() : audioEngine(std::make_shared<Audio::Engine>())
{
    mainAudioMixerNode = audioEngine->mainMixerNode();
    try {
        audioEngine->prepare();
        audioEngine->start();
    } catch (const Foundation::Error&) {
        // Dropped: loading a file starts the engine again.
    }
}

// ---- RSAudioEngineManager ---------------------------------------------------------------------

RSAudioEngineManager::RSAudioEngineManager() : audioEngineObj(std::make_shared<CustomAudioEngine>())
{
    setupAudioSession();
    audioPlayerNode = std::make_shared<CustomAudioNode>(audioEngineObj);
}

RSAudioEngineManager::~RSAudioEngineManager()
{
    // Waits for a route-change call in progress on the session's thread.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void RSAudioEngineManager::setupAudioSession()
{
    audioSession = &Audio::AudioSession::sharedInstance();
    try {
        audioSession->setCategory(Audio::SessionCategory::Playback, Audio::SessionMode::Default,
                                  Audio::SessionOptionDefaultToSpeaker);
        audioSession->setActive(true);
    } catch (const Foundation::Error& error) {
        Foundation::log(error.localizedDescription());
        Foundation::log("Something Went Wrong While Overriding Output Audio Port");
    }
    // Removed by the destructor, which also waits for a call in progress, so `this` stays valid.
    Foundation::NotificationCenter::defaultCenter().addObserverFor(
        this, Audio::AudioSession::routeChangeNotification, nullptr,
        [this](const Foundation::Notification& notification) { handleAudioRouteChangeListener(notification); });
}

void RSAudioEngineManager::loadAudio(const Foundation::URL& url)
{
    if (audioEngineObj && audioEngineObj->audioEngine)
        ensureRunning(*audioEngineObj->audioEngine);
    if (audioPlayerNode)
        audioPlayerNode->loadFile(url);
}

void RSAudioEngineManager::handleAudioRouteChangeListener(const Foundation::Notification& notification)
{
    handleRouteChange(notification);
}

void RSAudioEngineManager::handleRouteChange(const Foundation::Notification& notification)
{
    if (notification.userInfo.empty())
        return;
    const auto* reason = notification.userInfoValue<std::uint64_t>(Audio::AudioSession::routeChangeReasonKey);
    if (!reason)
        return;

    std::size_t restarts = 0;
    bool pluggedIn = false;
    switch (static_cast<Audio::RouteChangeReason>(*reason)) {
    case Audio::RouteChangeReason::NewDeviceAvailable:
        pluggedIn = true;
        restarts = countHeadsetOutputs(Audio::AudioSession::sharedInstance().currentRoute());
        break;
    case Audio::RouteChangeReason::OldDeviceUnavailable: {
        const auto* previous =
            notification.userInfoValue<Audio::RouteDescription>(Audio::AudioSession::routeChangePreviousRouteKey);
        if (!previous)
            return;
        restarts = countHeadsetOutputs(*previous);
        break;
    }
    default:
        return;
    }
    if (restarts == 0)
        return;

    // The main thread uses the node all the time: the node is replaced there, never here.
    Foundation::DispatchQueue::main().async([weak = weak_from_this(), restarts, pluggedIn] {
        for (std::size_t i = 0; i < restarts; ++i) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->areHeadphonesConnected = pluggedIn;
            self->restartAfterRouteChange();
            Foundation::log(pluggedIn ? "Headphones Plugged In" : "Headphones Pulled Out");
        }
    });
}

void RSAudioEngineManager::restartAfterRouteChange()
{
    const std::shared_ptr<CustomAudioNode> old = audioPlayerNode;
    Foundation::log("CurrentTime: " + CustomAudioLogText::number(old ? old->currentTime : 0.0f));

    if (audioEngineObj && audioEngineObj->audioEngine) {
        try {
            ensureRunning(*audioEngineObj->audioEngine);
        } catch (const Foundation::Error& error) {
            // Without a running engine a new node could not play: keep the old one as it is.
            Foundation::log("Error starting engine: " + error.localizedDescription());
            return;
        }
    }

    const bool wasPlaying = old && old->audioPlayerNode->isPlaying();
    const float oldTime = old ? old->currentTime : 0.0f;
    const std::optional<Foundation::URL> oldURL = old ? old->audioFileURL : std::nullopt;
    if (old) {
        old->audioPlayerNode->pause();
        old->detachUnits();
    }

    audioPlayerNode = std::make_shared<CustomAudioNode>(audioEngineObj);
    if (!oldURL)
        return;
    try {
        loadAudio(*oldURL);
    } catch (const std::exception&) {
        // Dropped: the new node has no file and the seek below does nothing.
    }
    // Plays on only when the old player played; otherwise it waits at the old time.
    audioPlayerNode->seek(oldTime, wasPlaying);
}
