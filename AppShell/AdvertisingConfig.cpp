/*
 * Holds the app's advertising values as globals with their initial contents and overwrites them
 * from the activated remote configuration. applyRemoteAdConfig runs two readers in order.
 * readAdsIds copies each unit identifier, the native-ad switch and the pacing counter from one
 * JSON object, and keeps any value whose member is missing or of another type. readNativeColors
 * replaces the colour map as a whole or leaves none. Both readers go through activatedJson, which
 * turns the configuration's string into a parsed value, and resetAdvertisingConfigForTesting puts
 * every global back to the contents set on these definitions.
 */
#include "AppShell/AdvertisingConfig.h"

#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/RemoteConfig.h"

#include <cmath>

std::string bannerMyCreationAdUnitID;
std::string bannerMusicBoostAdUnitID;
std::string bannerPlayerAdUnitID;
std::string bannerMusicListAdUnitID;
std::string bannerSpeaker3DAdUnitID;
std::string interstitialLaunchAdUnitID;
std::string interstitialMusicControlAdUnitID;
std::string interstitialHomeAdUnitID;
std::string nativeOnboardingAdUnitID;
std::string nativeHomeAdUnitID;
std::string appOpenAdUnitID;
bool isAdsShown = true;
std::int64_t adsShowCounter = 1;
// Empty until readNativeColors finds an object whose members are all strings, and empty again when
// a later read finds anything else.
std::optional<std::map<std::string, std::string>> nativeAdColors;

namespace {

using Foundation::PropertyDictionary;
using Foundation::PropertyValue;

// The activated value of `key`, parsed as JSON; none when missing or not JSON.
std::optional<PropertyValue> activatedJson(const std::string& key)
{
    const auto value = Services::RemoteConfig::defaultInstance()->configValue(key);
    // An empty string is handled like a missing key and never reaches the parser.
    if (value.stringValue().empty()) return std::nullopt;
    return Services::parseJsonText(value.stringValue());
}

// "adsShowCounter" is taken only as an integral number within the signed 64-bit range.
std::optional<std::int64_t> integralCounter(const PropertyValue& value)
{
    if (const auto* i = value.asInteger()) return *i;
    if (const auto* d = value.asDouble()) {
        // 2^63 is exactly representable; the range is [-2^63, 2^63).
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

void readAdsIds()
{
    const auto json = activatedJson("SonvexaAdsIds");
    const PropertyDictionary* object = json ? json->asDictionary() : nullptr;
    // A missing value, unparsable text or a non-object such as an array keeps every advertising
    // value as it is.
    if (!object) {
        Foundation::platformLog("ads", "SonvexaAdsIds missing or not a JSON object; advertising values kept");
        return;
    }
    // Each configuration member is paired with the global it overwrites, and each is read on its
    // own, so one bad entry keeps only its own target.
    const std::pair<const char*, std::string*> ids[] = {
        {"SonvexabannerMyCrationVC", &bannerMyCreationAdUnitID},
        {"SonvexabannerMusicBoostVC", &bannerMusicBoostAdUnitID},
        {"SonvexabannerPlayerVC", &bannerPlayerAdUnitID},
        {"SonvexabannerMusicListVC", &bannerMusicListAdUnitID},
        {"SonvexabannerSpeaker3DVC", &bannerSpeaker3DAdUnitID},
        {"SonvexainterstitialLaunchScreenViewController", &interstitialLaunchAdUnitID},
        {"SonvexainterstitialMusicControlVC", &interstitialMusicControlAdUnitID},
        {"SonvexainterstitialHomeVC", &interstitialHomeAdUnitID},
        {"SonvexanativeOnBoardingScreenViewController", &nativeOnboardingAdUnitID},
        {"SonvexanativeHomeVC", &nativeHomeAdUnitID},
        {"SonvexaopenAd", &appOpenAdUnitID},
    };
    for (const auto& [member, target] : ids) {
        auto it = object->find(member);
        if (it != object->end() && it->second.asString()) *target = *it->second.asString();
        else Foundation::platformLog("ads", std::string("SonvexaAdsIds: ") + member + " missing or not a string; kept");
    }
    // The test is on the pointer asBool returns, not on the value it points to, so a stored false
    // is applied and turns the switch off.
    if (auto it = object->find("isAdsShown"); it != object->end() && it->second.asBool()) isAdsShown = *it->second.asBool();
    else Foundation::platformLog("ads", "SonvexaAdsIds: isAdsShown missing or not a Boolean; kept");
    std::optional<std::int64_t> counter;
    if (auto it = object->find("adsShowCounter"); it != object->end()) counter = integralCounter(it->second);
    // counter stays empty both when the member is missing and when it is not integral, and in both
    // cases the current value is kept.
    if (counter) adsShowCounter = *counter;
    else Foundation::platformLog("ads", "SonvexaAdsIds: adsShowCounter missing or not an integral number; kept");
}

void readNativeColors()
{
    // Cleared first, so every return below, a missing or non-object value included, leaves no
    // colours rather than the previous map.
    nativeAdColors.reset();
    const auto json = activatedJson("SonvexaNativeData");
    const PropertyDictionary* object = json ? json->asDictionary() : nullptr;
    if (!object) return;
    std::map<std::string, std::string> colors;
    for (const auto& [key, value] : *object) {
        // The map is filled as a local and assigned only after every member passes, so a single
        // non-string member, such as a number, gives no map at all rather than a partial one.
        if (!value.asString()) return; // a member that is not a string: none at all
        colors.emplace(key, *value.asString());
    }
    nativeAdColors = std::move(colors);
}

} // namespace

void applyRemoteAdConfig()
{
    // Reads the activated configuration member by member; anything missing or of another type
    // keeps its current value, so the launch always goes on with values of the right types.
    try {
        // Order matters on failure: an exception from readAdsIds skips readNativeColors and leaves
        // the previous colour map in place, while targets written before the throw stay written.
        readAdsIds();
        readNativeColors();
    } catch (const std::exception& e) {
        Foundation::platformLog("ads", std::string("advertising configuration not applied: ") + e.what());
    }
}

void resetAdvertisingConfigForTesting()
{
    for (auto* id : {&bannerMyCreationAdUnitID, &bannerMusicBoostAdUnitID, &bannerPlayerAdUnitID,
                     &bannerMusicListAdUnitID, &bannerSpeaker3DAdUnitID, &interstitialLaunchAdUnitID,
                     &interstitialMusicControlAdUnitID, &interstitialHomeAdUnitID, &nativeOnboardingAdUnitID,
                     &nativeHomeAdUnitID, &appOpenAdUnitID})
        id->clear();
    isAdsShown = true;
    adsShowCounter = 1;
    nativeAdColors.reset();
}
