#pragma once
// The app's audio session: how the app uses audio (category, mode, options), whether its audio is
// active, and the current output route.
//
// Route changes are posted on Foundation::NotificationCenter::defaultCenter() under
// `routeChangeNotification`, sender = the session, delivered on the session's own thread (never
// the main thread). User info:
//  - `routeChangeReasonKey`: std::uint64_t, a RouteChangeReason value;
//  - `routeChangePreviousRouteKey`: RouteDescription, the route before the change.
// When the notification is delivered, currentRoute() already returns the new route.
//
// Where the sound server reports a headphone/headset/Bluetooth output appearing or going away (the
// default output device changes under the real main-loop driver), the session posts the same
// notification. simulateRouteChange() posts one on demand (tests, and trying the app by hand).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Error.h"

namespace Audio {

enum class SessionCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };
enum class SessionMode { Default, MoviePlayback, SpokenAudio };

// Option bits of setCategory.
enum SessionOption : std::uint32_t {
    SessionOptionNone = 0,
    SessionOptionMixWithOthers = 1u << 0,
    SessionOptionDuckOthers = 1u << 1,
    SessionOptionAllowBluetooth = 1u << 2,     // hands-free profile
    SessionOptionDefaultToSpeaker = 1u << 3,
    SessionOptionAllowBluetoothA2DP = 1u << 4,
    SessionOptionAllowAirPlay = 1u << 5,
};
using SessionOptions = std::uint32_t;

enum class PortType {
    BuiltInSpeaker,
    Headphones,
    BluetoothHFP,   // Bluetooth hands-free
    BluetoothA2DP,
    AirPlay,
    CarAudio,
    Other,
};

struct PortDescription {
    PortType type = PortType::BuiltInSpeaker;
    std::string name;
    bool operator==(const PortDescription&) const = default;
};

struct RouteDescription {
    std::vector<PortDescription> outputs;
    bool operator==(const RouteDescription&) const = default;
};

enum class RouteChangeReason : std::uint64_t {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
    RouteConfigurationChange = 8,
};

class AudioSession {
public:
    static constexpr const char* routeChangeNotification = "AudioSessionRouteChange";
    static constexpr const char* routeChangeReasonKey = "AudioSessionRouteChangeReason";
    static constexpr const char* routeChangePreviousRouteKey = "AudioSessionRouteChangePreviousRoute";
    static constexpr const char* errorDomain = "ThrumbeltAudioSessionErrorDomain";

    // The process-wide session (created on first use).
    static AudioSession& sharedInstance();

    // Throws Foundation::Error (errorDomain) when the step fails (see the test hooks).
    void setCategory(SessionCategory category, SessionMode mode = SessionMode::Default,
                     SessionOptions options = SessionOptionNone);
    void setActive(bool active);

    SessionCategory category() const;
    SessionMode mode() const;
    SessionOptions categoryOptions() const;
    bool isActive() const;

    // The current route (at start: one built-in speaker output named "Speaker").
    RouteDescription currentRoute() const;

    // Replaces the route's outputs with `newOutputs` and posts a route change with `reason` and the
    // previous route, on the session's thread. Returns at once (delivery is asynchronous).
    void simulateRouteChange(const std::vector<PortDescription>& newOutputs, RouteChangeReason reason);

    // Test hooks.
    // The next calls of setCategory / setActive throw `error` (none: they succeed again).
    void setCategoryFailureForTesting(std::optional<Foundation::Error> error);
    void setActiveFailureForTesting(std::optional<Foundation::Error> error);
    // Blocks until every route change posted so far has been delivered.
    void waitForDeliveriesForTesting();
    // Back to the start state: default category, inactive, speaker route, no failures.
    void resetForTesting();

    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

private:
    AudioSession();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Audio
