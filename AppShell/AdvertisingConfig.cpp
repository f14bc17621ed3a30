#include "AppShell/AdvertisingConfig.h"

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
std::optional<std::map<std::string, std::string>> nativeAdColors;

void applyRemoteAdConfig()
{
    // Filled in with the remote configuration kit.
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
