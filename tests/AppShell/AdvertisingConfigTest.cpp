/*
 * Checks applyRemoteAdConfig, which reads the activated remote-config values "SonvexaAdsIds" and
 * "SonvexaNativeData" and writes the process-wide ad settings: eleven ad unit ID strings,
 * isAdsShown, adsShowCounter and the optional nativeAdColors map. The fixture resets both the ad
 * settings and the remote-config instance around every test, and activate injects activated values
 * directly, so a test only activates, applies and compares. The tests show that each member is
 * taken only when its type fits, a bad member or unreadable document leaves the earlier value, and
 * the native data is all-or-nothing.
 */
#include "AppShell/AdvertisingConfig.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/RemoteConfig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A complete "SonvexaAdsIds" document; the "extra" array member appears in no expectation, and its
// presence must not stop the other members from being read.
const char* kFullIds = R"({
  "SonvexabannerMyCrationVC": "b1", "SonvexabannerMusicBoostVC": "b2", "SonvexabannerPlayerVC": "b3",
  "SonvexabannerMusicListVC": "b4", "SonvexabannerSpeaker3DVC": "b5",
  "SonvexainterstitialLaunchScreenViewController": "i1", "SonvexainterstitialMusicControlVC": "i2",
  "SonvexainterstitialHomeVC": "i3", "SonvexanativeOnBoardingScreenViewController": "n1",
  "SonvexanativeHomeVC": "n2", "SonvexaopenAd": "o1", "isAdsShown": false, "adsShowCounter": 5,
  "extra": [1, 2]
})";

class AdvertisingConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAdvertisingConfigForTesting();
        Services::RemoteConfig::defaultInstance()->resetForTesting();
    }
    // Resetting again after the test keeps its values from reaching later tests in the same
    // process.
    void TearDown() override { SetUp(); }

    static void activate(std::map<std::string, std::string> values)
    {
        Services::RemoteConfig::defaultInstance()->setActivatedValuesForTesting(std::move(values));
    }
    // Copies of the eleven ID globals in a fixed order, so one vector comparison checks them all.
    static std::vector<std::string> ids()
    {
        return {bannerMyCreationAdUnitID, bannerMusicBoostAdUnitID, bannerPlayerAdUnitID, bannerMusicListAdUnitID,
                bannerSpeaker3DAdUnitID, interstitialLaunchAdUnitID, interstitialMusicControlAdUnitID,
                interstitialHomeAdUnitID, nativeOnboardingAdUnitID, nativeHomeAdUnitID, appOpenAdUnitID};
    }
    // The values before any configuration: every ID empty, ads shown, counter 1.
    static void expectInitial()
    {
        for (const auto& id : ids()) EXPECT_EQ(id, "");
        EXPECT_TRUE(isAdsShown);
        EXPECT_EQ(adsShowCounter, 1);
    }
};

} // namespace

TEST_F(AdvertisingConfigTest, InitialValuesBeforeAnyConfiguration)
{
    expectInitial();
    EXPECT_FALSE(nativeAdColors);
    applyRemoteAdConfig(); // nothing activated: nothing changes
    expectInitial();
    EXPECT_FALSE(nativeAdColors);
}

