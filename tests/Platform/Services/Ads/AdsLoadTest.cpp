// How a load turns out: the switch, the network, the unit id and the timeout, for every format.
#include "AdsTestSupport.h"

#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/AdError.h"
#include "Platform/Services/FullScreenAds.h"

#include <optional>

using Services::AdErrorCode;

namespace {

// What a load's completion received, plus whether it has run at all, so a test can also assert
// that it has not run yet.
struct LoadResult {
    bool called = false;
    std::shared_ptr<Services::InterstitialAd> ad;
    std::optional<Foundation::Error> error;
};

// Returns straight away without advancing the loop. The shared LoadResult outlives this function,
// so the completion can write into it whenever the loop runs it.
std::shared_ptr<LoadResult> loadInterstitial(const std::string& unitID)
{
    auto result = std::make_shared<LoadResult>();
    Services::InterstitialAd::load(unitID, Services::AdRequest::request(),
                                   [result](std::shared_ptr<Services::InterstitialAd> ad, std::optional<Foundation::Error> error) {
                                       result->called = true;
                                       result->ad = std::move(ad);
                                       result->error = std::move(error);
                                   });
    return result;
}

} // namespace

TEST_F(AdsKitTest, LoadOutcomesFollowTheSwitchTheNetworkAndTheUnitID)
{
    // An unset ads or network switch is left alone for that case. An expected code of none means
    // an ad. The fragment is searched for as a substring, so the empty fragment in fill cases is
    // never checked.
    struct Case {
        const char* name;
        std::optional<std::string> ads;
        std::optional<std::string> network;
        std::string unit;
        std::optional<AdErrorCode> expected; // none: an ad
        const char* descriptionFragment;
    };
    // The rows fix the order of precedence. With both nofill and offline set, the outcome is
    // NetworkError. An empty unit id gives InvalidRequest even when offline, so the unit check
    // wins over the network.
    const Case cases[] = {
        {"default fills", std::nullopt, std::nullopt, "house-interstitial-home", std::nullopt, ""},
        {"forced fill", "fill", std::nullopt, "house-interstitial-launch", std::nullopt, ""},
        {"cellular still fills", std::nullopt, "cellular", "house-interstitial-boost", std::nullopt, ""},
        {"no fill", "nofill", std::nullopt, "house-interstitial-home", AdErrorCode::NoFill, "No ad to show"},
        {"offline", std::nullopt, "offline", "house-interstitial-home", AdErrorCode::NetworkError, "offline"},
        {"offline beats no fill", "nofill", "offline", "house-interstitial-home", AdErrorCode::NetworkError, "offline"},
        {"empty unit id", std::nullopt, std::nullopt, "", AdErrorCode::InvalidRequest, "Invalid ad unit ID"},
        {"empty unit id offline", std::nullopt, "offline", "", AdErrorCode::InvalidRequest, "Invalid ad unit ID"},
        {"unknown unit id", std::nullopt, std::nullopt, "ca-app-pub-123/456", AdErrorCode::InvalidRequest,
         "Invalid ad unit ID"},
        {"banner unit for an interstitial", std::nullopt, std::nullopt, "house-banner-boost",
         AdErrorCode::InvalidRequest, "is a banner unit, not an interstitial unit"},
        {"switched off", "off", std::nullopt, "house-interstitial-home", AdErrorCode::AdsDisabled, "turned off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The overrides are cleared for each case, so only the switches that the case names are in
        // effect.
        Services::ServicesSettings::clearOverrides();
        if (c.ads) setSwitch("ads", *c.ads);
        if (c.network) setSwitch("network", *c.network);
        auto result = loadInterstitial(c.unit);
        // Every outcome, failures included, arrives later than 0.1 s but within 1.1 s, never
        // inside the load call.
        EXPECT_FALSE(result->called) << "answered inside the call";
        advance(0.1);
        EXPECT_FALSE(result->called) << "answered before the kit's latency";
        advance(1.0);
        ASSERT_TRUE(result->called);
        if (c.expected) {
            EXPECT_EQ(result->ad, nullptr);
            ASSERT_TRUE(result->error);
            // Failures come from the kit's error domain with the expected code. The full
            // description is printed when the fragment is missing.
            EXPECT_EQ(result->error->domain(), Services::kAdErrorDomain);
            EXPECT_EQ(result->error->code(), static_cast<int>(*c.expected));
            EXPECT_NE(result->error->localizedDescription().find(c.descriptionFragment), std::string::npos)
                << result->error->localizedDescription();
        } else {
            EXPECT_FALSE(result->error);
            ASSERT_NE(result->ad, nullptr);
            // A filled ad keeps the unit id it was loaded for and is not yet shown.
            EXPECT_EQ(result->ad->adUnitID(), c.unit);
            EXPECT_FALSE(result->ad->wasShown());
        }
    }
}

TEST_F(AdsKitTest, TheSettingsFileAndTheEnvironmentForceTheOutcome)
{
    // The value persists in the settings file. SetUp and TearDown both clear it, so it cannot leak
    // into other tests.
    ASSERT_TRUE(Services::ServicesSettings::writeToFile("ads", "nofill"));
    auto fromFile = loadInterstitial("house-interstitial-home");
    advance(1);
    ASSERT_TRUE(fromFile->error);
    EXPECT_EQ(fromFile->error->code(), static_cast<int>(AdErrorCode::NoFill));

    ::setenv("THRUMBELT_ADS", "off", 1); // the environment comes before the file
    auto fromEnvironment = loadInterstitial("house-interstitial-home");
    advance(1);
    ::unsetenv("THRUMBELT_ADS");
    ASSERT_TRUE(fromEnvironment->error);
    EXPECT_EQ(fromEnvironment->error->code(), static_cast<int>(AdErrorCode::AdsDisabled));
}

TEST_F(AdsKitTest, AnAnswerSlowerThanTheTimeoutEndsInATimeoutError)
{
    setSwitch("ads-latency", "600");
    auto result = loadInterstitial("house-interstitial-home");
    // A latency of 600 outlasts kAdLoadTimeout. Just before the timeout nothing has arrived; 0.02
    // s later the completion runs with Timeout.
    advance(Services::kAdLoadTimeout - 0.01);
    EXPECT_FALSE(result->called);
    advance(0.02);
    ASSERT_TRUE(result->called);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code(), static_cast<int>(AdErrorCode::Timeout));

    setSwitch("ads-latency", "2.5"); // a slow but timely answer still fills
    auto slow = loadInterstitial("house-interstitial-home");
    // With 2.5, the answer comes between 2.4 s and 2.6 s, still within the timeout, and carries an
    // ad.
    advance(2.4);
    EXPECT_FALSE(slow->called);
    advance(0.2);
    EXPECT_TRUE(slow->ad);
}

TEST_F(AdsKitTest, LoadsAreTracedInThePlatformLog)
{
    setSwitch("ads", "nofill");
    loadInterstitial("house-interstitial-home");
    advance(1);
    const auto entries = Foundation::platformLogEntries("ads");
    // One failed load writes exactly two entries: the start, then the failure with the quoted unit
    // id and the error description.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "ads: InterstitialAd load unit \"house-interstitial-home\"");
    EXPECT_EQ(entries[1], "ads: InterstitialAd load failed unit \"house-interstitial-home\": Request Error: No ad to show.");
}

TEST_F(AdsKitTest, CreativesTakeTurnsPerFormat)
{
    std::vector<std::string> creatives;
    for (int i = 0; i < 4; ++i) {
        auto result = loadInterstitial("house-interstitial-home");
        advance(1);
        ASSERT_TRUE(result->ad);
        // SetUp resets the rotation, so every test starts on the same creative. Four loads of one
        // unit cycle through three creatives and wrap back to the first.
        creatives.push_back(result->ad->creative().id);
    }
    EXPECT_EQ(creatives, (std::vector<std::string>{"tintaria", "boost", "surround", "tintaria"}));
}
