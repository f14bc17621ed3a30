/*
 * Drives the launch screen through LaunchFixture. It checks that the storyboard roots the
 * navigation stack on the launch screen and that the network-check timer logs until reachability
 * reports a network. It also covers which transition animator is picked for each push and pop,
 * where a failed configuration fetch leads on a first and on a later run, and how each consent and
 * tracking outcome ends in the launch interstitial. The counting helpers read the platform log, so
 * they rely on the fixture clearing it before each test. The last test builds its own window to
 * count observer registrations without launching the app.
 */
#include "LaunchFixture.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TestDriver.h"
#include "Toolkit/ScreenTransitions.h"

#include <algorithm>

namespace {

using Foundation::MainLoop;
using Foundation::UserDefaults;
using Services::ServicesSettings;

// Stands for the options screen, which the launch screen recognises by its class name.
class OptionsViewController : public UI::ViewController {};

// Counts entries in the remoteconfig channel that begin with "remoteconfig: fetch ("; rfind
// starting at position 0 can only match at the start, so this is a prefix test.
int fetchesSeen()
{
    auto entries = Foundation::platformLogEntries("remoteconfig");
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](const std::string& e) { return e.rfind("remoteconfig: fetch (", 0) == 0; }));
}

// Counts the entries in the tracking channel that begin with "tracking: request", one for each
// authorisation request, using the same prefix test.
std::size_t trackingRequests()
{
    auto entries = Foundation::platformLogEntries("tracking");
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(),
                                                  [](const std::string& e) { return e.rfind("tracking: request", 0) == 0; }));
}

class LaunchScreenTest : public LaunchFixture {};

} // namespace

// The launch screen is set both as the stack's delegate and as its pop-gesture delegate, and its
// ads label is visible from the first layout.
TEST_F(LaunchScreenTest, TheStoryboardStartsOnTheLaunchScreenAsTheStacksDelegate)
{
    TestSupport::LogCapture log;
    launch();
    ASSERT_TRUE(nav());
    auto screen = launchScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(nav()->delegate(), screen);
    EXPECT_EQ(nav()->interactivePopGestureDelegate(), screen);
    EXPECT_TRUE(screen->adsLbl && !screen->adsLbl->isHidden());
    screenshot("launch_screen");
    // Every activation restarts the network check; it logs until the network is seen.
    MainLoop::instance().runUntilIdle();
    ASSERT_TRUE(screen->networkCheckTimer);
    // The kits are reset to online, so the first tick, just under the 1.05 s advanced here, logs
    // "Network active" and clears the timer.
    TestSupport::advanceBy(1.05);
    EXPECT_TRUE(log.contains("Network active"));
    EXPECT_FALSE(screen->networkCheckTimer);
}

// Offline, 2.05 s of virtual time gives two "Still Checking" lines, one per tick. Once
// isNetworkAvailable is set, the next tick logs "Network active" and clears the timer, so two
// further seconds add no line.
TEST_F(LaunchScreenTest, TheNetworkCheckLogsUntilTheNetworkIsSeen)
{
    Services::setNetworkSwitch("offline");
    launch();
    MainLoop::instance().runUntilIdle();
    auto screen = launchScreen();
    // The capture starts after the idle run, so only the lines the timer logs are counted.
    TestSupport::LogCapture log;
    TestSupport::advanceBy(2.05);
    EXPECT_EQ(log.count("Still Checking Network Availability"), 2u);
    ReachabilityNetwork::shared()->isNetworkAvailable = true;
    TestSupport::advanceBy(1.0);
    EXPECT_EQ(log.count("Network active"), 1u);
    EXPECT_FALSE(screen->networkCheckTimer);
    TestSupport::advanceBy(2.0);
    EXPECT_EQ(log.count("Still Checking Network Availability"), 2u);
}