TEST_F(AdvertisingConfigTest, AFullConfigurationFillsEveryValue)
{
    // The native data keeps its unknown "other" member (three entries) and stores the colour text
    // as given, with or without a leading '#'.
    activate({{"SonvexaAdsIds", kFullIds},
              {"SonvexaNativeData", R"({"nativeBgColor":"#101010","btnBgColor":"27DAFB","other":"x"})"}});
    applyRemoteAdConfig();
    EXPECT_EQ(ids(), (std::vector<std::string>{"b1", "b2", "b3", "b4", "b5", "i1", "i2", "i3", "n1", "n2", "o1"}));
    EXPECT_FALSE(isAdsShown);
    EXPECT_EQ(adsShowCounter, 5);
    ASSERT_TRUE(nativeAdColors);
    EXPECT_EQ(nativeAdColors->size(), 3u);
    EXPECT_EQ(nativeAdColors->at("btnBgColor"), "27DAFB");
}

TEST_F(AdvertisingConfigTest, TheBundledConfigurationFillsEverySlot)
{
    auto config = Services::RemoteConfig::defaultInstance();
    Services::RemoteConfigSettings settings;
    settings.minimumFetchInterval = 0;
    config->setConfigSettings(settings);
    config->fetchAndActivate({});
    // Advancing the main loop one second lets the fetch complete and activate before the values
    // are applied.
    Foundation::MainLoop::instance().advance(1);
    applyRemoteAdConfig();
    for (const auto& id : ids()) EXPECT_FALSE(id.empty());
    EXPECT_TRUE(isAdsShown);
    EXPECT_EQ(adsShowCounter, 3);
    ASSERT_TRUE(nativeAdColors);
    EXPECT_EQ(nativeAdColors->size(), 7u);
}

TEST_F(AdvertisingConfigTest, MalformedAdsIdsKeepTheInitialValuesWithoutACrash)
{
    // Each value is either unreadable or valid JSON of the wrong shape; the last is an object
    // whose only member has the wrong type. There is no reset between rounds, so every round must
    // leave the initial values.
    for (const char* bad : {"", "{", "not json", "[1,2]", "\"text\"", "42", "{\"SonvexaopenAd\": 7}"}) {
        activate({{"SonvexaAdsIds", bad}});
        applyRemoteAdConfig();
        expectInitial();
    }
}

TEST_F(AdvertisingConfigTest, BadMembersKeepTheirValuesAndGoodOnesAreTaken)
{
    // Per member: the string "b1" is taken, while the number 3, null, the string "false" and the
    // non-integral 2.5 are each skipped, leaving those settings at their initial values.
    activate({{"SonvexaAdsIds", R"({"SonvexabannerMyCrationVC": "b1", "SonvexabannerPlayerVC": 3,
               "SonvexaopenAd": null, "isAdsShown": "false", "adsShowCounter": 2.5})"}});
    applyRemoteAdConfig();
    EXPECT_EQ(bannerMyCreationAdUnitID, "b1");
    EXPECT_EQ(bannerPlayerAdUnitID, "");
    EXPECT_TRUE(isAdsShown);
    EXPECT_EQ(adsShowCounter, 1);
}

TEST_F(AdvertisingConfigTest, TheCounterIsTakenOnlyAsAnIntegralNumberInRange)
{
    const std::pair<const char*, std::int64_t> table[] = {
        {"0", 0},
        {"-4", -4},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 1}, // out of range: kept
        {"1e300", 1},
        {"-1e300", 1},
        {"3.5", 1},
        {"\"3\"", 1},
        {"true", 1},
        {"4.0", 4},
        {"1e3", 1000},
    };
    for (const auto& [text, expected] : table) {
        // Reset per row, since a rejected row expects the initial 1 and would otherwise see the
        // previous row's value.
        resetAdvertisingConfigForTesting();
        activate({{"SonvexaAdsIds", std::string("{\"adsShowCounter\": ") + text + "}"}});
        applyRemoteAdConfig();
        EXPECT_EQ(adsShowCounter, expected) << text;
    }
}

TEST_F(AdvertisingConfigTest, NativeDataIsStoredWholeOnlyWhenEveryMemberIsAString)
{
    const std::pair<const char*, bool> table[] = {
        {R"({"btnBgColor":"#27DAFB"})", true},
        {R"({})", true},
        {R"({"btnBgColor":"#27DAFB","size":3})", false},
        {R"(["#27DAFB"])", false},
        {"not json", false},
    };
    for (const auto& [text, stored] : table) {
        // Starting from a non-empty map shows that a rejected document empties nativeAdColors
        // rather than keeping the old map.
        nativeAdColors = std::map<std::string, std::string>{{"old", "value"}};
        activate({{"SonvexaNativeData", text}});
        applyRemoteAdConfig();
        EXPECT_EQ(nativeAdColors.has_value(), stored) << text;
    }
    // The stored map holds exactly the document's members.
    activate({{"SonvexaNativeData", R"({"btnBgColor":"#27DAFB"})"}});
    applyRemoteAdConfig();
    EXPECT_EQ(*nativeAdColors, (std::map<std::string, std::string>{{"btnBgColor", "#27DAFB"}}));
}
