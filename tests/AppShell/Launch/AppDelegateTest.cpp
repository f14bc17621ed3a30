/*
 * Tests the app delegate's launch and activation work: the open counter, creation of the app
 * folder, cleanup of abandoned temporaries, the rule for showing an app-open ad on activation,
 * update checks and reachability across lifecycle events, the remote-config fetch feeding the
 * social kit, and the cover view around an app-open ad. The delegate works through shared
 * singletons and globals, so `SetUp` and `TearDown` reset a long list of them and remove the app
 * folder. Most tests use `CountingDelegate`, which turns app-open requests into counters. The last
 * two tests use a real `AppDelegate` with a house ad unit so that loading and presenting actually
 * happen. `Posts` counts two notifications for as long as it lives.
 */
#include "AppShell/AppDelegate.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/ReachabilityNetwork.h"
#include "TestSupport.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TemporaryFile.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/AnalyticsKits.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/Services/UpdateChecker.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/KeyboardManager.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserFolders.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Screens/Export/BoostedExport.h"
#include "Screens/Export/OutputFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using Foundation::MainLoop;
using Foundation::UserDefaults;

// Counts the app-open ad requests instead of reaching the advertising kit.
class CountingDelegate : public AppDelegate {
public:
    int shows = 0;
    int reloads = 0;
    // Both overrides let the activation and dismissal tests count requests without loading any ad.
    void showAppOpenAdIfAvailable() override { ++shows; }
    void reloadAppOpenAd() override { ++reloads; }
};

class AppDelegateTest : public ::testing::Test {
protected:
    // The "online" network switch gives reachability a network to report. Removing the app folder
    // makes the next launch the one that creates it.
    void SetUp() override
    {
        Services::ServicesSettings::clearOverrides();
        Services::setNetworkSwitch("online");
        Services::RemoteConfig::defaultInstance()->resetForTesting();
        Services::SocialSettings::resetForTesting();
        Services::UpdateChecker::shared().resetForTesting();
        ReachabilityNetwork::resetSharedForTesting();
        resetLaunchValuesForTesting();
        resetAdvertisingConfigForTesting();
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
    void TearDown() override
    {
        // Listening stops before the loop is drained, so no reachability callback carries into the
        // next test.
        ReachabilityNetwork::shared()->stopReachabilityListening();
        MainLoop::instance().runUntilIdle();
        UI::Application::shared().resetForTesting();
        ReachabilityNetwork::resetSharedForTesting();
        resetLaunchValuesForTesting();
        Services::setNetworkSwitch(std::nullopt);
        Services::ServicesSettings::clearOverrides();
        Foundation::Bundle::main().clearInfoValueOverrides();
    }
    // The folder that `launch` creates inside the documents directory.
    static std::string folder() { return documentsDirectory().appendingPathComponent(appFolderName).path(); }
    bool launch() { return delegate->didFinishLaunchingWithOptions(UI::Application::shared(), {}); }
    void activate() { delegate->applicationDidBecomeActive(UI::Application::shared()); }

    // How often each app notification was posted.
    struct Posts {
        int configFetch = 0;
        int activeTriggered = 0;
        // Kept so the destructor removes exactly these observers. The callbacks capture `this`, so
        // they must not outlive the object.
        Foundation::NotificationCenter::ObserverToken a, b;
        Posts()
        {
            auto& c = Foundation::NotificationCenter::defaultCenter();
            a = c.addObserver(kConfigFetchNotification, nullptr, [this](const auto&) { ++configFetch; });
            b = c.addObserver(kApplicationDidBecomeActiveTriggered, nullptr, [this](const auto&) { ++activeTriggered; });
        }
        ~Posts()
        {
            Foundation::NotificationCenter::defaultCenter().removeObserver(a);
            Foundation::NotificationCenter::defaultCenter().removeObserver(b);
        }
    };

    // A fresh delegate for each test. `FirstLaunchAgainstSecondLaunch` replaces it to stand for a
    // new process.
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
};

} // namespace