// Each row gives an operation, its source and destination, and the animator expected. The rows
// show that a push to the options screen slides left to right whatever the source, onboarding to
// home drops top to bottom, and a pop from options to home slides right to left. Every other pair,
// including those with the launch screen and NavigationOperation::None, gets no animator.
TEST_F(LaunchScreenTest, TheTransitionChoice)
{
    launch();
    auto screen = launchScreen();
    auto options = std::make_shared<OptionsViewController>();
    auto onboard = std::make_shared<OnboardViewController>();
    auto home = std::make_shared<HomeVC>();
    using Op = UI::NavigationOperation;
    enum class Kind { None, LeftToRight, RightToLeft, TopToBottom };
    struct Row {
        Op op;
        std::shared_ptr<UI::ViewController> from, to;
        Kind kind;
    };
    const Row rows[] = {
        {Op::Push, home, options, Kind::LeftToRight},
        {Op::Push, onboard, options, Kind::LeftToRight}, // the destination is tested first
        {Op::Push, onboard, home, Kind::TopToBottom},
        {Op::Push, home, onboard, Kind::None},
        {Op::Push, screen, home, Kind::None},
        {Op::Pop, options, home, Kind::RightToLeft},
        {Op::Pop, onboard, screen, Kind::None},
        {Op::Pop, home, options, Kind::None},
        {Op::None, options, home, Kind::None},
    };
    for (const auto& row : rows) {
        auto animator = screen->animationControllerFor(*nav(), row.op, *row.from, *row.to);
        Kind kind = Kind::None;
        if (std::dynamic_pointer_cast<LeftToRightTransition>(animator)) kind = Kind::LeftToRight;
        if (std::dynamic_pointer_cast<RightToLeftTransition>(animator)) kind = Kind::RightToLeft;
        if (std::dynamic_pointer_cast<TopToBottomTransition>(animator)) kind = Kind::TopToBottom;
        // A non-null animator of none of the three known types fails here, because its kind stays
        // None while the animator is not null.
        EXPECT_EQ(kind == Kind::None, animator == nullptr);
        // &row - rows is the row's index in the table, printed so the failing case can be found.
        EXPECT_EQ(kind, row.kind) << static_cast<int>(&row - rows);
    }
}

// A later run with consent not required and every fetch failing: within 0.2 s home is pushed with
// animation. By 1.2 s the transition has ended, the launch ad unit is still empty, back swipes are
// off and the launch ad stays pending.
TEST_F(LaunchScreenTest, AFailedLaunchFetchOnALaterRunOpensHomeWithAnimationAndNoAds)
{
    UserDefaults::standard().set(kIsAlreadyLaunchedKey, true);
    ServicesSettings::setOverride("consentStatus", "notRequired");
    ServicesSettings::setOverride("remoteConfigFetch", "failure");
    TestSupport::LogCapture log;
    launch();
    TestSupport::advanceBy(0.2);
    // Both fetches failed: the launch's own and the launch screen's.
    EXPECT_TRUE(log.contains("Config not fetched"));
    EXPECT_EQ(fetchesSeen(), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<HomeVC>(top()));
    EXPECT_TRUE(nav()->isTransitioning()); // pushed with animation
    TestSupport::advanceBy(1.0);
    EXPECT_FALSE(nav()->isTransitioning());
    // Neither failed fetch supplied an advertising set-up, so the launch interstitial unit is
    // never filled.
    EXPECT_EQ(interstitialLaunchAdUnitID, "");
    EXPECT_FALSE(nav()->interactivePopGestureRecognizer().isEnabled());
    EXPECT_TRUE(launchAdPending);
}

// The first-run counterpart: with the fetch throttled, onboarding is already on top after 0.2 s
// and was pushed without animation.
TEST_F(LaunchScreenTest, AFailedLaunchFetchOnTheFirstRunOpensOnboardingWithoutAnimation)
{
    ServicesSettings::setOverride("consentStatus", "notRequired");
    ServicesSettings::setOverride("remoteConfigFetch", "throttled");
    launch();
    TestSupport::advanceBy(0.2);
    EXPECT_TRUE(std::dynamic_pointer_cast<OnboardViewController>(top()));
    EXPECT_FALSE(nav()->isTransitioning());
}

