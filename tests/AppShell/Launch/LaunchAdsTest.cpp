#include "LaunchFixture.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Services/ConsentFormViewController.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/SystemDialogQueue.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/TestDriver.h"

#include <algorithm>

namespace {

using Foundation::UserDefaults;
using Services::ServicesSettings;

int fetchesSeen()
{
    auto entries = Foundation::platformLogEntries("remoteconfig");
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const std::string& e) {
        return e.rfind("remoteconfig: fetch (", 0) == 0;
    }));
}

class LaunchAdsTest : public LaunchFixture {};

} // namespace

TEST_F(LaunchAdsTest, AFirstRunGoesThroughTheConsentFormAndTheInterstitialToOnboarding)
{
    TestSupport::LogCapture log;
    launch();
    TestSupport::advanceBy(1.0);
    ASSERT_TRUE(std::dynamic_pointer_cast<Services::ConsentFormViewController>(presented()));
    screenshot("launch_consent_form");

    UI::TestDriver driver(delegate->window);
    ASSERT_TRUE(driver.tap("consent.consent"));
    TestSupport::advanceBy(1.5);
    EXPECT_TRUE(log.contains("---------Form Called---------"));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kUserDefaultFormLoadKey));
    EXPECT_TRUE(Foundation::platformLogEntries("tracking").empty());
    EXPECT_EQ(fetchesSeen(), 2);
    // The configuration's advertising set-up, the native ad preloaded, the interstitial shown.
    EXPECT_TRUE(isAdsShown);
    EXPECT_TRUE(preloadedNativeAd);
    ASSERT_TRUE(std::dynamic_pointer_cast<Services::FullScreenAdViewController>(presented()));
    EXPECT_FALSE(launchAdPending);
    EXPECT_EQ(top(), launchScreen());
    screenshot("launch_interstitial");

    // A second "configFetch" once the interstitial is up does nothing.
    Foundation::NotificationCenter::defaultCenter().post(kConfigFetchNotification);
    TestSupport::advanceBy(0.5);
    EXPECT_EQ(fetchesSeen(), 2);

    ASSERT_TRUE(driver.tap("ad.close"));
    Foundation::MainLoop::instance().runUntilIdle();
    // Onboarding is pushed (without animation) as the ad is about to go.
    EXPECT_TRUE(std::dynamic_pointer_cast<OnboardViewController>(top()));
    EXPECT_FALSE(nav()->isTransitioning());
    TestSupport::advanceBy(1.0);
    EXPECT_FALSE(presented() && std::dynamic_pointer_cast<Services::FullScreenAdViewController>(presented()));
    EXPECT_FALSE(launchScreen()->interstitial);
    EXPECT_FALSE(nav()->interactivePopGestureRecognizer().isEnabled());
    screenshot("launch_onboarding");
}

TEST_F(LaunchAdsTest, AnOfflineLaterRunShowsTheToastThenHome)
{
    UserDefaults::standard().set(kIsAlreadyLaunchedKey, true);
    UserDefaults::standard().set(kUserDefaultFormLoadKey, true);
    Services::setNetworkSwitch("offline");
    ServicesSettings::setOverride("tracking", "denied");
    TestSupport::LogCapture log;
    launch();
    TestSupport::advanceBy(0.2);
    // Offline: the consent update fails, tracking is asked for, the network step finds no
    // network: no native ad (ads are off until a fetch), the toast shows, the interstitial fails.
    EXPECT_TRUE(log.containsPrefix("Error: "));
    EXPECT_TRUE(findLabel(*delegate->window, "Internet not Available"));
    screenshot("launch_offline_toast");
    TestSupport::advanceBy(0.5);
    EXPECT_TRUE(log.containsPrefix("Failed to load interstitial ad with error: "));
    EXPECT_TRUE(std::dynamic_pointer_cast<HomeVC>(top()));
    EXPECT_FALSE(preloadedNativeAd);
    EXPECT_TRUE(launchAdPending);
    // Home asks the notification centre (which answers on its own thread) whether it may send
    // its daily reminder; the picture waits for that answer's prompt (on screen, or waiting behind
    // the rating card), so it shows the same each run.
    ASSERT_TRUE(Foundation::MainLoop::instance().runUntil(
        [] { return UI::SystemPrompt::isShowing() || UI::SystemDialogQueue::waitingCount() > 0; }));
    TestSupport::advanceBy(0.5);
    screenshot("launch_offline_home");
}

TEST_F(LaunchAdsTest, AnInterstitialThatCannotBePresentedStillOpensTheFirstScreen)
{
    ServicesSettings::setOverride("consentForm", "unavailable");
    launch();
    TestSupport::advanceBy(0.5);
    // Something else is on screen when the interstitial arrives.
    auto blocker = std::make_shared<UI::ViewController>();
    launchScreen()->present(blocker, false);
    TestSupport::advanceBy(1.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<OnboardViewController>(top()));
    EXPECT_FALSE(launchAdPending);
}