TEST_F(AppDelegateTest, FirstLaunchAgainstSecondLaunch)
{
    auto& defaults = UserDefaults::standard();
    {
        TestSupport::LogCapture log;
        EXPECT_TRUE(launch());
        EXPECT_TRUE(log.contains("New folder created successfully."));
        // A count of 1 is not printed, as the counter table below also shows.
        EXPECT_FALSE(log.contains("1"));
        EXPECT_EQ(defaults.integerForKey(kAppOpenedCountKey), 1);
        EXPECT_EQ(defaults.stringForKey(kCurrentVersionKey),
                  Foundation::Bundle::main().infoValue("CFBundleShortVersionString"));
        bool isDirectory = false;
        EXPECT_TRUE(Foundation::FileManager::fileExists(folder(), &isDirectory) && isDirectory);
        EXPECT_TRUE(UI::KeyboardManager::shared().isEnabled());
        EXPECT_TRUE(Services::Analytics::isConfigured());
        EXPECT_EQ(UI::UserNotificationCenter::current().delegate(), delegate);
        EXPECT_EQ(remoteConfig, Services::RemoteConfig::defaultInstance());
        EXPECT_EQ(remoteConfig->configSettings().minimumFetchInterval, 0);
    }
    // Drains work queued by the first launch before the second begins.
    MainLoop::instance().runUntilIdle();
    // The next launch: a newer bundle does not touch the stored version (home updates it).
    Foundation::Bundle::main().setInfoValueOverride("CFBundleShortVersionString", "9.9.9");
    // Stored defaults and the created folder remain, so this launch sees the folder already
    // present and a stored count of 1.
    delegate = std::make_shared<CountingDelegate>();
    TestSupport::LogCapture log;
    launch();
    EXPECT_TRUE(log.contains("Failed to create new folder."));
    EXPECT_TRUE(log.contains("2"));
    EXPECT_EQ(defaults.integerForKey(kAppOpenedCountKey), 2);
    // The stored version is still the first launch's, even though the bundle now reports a newer
    // one.
    EXPECT_NE(defaults.stringForKey(kCurrentVersionKey), std::optional<std::string>("9.9.9"));
    MainLoop::instance().runUntilIdle();
}

TEST_F(AppDelegateTest, ABundleWithoutAVersionStoresNone)
{
    // With no version in the bundle, the key is left absent rather than stored empty.
    Foundation::Bundle::main().setInfoValueOverride("CFBundleShortVersionString", std::nullopt);
    launch();
    EXPECT_FALSE(UserDefaults::standard().contains(kCurrentVersionKey));
    MainLoop::instance().runUntilIdle();
}

// Puts a plain file where the documents directory was. Trailing slashes are stripped first so
// ".moved" renames the directory itself. The launch still succeeds and counts, logs the failure
// with its reason, and the directory is restored afterwards.
TEST_F(AppDelegateTest, AFolderThatCannotBeMadeDoesNotStopTheLaunch)
{
    // A file where the documents folder should be: creating the folder inside it fails.
    std::string documents = documentsDirectory().path();
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    const std::string moved = documents + ".moved";
    std::filesystem::rename(documents, moved);
    { std::ofstream(documents) << "not a folder"; }
    TestSupport::LogCapture log;
    EXPECT_TRUE(launch());
    EXPECT_TRUE(log.containsPrefix("Failed to create new folder: "));
    EXPECT_EQ(UserDefaults::standard().integerForKey(kAppOpenedCountKey), 1);
    std::filesystem::remove(documents);
    std::filesystem::rename(moved, documents);
    MainLoop::instance().runUntilIdle();
}

// Live `TemporaryFile` objects stand for temporaries held by a running instance. The launch
// deletes only the unheld files of the app's two temporary kinds. A file that merely shares the
// "boost-" prefix survives.
TEST_F(AppDelegateTest, TheLaunchRemovesOnlyAbandonedExportAndCopyTemporaries)
{
    const std::string tmp = Foundation::AppDirectories::tmp();
    // Another running instance is writing these: their locks keep them.
    Foundation::TemporaryFile exporting(tmp, kExportTemporaryName);
    Foundation::TemporaryFile copying(tmp, UI::UserFolders::kCopyTemporaryName);
    // Left by instances that were killed mid-way.
    const std::string leftExport = tmp + "/boost-k1LL3d.m4a", leftCopy = tmp + "/import-k1LL3d.part";
    // Not the app's own temporaries.
    const std::string other = tmp + "/boost-notes.txt";
    // Creates the two abandoned temporaries and the unrelated file.
    for (const std::string& path : {leftExport, leftCopy, other}) std::ofstream(path) << "left";

    EXPECT_TRUE(launch());
    EXPECT_FALSE(std::filesystem::exists(leftExport));
    EXPECT_FALSE(std::filesystem::exists(leftCopy));
    EXPECT_TRUE(std::filesystem::exists(exporting.path()));
    EXPECT_TRUE(std::filesystem::exists(copying.path()));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove(other);
    MainLoop::instance().runUntilIdle();
}