// Each row sets the consent form and consent update overrides and, when given, a forced tracking
// answer. It then checks the logged lines, the number of tracking requests and whether the form
// key was stored. With the form unavailable, the key is stored and nothing is requested. A consent
// error makes one request, or two when the answer stays notDetermined, and leaves the key unset.
// Every path still ends with two fetches and the interstitial presented.
TEST_F(LaunchScreenTest, TheConsentPaths)
{
    struct Row {
        const char* name;
        const char* form;      // "consentForm"
        const char* update;    // "consentUpdate"
        const char* tracking;  // "tracking" (forced answer), or null for the prompt
        std::vector<std::string> lines;
        std::size_t trackingRequests;
        bool formKey;
    };
    const Row rows[] = {
        {"form unavailable", "unavailable", nullptr, nullptr, {"---------Form Already Called----------"}, 0, true},
        {"consent error, denied", "available", "error", "denied", {}, 1, false},
        {"consent error, authorised", "available", "error", "authorized", {}, 1, false},
        {"consent error, not determined twice", "available", "error", "notDetermined", {}, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from a first run, and the form key is removed explicitly so that
        // no row inherits it from the row before.
        resetKits();
        UserDefaults::standard().removeObject(kUserDefaultFormLoadKey);
        ServicesSettings::setOverride("consentForm", row.form);
        if (row.update) ServicesSettings::setOverride("consentUpdate", row.update);
        if (row.tracking) ServicesSettings::setOverride("tracking", row.tracking);
        TestSupport::LogCapture log;
        launch();
        TestSupport::advanceBy(0.5);
        for (const auto& line : row.lines) EXPECT_TRUE(log.contains(line)) << line;
        if (row.update) {
            EXPECT_TRUE(log.containsPrefix("Error: "));
        }
        EXPECT_EQ(trackingRequests(), row.trackingRequests);
        EXPECT_EQ(UserDefaults::standard().boolForKey(kUserDefaultFormLoadKey), row.formKey);
        // The network step fetched the configuration again, read the advertising set-up and
        // presented the launch interstitial.
        EXPECT_EQ(fetchesSeen(), 2);
        TestSupport::advanceBy(1.0);
        EXPECT_FALSE(interstitialLaunchAdUnitID.empty());
        EXPECT_TRUE(std::dynamic_pointer_cast<Services::FullScreenAdViewController>(presented()));
        EXPECT_FALSE(launchAdPending);
        // The application is reset and 5 s are run so that the previous launch's timers and
        // interstitial have finished before the next row launches.
        UI::Application::shared().resetForTesting();
        TestSupport::advanceBy(5);
    }
}

// With a consent error and no forced tracking answer, the script records each prompt's title and
// returns nullopt, so the prompt stays on screen. Exactly one prompt is asked for, and
// skipNextAppOpenAd is set.
TEST_F(LaunchScreenTest, AConsentErrorAsksForTrackingWithThePrompt)
{
    ServicesSettings::setOverride("consentUpdate", "error");
    std::vector<std::string> prompts;
    UI::SystemPrompt::setScript([&](const UI::SystemPromptRequest& request) -> std::optional<int> {
        prompts.push_back(request.title);
        return std::nullopt; // shown as the person sees it
    });
    launch();
    TestSupport::advanceBy(1.0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(skipNextAppOpenAd);
    EXPECT_TRUE(UI::SystemPrompt::isShowing());
    screenshot("launch_tracking_prompt");
    // The script is cleared so the lambda, which holds a reference to the local vector, is not
    // called after this test returns.
    UI::SystemPrompt::setScript({});
}

// The subclass counts calls to handleConfigFetched and startNetworkCheckTimer instead of running
// them. After the first layout and two more viewWillAppear calls, one post of each notification
// reaches each handler once, which shows that repeated appearances register no extra observer. No
// application is launched; the window is built by hand.
TEST_F(LaunchScreenTest, ItsObserversAreRegisteredOnceAndItsSequenceRunsOnce)
{
    struct CountingLaunchScreen : LaunchScreenViewController {
        int fetched = 0;
        int timers = 0;
        void handleConfigFetched() override { ++fetched; }
        void startNetworkCheckTimer() override { ++timers; }
    };
    auto screen = std::make_shared<CountingLaunchScreen>();
    auto navigation = UI::NavigationController::make(screen);
    auto window = std::make_shared<UI::Window>();
    UI::setRootViewController(*window, navigation);
    window->layoutIfNeeded();
    // Coming back into view registers nothing more.
    screen->viewWillAppear(false);
    screen->viewWillAppear(false);
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.post(kConfigFetchNotification);
    center.post(kApplicationDidBecomeActiveTriggered);
    EXPECT_EQ(screen->fetched, 1);
    EXPECT_EQ(screen->timers, 1);
    EXPECT_EQ(navigation->delegate(), screen);
}
