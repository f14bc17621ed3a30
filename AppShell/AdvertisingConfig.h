#pragma once
// The advertising values every ad placement reads: unit identifiers, the native-ad switch, the
// home interstitial's pacing interval and the native-ad colours. They start with their initial
// contents; applyRemoteAdConfig() (after a successful configuration fetch) is the only writer.
// Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

extern std::string bannerMyCreationAdUnitID;
extern std::string bannerMusicBoostAdUnitID;
extern std::string bannerPlayerAdUnitID;
extern std::string bannerMusicListAdUnitID;
extern std::string bannerSpeaker3DAdUnitID;
extern std::string interstitialLaunchAdUnitID;
extern std::string interstitialMusicControlAdUnitID;
extern std::string interstitialHomeAdUnitID;
extern std::string nativeOnboardingAdUnitID;
extern std::string nativeHomeAdUnitID;
extern std::string appOpenAdUnitID;
extern bool isAdsShown;
extern std::int64_t adsShowCounter;
extern std::optional<std::map<std::string, std::string>> nativeAdColors;

// Reads "SonvexaAdsIds" and "SonvexaNativeData" from the activated remote configuration.
void applyRemoteAdConfig();

// Tests: puts every value back to its initial content.
void resetAdvertisingConfigForTesting();