// A missing value, or one that is not an integer such as the string "7", counts as zero and
// becomes 1. From 1 the count becomes 2 and is printed. Both max − 1 and max end at max, so the
// count saturates and is still printed. The parity check logs the count it reads.
TEST_F(AppDelegateTest, TheCounterCountsSaturatesAndTellsItsParity)
{
    struct Row {
        std::optional<Foundation::PropertyValue> stored;
        std::int64_t after;
        std::vector<std::string> lines;
    };
    const auto max = std::numeric_limits<std::int64_t>::max();
    const Row rows[] = {
        {std::nullopt, 1, {}},
        {Foundation::PropertyValue(std::string("7")), 1, {}}, // not an integer
        {Foundation::PropertyValue(std::int64_t{1}), 2, {"2"}},
        {Foundation::PropertyValue(max - 1), max, {std::to_string(max)}},
        {Foundation::PropertyValue(max), max, {std::to_string(max)}},
    };
    auto& defaults = UserDefaults::standard();
    for (const auto& row : rows) {
        if (row.stored) defaults.set(kAppOpenedCountKey, *row.stored);
        else defaults.removeObject(kAppOpenedCountKey);
        TestSupport::LogCapture log;
        incrementAppOpenCount();
        EXPECT_EQ(defaults.integerForKey(kAppOpenedCountKey), row.after);
        EXPECT_EQ(log.lines(), row.lines);
    }
    defaults.set(kAppOpenedCountKey, std::int64_t{3});
    TestSupport::LogCapture log;
    EXPECT_FALSE(isAppOpenCountEven());
    defaults.set(kAppOpenedCountKey, std::int64_t{4});
    EXPECT_TRUE(isAppOpenCountEven());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"App run count is : 3", "App run count is : 4"}));
}

// Rows give the stored form flag (nullopt = unset), `appOpenAllowed` and the skip flag going in,
// then the expected shows and skip flag afterwards. An ad is shown only for true/true/false. The
// skip flag is cleared only when the form flag and the permission are both true; otherwise it is
// carried over. Every activation posts the triggered notification once.
TEST_F(AppDelegateTest, TheActivationRuleAsOneTable)
{
    struct Row {
        std::optional<bool> formLoaded; // "userDefaultFormLoadKey"
        bool allowed;
        bool skip;
        int shows;
        bool skipAfter;
    };
    const Row rows[] = {
        {std::nullopt, true, false, 0, false}, {std::nullopt, true, true, 0, true},
        {false, true, false, 0, false},        {false, true, true, 0, true},
        {false, false, true, 0, true},         {true, false, false, 0, false},
        {true, false, true, 0, true},          {true, true, true, 0, false},
        {true, true, false, 1, false},
    };
    auto& defaults = UserDefaults::standard();
    for (const auto& row : rows) {
        if (row.formLoaded) defaults.set(kUserDefaultFormLoadKey, *row.formLoaded);
        else defaults.removeObject(kUserDefaultFormLoadKey);
        appOpenAllowed = row.allowed;
        skipNextAppOpenAd = row.skip;
        delegate->shows = 0;
        Posts posts;
        activate();
        const std::string which = std::to_string(row.formLoaded.value_or(-1)) + "/" + std::to_string(row.allowed) +
                                  "/" + std::to_string(row.skip);
        EXPECT_EQ(delegate->shows, row.shows) << which;
        EXPECT_EQ(skipNextAppOpenAd, row.skipAfter) << which;
        EXPECT_EQ(posts.activeTriggered, 1) << which;
        // Drains work each activation queued before the next row sets its flags.
        MainLoop::instance().runUntilIdle();
    }
}

