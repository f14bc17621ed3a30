// The home interstitial's pacing: which taps present, the shared counter, the slot and the reload.
#include "AppShell/AdvertisingConfig.h"
#include "AppShell/InterstitialPacing.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

// Stands in for the home screen: the owner of the loads, reloading after a dismissal.
class HomeOwner : public Services::FullScreenContentDelegate {
public:
    // Counts the dismissal, then reloads the home slot with this owner so the next ad reports back
    // here too. `self` is filled in by `SetUp` right after `make_shared`, because a weak pointer
    // to the object cannot be set from its own constructor.
    void adDidDismissFullScreenContent(Services::FullScreenAd&) override
    {
        ++dismissals;
        reloadInterstitialAd(self.lock());
    }
    // Counts presentations that could not start. The test where another controller is already on
    // top expects exactly one.
    void adDidFailToPresentFullScreenContent(Services::FullScreenAd&, const Foundation::Error&) override { ++failures; }
    // Weak, so the owner does not keep itself alive through its own pointer.
    std::weak_ptr<HomeOwner> self;
    int dismissals = 0;
    int failures = 0;
};

// Counts the present entries in the "ads" platform log; each bool adds 0 or 1. Callers compare the
// count before and after a tap, because the log is cleared only once per case.
std::size_t presentCalls()
{
    std::size_t n = 0;
    for (const auto& entry : Foundation::platformLogEntries("ads")) n += entry == "ads: InterstitialAd present";
    return n;
}

class InterstitialPacingTest : public testing::Test {
protected:
    // Clears the environment variables and overrides so the ad mode comes from the defaults. Stubs
    // the desktop-services recorder to accept every request, points loads at the house
    // interstitial unit, and roots `home` in a window so presentations have a place to appear.
    void SetUp() override
    {
        ::unsetenv("THRUMBELT_ADS");
        ::unsetenv("THRUMBELT_NETWORK");
        Services::ServicesSettings::clearOverrides();
        Services::HouseAdInventory::resetRotationForTesting();
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
        resetAdvertisingConfigForTesting();
        resetInterstitialPacingForTesting();
        interstitialHomeAdUnitID = "house-interstitial-home";
        window = std::make_shared<UI::Window>();
        home = std::make_shared<UI::ViewController>();
        UI::setRootViewController(*window, home);
        owner = std::make_shared<HomeOwner>();
        owner->self = owner;
    }
    // Pacing, config, overrides and the recorder are shared across tests, so each one is put back
    // here.
    void TearDown() override
    {
        resetInterstitialPacingForTesting();
        resetAdvertisingConfigForTesting();
        Services::ServicesSettings::clearOverrides();
        UI::DesktopServices::setRecorder({});
    }

    // One main-loop tick lets the load finish. A fatal assertion inside a helper only leaves the
    // helper, so callers wrap it in `ASSERT_NO_FATAL_FAILURE`.
    void loadSlot()
    {
        loadHomeInterstitial(owner);
        Foundation::MainLoop::instance().advance(1);
        ASSERT_TRUE(homeInterstitialAd);
    }

    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::ViewController> home;
    std::shared_ptr<HomeOwner> owner;
};

} // namespace

// Each case gives the interval, the line printed per tap and the taps that present. With interval
// 3, taps 1 to 3 print 1, 2, 3 and tap 4 prints 0 and presents. Intervals of 0 or below present on
// every tap. The largest interval never presents within six taps.
TEST_F(InterstitialPacingTest, TheIntervalDecidesWhichTapsPresent)
{
    struct Case {
        std::int64_t interval;
        std::vector<std::string> printed;
        std::vector<int> presentingTaps;
    };
    const Case cases[] = {
        {1, {"1", "0", "1", "0", "1", "0"}, {2, 4, 6}},
        {0, {"0", "0", "0", "0", "0", "0"}, {1, 2, 3, 4, 5, 6}},
        {3, {"1", "2", "3", "0", "1", "2"}, {4}},
        {-1, {"0", "0", "0", "0", "0", "0"}, {1, 2, 3, 4, 5, 6}}, // below 0: as 0
        {-9000, {"0", "0", "0", "0", "0", "0"}, {1, 2, 3, 4, 5, 6}},
        {std::numeric_limits<std::int64_t>::max(), {"1", "2", "3", "4", "5", "6"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        // Each case starts from a reset counter, an empty log and a freshly loaded slot, so cases
        // cannot leak into each other.
        resetInterstitialPacingForTesting();
        Foundation::clearPlatformLog();
        adsShowCounter = c.interval;
        ASSERT_NO_FATAL_FAILURE(loadSlot());
        // Created after the load, so only the taps' output is captured.
        TestSupport::LogCapture console;
        std::vector<int> presenting;
        for (int tap = 1; tap <= 6; ++tap) {
            const auto before = presentCalls();
            showInterstitialIfDue(home);
            if (presentCalls() > before) presenting.push_back(tap);
        }
        EXPECT_EQ(console.lines(), c.printed);
        EXPECT_EQ(presenting, c.presentingTaps);
        // Lets a presentation settle, then dismisses it so `home` is free for the next case. The
        // dismissal also triggers the owner's reload.
        Foundation::MainLoop::instance().advance(1);
        if (auto vc = home->presentedViewController()) {
            vc->dismiss(false);
            Foundation::MainLoop::instance().advance(1);
        }
    }
}

// With the counter already at the largest value, two taps print that value and leave the counter
// there, instead of wrapping to a negative number.
TEST_F(InterstitialPacingTest, TheLargestIntervalAndCounterDoNotOverflow)
{
    adsShowCounter = std::numeric_limits<std::int64_t>::max();
    interstitialShowCounter = std::numeric_limits<std::int64_t>::max();
    TestSupport::LogCapture console;
    showInterstitialIfDue(home);
    showInterstitialIfDue(home);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"9223372036854775807", "9223372036854775807"}));
    EXPECT_EQ(interstitialShowCounter, std::numeric_limits<std::int64_t>::max());
}

