#pragma once
// The usage-analytics kit and the social-platform kit. Both record their events as JSON lines in
// Caches (analytics-events.jsonl, social-events.jsonl), one object per line with the time, the
// event's name and its parameters. Nothing secret is printed or written: the client token appears
// only masked (maskSecret).
//
// Settings (ServicesSettings.h): "analytics" / THRUMBELT_ANALYTICS = off stops both kits from
// recording (calls are still traced in the platform log).
#include "Platform/Foundation/PropertyValue.h"

#include <string>
#include <string_view>

namespace Services {

// "****" followed by the last four characters of `secret`, or "****" alone when it has four
// characters or fewer (counted in Unicode characters).
std::string maskSecret(std::string_view secret);

class Analytics {
public:
    // Configures the kit once with the app's defaults; from then on it records by itself
    // (an "app_open" event now). Later calls do nothing.
    static void configure();
    static bool isConfigured();
    // Records an event (only once configured).
    static void logEvent(const std::string& name, const Foundation::PropertyDictionary& parameters = {});
    static std::string eventFilePath();
    static void resetForTesting();
};

class SocialSettings {
public:
    static void setAppID(std::string appID);
    static const std::string& appID();
    static void setClientToken(std::string token);
    static const std::string& clientToken();
    static void setAutoLogAppEventsEnabled(bool enabled);
    static bool isAutoLogAppEventsEnabled();
    static void resetForTesting();
};

class SocialApplicationDelegate {
public:
    static SocialApplicationDelegate& shared();
    // The launch hook: with automatic event logging on, records "activate_app". False when no
    // application id is set (nothing recorded).
    bool applicationDidFinishLaunching(const Foundation::PropertyDictionary& launchOptions = {});
    static std::string eventFilePath();
};

} // namespace Services