// Activation fills the update checker's presentation from the bundle display name, a fixed title
// and a message with two `%@` slots, and no tint. It also stops reachability listening, though the
// first report of the launch still arrives. Foreground restarts listening; background and
// terminate stop it.
TEST_F(AppDelegateTest, AnActivationChecksForUpdatesAndStopsTheMonitor)
{
    Foundation::Bundle::main().setInfoValueOverride("CFBundleDisplayName", "Thrumbelt Test");
    launch();
    activate();
    auto& checker = Services::UpdateChecker::shared();
    EXPECT_EQ(checker.presentation.appName, "Thrumbelt Test");
    EXPECT_EQ(checker.presentation.alertTitle, "Update Available");
    EXPECT_EQ(checker.presentation.alertMessage, "A new version of %@ is available. Please update to version %@ now.");
    EXPECT_FALSE(checker.presentation.tintColor);
    EXPECT_FALSE(ReachabilityNetwork::shared()->reachabilityManager->isListening());
    // The first report of the launch still arrives.
    MainLoop::instance().runUntilIdle();
    EXPECT_TRUE(ReachabilityNetwork::shared()->isNetworkAvailable);
    delegate->applicationWillEnterForeground(UI::Application::shared());
    EXPECT_TRUE(ReachabilityNetwork::shared()->reachabilityManager->isListening());
    delegate->applicationDidEnterBackground(UI::Application::shared());
    EXPECT_FALSE(ReachabilityNetwork::shared()->reachabilityManager->isListening());
    delegate->applicationWillEnterForeground(UI::Application::shared());
    delegate->applicationWillTerminate(UI::Application::shared());
    EXPECT_FALSE(ReachabilityNetwork::shared()->reachabilityManager->isListening());
}

// A successful fetch posts the config notification once, and draining the loop adds no second
// post. The four-character masking is derived from the expected lines: the token
// ("local-placeholder-client-token") may appear in the log only as asterisks plus its last four
// characters. `std::search` requires the five expected lines in this order, side by side. No line
// may contain the token's readable prefix.
TEST_F(AppDelegateTest, ASuccessfulFetchSetsUpTheSocialKitMasksTheTokenAndPostsConfigFetchOnce)
{
    Posts posts;
    launch();
    TestSupport::LogCapture log;
    TestSupport::advanceBy(1.0);
    EXPECT_EQ(posts.configFetch, 1);
    EXPECT_EQ(Services::SocialSettings::appID(), "000000000000000");
    EXPECT_EQ(Services::SocialSettings::clientToken(), "local-placeholder-client-token");
    EXPECT_TRUE(Services::SocialSettings::isAutoLogAppEventsEnabled());
    const std::vector<std::string> expected{"000000000000000", "****oken", "-000000000000000", "-****oken", "-true"};
    auto lines = log.lines();
    auto at = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
    EXPECT_NE(at, lines.end()) << ::testing::PrintToString(lines);
    for (const auto& line : lines) EXPECT_EQ(line.find("local-placeholder"), std::string::npos) << line;
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(posts.configFetch, 1);
}

// A forced fetch failure still posts the config notification exactly once. It logs "Config not
// fetched" and an "Error: " line, and the social kit's app ID stays empty.
TEST_F(AppDelegateTest, AFailedFetchStillPostsConfigFetchWithoutTheSocialKit)
{
    Services::ServicesSettings::setOverride("remoteConfigFetch", "failure");
    Posts posts;
    TestSupport::LogCapture log;
    launch();
    TestSupport::advanceBy(1.0);
    EXPECT_EQ(posts.configFetch, 1);
    EXPECT_TRUE(log.contains("Config not fetched"));
    EXPECT_TRUE(log.containsPrefix("Error: "));
    EXPECT_EQ(Services::SocialSettings::appID(), "");
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(posts.configFetch, 1);
}