// Taps from two different screens advance the same counter. The second tap, from the other screen,
// is the due one: it prints 0 and is the only present.
TEST_F(InterstitialPacingTest, TwoCallersShareOneCounter)
{
    ASSERT_NO_FATAL_FAILURE(loadSlot());
    auto otherScreen = std::make_shared<UI::ViewController>();
    TestSupport::LogCapture console;
    showInterstitialIfDue(home);       // the boost button
    showInterstitialIfDue(otherScreen); // the 3D-audio button, same counter
    showInterstitialIfDue(home);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_EQ(presentCalls(), 1u);
    EXPECT_EQ(interstitialShowCounter, 2);
}

// With nothing loaded, the second tap still prints 0 as a due tap does. No view controller is
// presented and nothing is logged as presented.
TEST_F(InterstitialPacingTest, ADueTapWithAnEmptySlotShowsNothingAndStillResets)
{
    TestSupport::LogCapture console;
    showInterstitialIfDue(home);
    showInterstitialIfDue(home);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(interstitialShowCounter, 1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_EQ(presentCalls(), 0u);
}

// With "nofill" every load fails. A failed reload leaves the earlier ad and its delegate in place.
// Only when the slot starts empty does a failing load leave it empty.
TEST_F(InterstitialPacingTest, AFailedLoadKeepsWhatTheSlotHolds)
{
    ASSERT_NO_FATAL_FAILURE(loadSlot());
    auto held = homeInterstitialAd;
    Services::ServicesSettings::setOverride("ads", "nofill");
    loadHomeInterstitial(owner);
    Foundation::MainLoop::instance().advance(1);
    EXPECT_EQ(homeInterstitialAd, held);
    EXPECT_EQ(held->fullScreenContentDelegate(), owner);

    resetInterstitialPacingForTesting();
    loadHomeInterstitial(owner); // a first load that fails leaves the slot empty
    Foundation::MainLoop::instance().advance(1);
    EXPECT_EQ(homeInterstitialAd, nullptr);
}

// Interval 0 makes every tap due. After closing the ad, 0.4 s is enough for the dismissal callback
// to run and start the reload, so the slot is briefly empty. A due tap in that gap shows nothing.
// One more second brings a new ad that the next tap presents.
TEST_F(InterstitialPacingTest, DismissalReloadsAndADueTapBeforeTheReloadShowsNothing)
{
    TestSupport::LogCapture console;
    adsShowCounter = 0;
    ASSERT_NO_FATAL_FAILURE(loadSlot());
    auto first = homeInterstitialAd;
    EXPECT_EQ(first->fullScreenContentDelegate(), owner);
    UI::TestDriver driver(window);

    showInterstitialIfDue(home);
    EXPECT_EQ(home->presentedViewController(), first->viewController());
    driver.advance(1);
    ASSERT_TRUE(driver.tap("ad.close"));
    driver.advance(0.4); // the dismissal has ended; the reload is under way
    EXPECT_EQ(owner->dismissals, 1);
    EXPECT_EQ(homeInterstitialAd, nullptr);

    showInterstitialIfDue(home); // due, but nothing to show
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_EQ(interstitialShowCounter, 1);

    driver.advance(1);
    ASSERT_TRUE(homeInterstitialAd);
    EXPECT_NE(homeInterstitialAd, first);
    EXPECT_EQ(homeInterstitialAd->fullScreenContentDelegate(), owner);
    showInterstitialIfDue(home);
    EXPECT_EQ(home->presentedViewController(), homeInterstitialAd->viewController());
}

// `home` is already presenting another controller, so the due tap cannot present. The owner sees
// one failure, the slot keeps the same ad, and once the blocker is dismissed the next due tap
// shows it.
TEST_F(InterstitialPacingTest, AFailedPresentationLeavesTheInterstitialForTheNextDueTap)
{
    TestSupport::LogCapture console;
    adsShowCounter = 0;
    ASSERT_NO_FATAL_FAILURE(loadSlot());
    auto ad = homeInterstitialAd;
    home->present(std::make_shared<UI::ViewController>(), false); // something else is on top
    showInterstitialIfDue(home);
    Foundation::MainLoop::instance().advance(0.1);
    EXPECT_EQ(owner->failures, 1);
    EXPECT_EQ(homeInterstitialAd, ad);
    home->dismiss(false);
    Foundation::MainLoop::instance().advance(0.1);
    showInterstitialIfDue(home);
    EXPECT_EQ(home->presentedViewController(), ad->viewController());
}