// Covering twice, as on two impressions, adds one cover view and logs two impressions, and turns
// off app-open showing. Removing the cover does not turn it back on; the dismissal callback does,
// and both dismissal and failed presentation ask for a reload.
TEST_F(AppDelegateTest, TheCoverViewOfAnAppOpenAdComesOnceAndGoesWithTheAd)
{
    auto window = std::make_shared<UI::Window>();
    auto root = std::make_shared<UI::ViewController>();
    UI::setRootViewController(*window, root);
    delegate->window = window;
    TestSupport::LogCapture log;
    delegate->coverScreenForAppOpenAd();
    delegate->coverScreenForAppOpenAd(); // a second impression
    EXPECT_FALSE(appOpenAllowed);
    int covers = 0;
    for (const auto& v : root->view()->subviews()) covers += v->accessibilityIdentifier() == "appOpenCoverView";
    EXPECT_EQ(covers, 1);
    EXPECT_EQ(appOpenCoverView->frame(), UI::Rect(0, 0, 390, 844));
    delegate->uncoverScreenAfterAppOpenAd();
    EXPECT_FALSE(appOpenCoverView->superview());
    EXPECT_FALSE(appOpenAllowed);
    delegate->appOpenAdDidDismiss();
    EXPECT_TRUE(appOpenAllowed);
    EXPECT_EQ(delegate->reloads, 1);
    delegate->appOpenAdFailedToPresent();
    EXPECT_EQ(delegate->reloads, 2);
    EXPECT_EQ(log.count("ad did record impression"), 2u);
}

// With a real delegate, the first activation only loads and the ad waits. The second presents it,
// and a second later the cover is in place and further app-open ads are off. A third activation
// while the ad is up adds nothing. Closing the ad removes the cover, turns showing back on and
// leaves a freshly loaded, unshown ad.
TEST_F(AppDelegateTest, AnAppOpenAdLoadedAtOneActivationIsShownAtTheNext)
{
    appOpenAdUnitID = "house-app-open";
    UI::DesktopServices::setRecorder([](const std::string&) { return true; });
    auto real = std::make_shared<AppDelegate>();
    auto window = std::make_shared<UI::Window>();
    auto root = std::make_shared<UI::ViewController>();
    UI::setRootViewController(*window, root);
    window->makeKeyAndVisible();
    real->window = window;
    UserDefaults::standard().set(kUserDefaultFormLoadKey, true);
    auto& app = UI::Application::shared();

    real->applicationDidBecomeActive(app); // loads; the ad waits
    TestSupport::advanceBy(1.0);
    ASSERT_TRUE(appOpenAd);
    EXPECT_FALSE(root->presentedViewController());

    real->applicationDidBecomeActive(app); // shows it
    EXPECT_TRUE(std::dynamic_pointer_cast<Services::FullScreenAdViewController>(root->presentedViewController()));
    TestSupport::advanceBy(1.0);
    EXPECT_FALSE(appOpenAllowed);
    ASSERT_TRUE(appOpenCoverView);
    EXPECT_TRUE(appOpenCoverView->superview());

    // While the ad is up, an activation shows nothing more.
    real->applicationDidBecomeActive(app);
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap("ad.close"));
    TestSupport::advanceBy(1.5);
    EXPECT_FALSE(appOpenCoverView->superview());
    EXPECT_TRUE(appOpenAllowed);
    EXPECT_FALSE(root->presentedViewController());
    // The dismissed ad was replaced by a fresh load.
    ASSERT_TRUE(appOpenAd);
    EXPECT_FALSE(appOpenAd->wasShown());
    UI::DesktopServices::setRecorder({});
}

// With "nofill", the failed load is printed with its error description and no ad is kept. After
// switching to "fill", the next activation tries again and loads one.
TEST_F(AppDelegateTest, AFailedAppOpenLoadIsPrintedAndTriedAgainLater)
{
    appOpenAdUnitID = "house-app-open";
    Services::ServicesSettings::setOverride("ads", "nofill");
    auto real = std::make_shared<AppDelegate>();
    UserDefaults::standard().set(kUserDefaultFormLoadKey, true);
    TestSupport::LogCapture log;
    real->applicationDidBecomeActive(UI::Application::shared());
    TestSupport::advanceBy(1.0);
    EXPECT_FALSE(appOpenAd);
    EXPECT_TRUE(log.containsPrefix("Failed to load app open ad: Error Domain="));
    Services::ServicesSettings::setOverride("ads", "fill");
    real->applicationDidBecomeActive(UI::Application::shared());
    TestSupport::advanceBy(1.0);
    EXPECT_TRUE(appOpenAd);
}
