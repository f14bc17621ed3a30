/*
 * Tests the application lifecycle, address opening, system prompts and the built-in settings and
 * store pages. Delegate and root view controller callbacks append to the global gEvents, so a test
 * can compare their exact order. The fixture clears that list, resets the shared application,
 * defines a one-scene storyboard, routes web addresses to a recorder and clears prompt scripts and
 * stored permission states; TearDown undoes these. Tests call launch(), then drain the main loop
 * or advance a TestDriver to reach states that arrive on later passes, such as becoming active or
 * a page finishing its slide.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Media/Authorization.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/PlatformPermissions.h"
#include "Platform/UI/SettingsPage.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/StorePageSheet.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace UI;

namespace {

// Global because the storyboard builds RecordingRoot through a factory that cannot reach the
// fixture. It is cleared in SetUp and in tests that count only later events.
std::vector<std::string> gEvents;

// The storyboard's initial scene. It logs when it is about to appear, which shows that its
// appearance follows didFinishLaunching.
class RecordingRoot : public ViewController {
public:
    void viewWillAppear(bool) override { gEvents.push_back("root viewWillAppear"); }
};

class RecordingDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(Application&, const LaunchOptions&) override
    {
        // Logs whether the window already exists when the delegate runs. The tests expect "window
        // set", so the application creates the window before this call.
        gEvents.push_back(window ? "didFinishLaunching (window set)" : "didFinishLaunching (no window)");
        // A kit's completion queued during the launch.
        Foundation::DispatchQueue::main().async([] { gEvents.push_back("kit completion"); });
        return true;
    }
    void applicationDidBecomeActive(Application&) override
    {
        gEvents.push_back("didBecomeActive");
        // Records the music authorization status as text each time the app becomes active. This
        // lets tests see what the app observes on returning from the settings page.
        musicStatusSeen = Media::toString(Media::LibraryAuthorization::status());
    }
    void applicationWillResignActive(Application&) override { gEvents.push_back("willResignActive"); }
    void applicationDidEnterBackground(Application&) override { gEvents.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(Application&) override { gEvents.push_back("willEnterForeground"); }
    void applicationWillTerminate(Application&) override { gEvents.push_back("willTerminate"); }
    std::string musicStatusSeen;
};

std::string screenshotPath(const std::string& name)
{
    // Creates the screenshot directory if needed; create_directories does nothing when it exists.
    // Returns "<dir>/<name>.png".
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    return std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name + ".png";
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gEvents.clear();
        Application::shared().resetForTesting();
        Storyboard::define("ApplicationTestMain")
            .scene("Root", [](Storyboard&) { return std::make_shared<RecordingRoot>(); })
            .initial("Root");
        // Opened web addresses are recorded here rather than opened. Returning true reports
        // success, so canOpenURL cases complete with true.
        DesktopServices::setRecorder([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        SystemPrompt::setScript({});
        // Each test starts with the music status not asked, cleared notification state and no
        // stored tracking or photos values.
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
        UserNotificationCenter::resetForTesting();
        PlatformPermissions::writeServicesValue(PlatformPermissions::kTrackingStatusKey, std::nullopt);
        PlatformPermissions::writeServicesValue(PlatformPermissions::kPhotosStatusKey, std::nullopt);
    }
    void TearDown() override
    {
        // Mirrors SetUp so a launched window, prompt scripts, bundle overrides and the storyboard
        // do not reach the next test.
        Application::shared().resetForTesting();
        SystemPrompt::setScript({});
        DesktopServices::setRecorder({});
        Media::LibraryAuthorization::setPrompt({});
        Foundation::Bundle::main().clearInfoValueOverrides();
        Storyboard::remove("ApplicationTestMain");
    }
    void launch()
    {
        // Launches the shared application with the fixture's delegate and storyboard. The first
        // main-loop pass runs inside this call.
        Application::shared().launch(delegate, "ApplicationTestMain");
    }
    // Valid only after launch, which sets the delegate's window.
    Window& window() { return *delegate->window; }

    // Shared with the application. Some tests replace or reset it to free the old window.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::vector<std::string> opened;
};

} // namespace

TEST_F(ApplicationTest, LaunchRunsFinishThenShowsTheWindowAndBecomesActiveOnALaterPass)
{
    launch();
    // The launch pass: the delegate first, then the root appears; nothing queued has run yet.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"didFinishLaunching (window set)", "root viewWillAppear"}));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(Window::keyWindow(), &window());
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Inactive);

    // Draining runs the completion queued during launch before didBecomeActive. Activation is
    // queued behind work queued in didFinishLaunching, and the app stays Inactive until then.
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"didFinishLaunching (window set)", "root viewWillAppear",
                                                 "kit completion", "didBecomeActive"}));
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Active);
}

TEST_F(ApplicationTest, ApplicationMainLaunchesRunsTheLoopAndTerminates)
{
    std::vector<std::string> seen;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        kApplicationDidBecomeActive, nullptr, [&](const auto&) { seen.push_back("notification: active"); });
    char name[] = "thrumbelt";
    // argv needs mutable char arrays, hence the local buffer. applicationMain launches, runs the
    // loop until it ends, calls willTerminate and returns 0.
    char* argv[] = {name, nullptr};
    const int status = applicationMain(1, argv, [this] { return delegate; }, "ApplicationTestMain");
    Foundation::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"didFinishLaunching (window set)", "root viewWillAppear",
                                                 "kit completion", "didBecomeActive", "willTerminate"}));
    // The active notification is posted once, alongside the delegate call.
    EXPECT_EQ(seen, std::vector<std::string>{"notification: active"});
}

TEST_F(ApplicationTest, MusicLibraryPromptMakesTheAppInactiveAndStoresTheAnswer)
{
    struct Case {
        int button;
        Media::AuthorizationStatus expected;
    };
    // The buttons are ordered "Don't Allow", "Allow", so index 1 gives Authorized and 0 gives
    // Denied.
    for (const Case& c : {Case{1, Media::AuthorizationStatus::Authorized}, Case{0, Media::AuthorizationStatus::Denied}}) {
        SCOPED_TRACE(c.button);
        gEvents.clear();
        Application::shared().resetForTesting();
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
        launch();
        Foundation::MainLoop::instance().runUntilIdle();
        // Clears the launch events so only the prompt's resign and become-active pair is compared.
        gEvents.clear();

        std::vector<std::string> titles;
        SystemPrompt::setScript([&](const SystemPromptRequest& request) -> std::optional<int> {
            titles.push_back(request.title);
            EXPECT_EQ(request.buttons, (std::vector<std::string>{"Don't Allow", "Allow"}));
            return c.button;
        });
        std::atomic<int> answered{-1};
        // answered is atomic because the callback writes it and the loop's predicate reads it. The
        // empty main-queue task gives the loop something to run, so runUntil re-checks the
        // predicate.
        Media::LibraryAuthorization::requestAuthorization([&](Media::AuthorizationStatus status) {
            answered = static_cast<int>(status);
            Foundation::DispatchQueue::main().async([] {});
        });
        ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return answered >= 0; }));
        Foundation::MainLoop::instance().runUntilIdle();
        EXPECT_EQ(answered, static_cast<int>(c.expected));
        EXPECT_EQ(Media::LibraryAuthorization::status(), c.expected);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_NE(titles[0].find("Music Library"), std::string::npos);
        // A prompt makes the app inactive without sending it to the background.
        EXPECT_EQ(gEvents, (std::vector<std::string>{"willResignActive", "didBecomeActive"}));
    }
}

TEST_F(ApplicationTest, MinimisingTheWindowSendsTheAppToTheBackgroundAndBack)
{
    launch();
    Foundation::MainLoop::instance().runUntilIdle();
    gEvents.clear();
    // Minimising sends the resign and background events at once. Restoring sends
    // willEnterForeground at once, but didBecomeActive only on a later pass.
    window().setMinimized(true);
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Background);
    window().setMinimized(false);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"willResignActive", "didEnterBackground", "willEnterForeground"}));
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(gEvents.back(), "didBecomeActive");
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Active);
}

TEST_F(ApplicationTest, TerminateCallsWillTerminateOnce)
{
    launch();
    Foundation::MainLoop::instance().runUntilIdle();
    Application::shared().terminate();
    // A second terminate adds no second willTerminate.
    Application::shared().terminate();
    EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "willTerminate"), 1);
}

TEST_F(ApplicationTest, OpensSettingsWebAndStoreAddressesAndRefusesTheRest)
{
    launch();
    Foundation::MainLoop::instance().runUntilIdle();
    struct Case {
        std::string address;
        bool can;
    };
    const std::vector<Case> cases = {
        {"https://example.org/page?q=1", true},
        {"http://example.org/", true},
        {"ftp://example.org/file", false},
        {"mailto:someone@example.org", false},
        {"tel:123", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto url = Foundation::URL::parse(c.address);
        ASSERT_TRUE(url);
        // Only http and https pass. Other schemes are refused and never reach the recorder.
        EXPECT_EQ(Application::shared().canOpenURL(*url), c.can);
        std::optional<bool> result;
        Application::shared().open(*url, [&](bool ok) { result = ok; });
        // result stays empty until the loop drains, even for refused addresses.
        EXPECT_FALSE(result); // the completion comes on a later pass
        Foundation::MainLoop::instance().runUntilIdle();
        EXPECT_EQ(result, c.can);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/page?q=1", "http://example.org/"}));
    EXPECT_FALSE(Application::shared().isSettingsPageOpen());

    auto settings = Foundation::URL::parse(Application::openSettingsURLString);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(Application::shared().canOpenURL(*settings));
    // The settings address opens the built-in page at once, without the recorder or a later pass.
    Application::shared().open(*settings);
    EXPECT_TRUE(Application::shared().isSettingsPageOpen());
}

TEST_F(ApplicationTest, SettingsAddressCannotBeOpenedWithoutAWindow)
{
    auto settings = Foundation::URL::parse(Application::openSettingsURLString);
    ASSERT_TRUE(settings);
    // No launch has run here, so there is no key window to show the settings page in.
    ASSERT_EQ(Window::keyWindow(), nullptr);
    EXPECT_FALSE(Application::shared().canOpenURL(*settings));
}

TEST_F(ApplicationTest, SettingsPageLeavesTheAppAndItsSwitchChangesWhatTheAppSees)
{
    launch();
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(delegate->musicStatusSeen, "notDetermined");
    gEvents.clear();

    Application::shared().open(*Foundation::URL::parse(Application::openSettingsURLString));
    // Opening settings resigns and backgrounds the app at once. The 0.5 s advance lets the page
    // slide in.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"willResignActive", "didEnterBackground"}));
    TestDriver driver(delegate->window);
    driver.advance(0.5);
    ASSERT_TRUE(driver.isVisible("settingsPage"));
    EXPECT_EQ(driver.text("settingsStatus.music"), "Not asked yet");
    EXPECT_FALSE(driver.require<Switch>("settingsSwitch.music").isOn());

    // Each tap writes the new permission state to its store straight away. Music becomes
    // Authorized and the status text becomes "Allowed".
    ASSERT_TRUE(driver.tap("settingsSwitch.music"));
    EXPECT_EQ(Media::LibraryAuthorization::status(), Media::AuthorizationStatus::Authorized);
    EXPECT_EQ(driver.text("settingsStatus.music"), "Allowed");
    ASSERT_TRUE(driver.tap("settingsSwitch.notifications"));
    EXPECT_EQ(UserNotificationCenter::storedAuthorizationStatus(), NotificationAuthorizationStatus::Authorized);
    ASSERT_TRUE(driver.tap("settingsSwitch.tracking"));
    // Two tracking taps turn it on, then off, leaving "denied".
    driver.advance(0.3); // the thumb slides over before the second tap
    ASSERT_TRUE(driver.tap("settingsSwitch.tracking"));
    EXPECT_EQ(PlatformPermissions::readServicesValue("trackingStatus"), "denied");
    ASSERT_TRUE(driver.tap("settingsSwitch.photos"));
    EXPECT_EQ(PlatformPermissions::readServicesValue("photosStatus"), "authorized");
    driver.advance(0.3);
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("settings_page")));
    // The second screenshot passes a scale of 1.
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("settings_page_1x"), 1));

    // Nothing reaches the app while it is away.
    EXPECT_EQ(gEvents.size(), 2u);
    // Going back foregrounds the app at once. didBecomeActive follows after the slide, and by then
    // the app sees music as authorized.
    ASSERT_TRUE(driver.tap("settingsBackButton"));
    EXPECT_FALSE(Application::shared().isSettingsPageOpen());
    EXPECT_EQ(gEvents.back(), "willEnterForeground");
    driver.advance(0.5);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"willResignActive", "didEnterBackground", "willEnterForeground",
                                                 "didBecomeActive"}));
    EXPECT_EQ(delegate->musicStatusSeen, "authorized");
    EXPECT_FALSE(driver.isVisible("settingsPage"));
}

TEST_F(ApplicationTest, TheSettingsPageIsFreedOnceItHasGoneWhetherOrNotItsSlideEnded)
{
    struct Case {
        const char* name;
        double shownFor;
        bool closed;
        double closingFor;
    };
    // The cases are: closed with the slide out finished; gone while sliding in; and gone while
    // sliding out, after 0.1 s of closing.
    const Case cases[] = {
        {"closed and slid out", 0.5, true, 0.5},
        {"the app went away while it slid in", 0.1, false, 0},
        {"the app went away while it slid out", 0.5, true, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().resetForTesting();
        delegate = std::make_shared<RecordingDelegate>();
        launch();
        Foundation::MainLoop::instance().runUntilIdle();
        Application::shared().open(*Foundation::URL::parse(Application::openSettingsURLString));
        std::weak_ptr<View> page;
        {
            // The driver lives in an inner scope so that its own reference to the page is dropped
            // before the weak pointer is checked.
            TestDriver driver(delegate->window);
            driver.advance(c.shownFor);
            ASSERT_TRUE(driver.find("settingsPage"));
            page = driver.find("settingsPage")->weak_from_this();
            if (c.closed) {
                ASSERT_TRUE(driver.tap("settingsBackButton"));
                driver.advance(c.closingFor);
            }
        }
        // Off screen: nothing keeps the page (nor its view).
        if (c.closingFor > 0.35) {
            EXPECT_TRUE(page.expired());
        }
        // Resetting the app, dropping the delegate and draining must free the page in every case,
        // including when its slide never ended.
        Application::shared().resetForTesting();
        delegate.reset();
        Foundation::MainLoop::instance().runUntilIdle();
        EXPECT_TRUE(page.expired());
    }
}

TEST_F(ApplicationTest, StoreAddressOpensTheStorePageSheetForItsKindOfPage)
{
    launch();
    Foundation::MainLoop::instance().runUntilIdle();
    const std::string scheme = Application::storeScheme;
    struct Case {
        std::string address;
        StorePageSheet::Kind kind;
        bool offline;
        const char* screenshot;
    };
    // The path chooses the kind of page: /app/<name> gives AppPage, /developer/<name> gives
    // DeveloperPage, and anything else gives NotFound, including /app/ with no name. The query is
    // ignored for the kind.
    const std::vector<Case> cases = {
        {scheme + "://apps.thrumbelt.example/app/thrumbelt?action=write-review", StorePageSheet::Kind::AppPage, false,
         "store_page_app"},
        {scheme + "://apps.thrumbelt.example/developer/thrumbelt", StorePageSheet::Kind::DeveloperPage, false,
         "store_page_developer"},
        {scheme + "://apps.thrumbelt.example/search?q=boost", StorePageSheet::Kind::NotFound, false, "store_page_not_found"},
        {scheme + "://apps.thrumbelt.example/app/", StorePageSheet::Kind::NotFound, false, nullptr},
        {scheme + "://apps.thrumbelt.example/app/thrumbelt", StorePageSheet::Kind::AppPage, true, "store_page_offline"},
    };
    bool offline = false;
    // The probe reads offline by reference, so a test can change the network state while a sheet
    // is showing.
    StorePageSheet::setOfflineProbe([&offline] { return offline; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        offline = c.offline;
        auto url = Foundation::URL::parse(c.address);
        ASSERT_TRUE(url);
        EXPECT_TRUE(Application::shared().canOpenURL(*url));
        Application::shared().open(*url);
        TestDriver driver(delegate->window);
        driver.advance(0.6);
        ASSERT_TRUE(driver.isVisible("storePage"));
        auto sheet = std::dynamic_pointer_cast<StorePageSheet>(topPresentedViewController(window()));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title(), "Store");
        EXPECT_EQ(sheet->kind(), c.kind);
        EXPECT_EQ(driver.text("storePageAddress"), c.address);
        const bool page = c.kind != StorePageSheet::Kind::NotFound;
        EXPECT_EQ(driver.isVisible("storePageIcon"), page);
        EXPECT_EQ(driver.isVisible("storePageName"), page);
        if (page) {
            EXPECT_EQ(driver.require<ImageView>("storePageIcon").image(), SystemPageStyle::appIcon());
        }
        // The heading shows on every page but AppPage, and reads "Page Not Found" on NotFound.
        EXPECT_EQ(driver.isVisible("storePageHeading"), c.kind != StorePageSheet::Kind::AppPage);
        if (c.kind == StorePageSheet::Kind::NotFound) {
            EXPECT_EQ(driver.text("storePageHeading"), "Page Not Found");
        }
        EXPECT_EQ(driver.isVisible("storePageNotice"), c.offline);
        if (c.offline) {
            EXPECT_EQ(driver.text("storePageNotice"), "Requires a network connection");
            offline = false; // the network comes back while the sheet shows
            // The 1.1 s waits let the sheet pick up the changed probe result. The notice hides
            // when the network returns and shows again when it goes away.
            driver.advance(1.1);
            EXPECT_FALSE(driver.isVisible("storePageNotice"));
            offline = true;
            driver.advance(1.1);
            EXPECT_TRUE(driver.isVisible("storePageNotice"));
        }
        if (c.screenshot) {
            EXPECT_TRUE(driver.saveScreenshot(screenshotPath(c.screenshot)));
        }
        // Copy Link puts the exact address on the clipboard. Done then dismisses the sheet within
        // 0.6 s.
        ASSERT_TRUE(driver.tap("storePageCopyLink"));
        EXPECT_EQ(TextInputModel::clipboardText(), c.address);
        ASSERT_TRUE(driver.tap("storePageDone"));
        driver.advance(0.6);
        EXPECT_FALSE(driver.isVisible("storePage"));
    }
    StorePageSheet::setOfflineProbe({});
    // Store addresses open the sheet inside the app and never reach the web recorder.
    EXPECT_TRUE(opened.empty());
}

TEST_F(ApplicationTest, BundleInformationCanBeReplacedAndRemoved)
{
    auto& bundle = Foundation::Bundle::main();
    ASSERT_TRUE(bundle.infoValue("CFBundleDisplayName"));
    bundle.setInfoValueOverride("CFBundleShortVersionString", "9.9.9");
    // A nullopt override hides a key that exists. Clearing the overrides brings back the bundle's
    // own values.
    bundle.setInfoValueOverride("CFBundleDisplayName", std::nullopt);
    EXPECT_EQ(bundle.infoValue("CFBundleShortVersionString"), "9.9.9");
    EXPECT_FALSE(bundle.infoValue("CFBundleDisplayName"));
    bundle.clearInfoValueOverrides();
    EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), "Thrumbelt");
}

TEST_F(ApplicationTest, SettingsPageOnATabletKeepsItsContentCentred)
{
    const DeviceProfile phone = DeviceProfile::current();
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    launch();
    Foundation::MainLoop::instance().runUntilIdle();
    Application::shared().open(*Foundation::URL::parse(Application::openSettingsURLString));
    TestDriver driver(delegate->window);
    driver.advance(0.5);
    auto& toggle = driver.require<Switch>("settingsSwitch.music");
    const Rect inWindow = toggle.convertRectTo(toggle.bounds(), &window());
    // The switch's right edge, in window coordinates, may sit at most 300 points right of the
    // window's centre, with 1 point of slack. This keeps it from stretching to the right edge of a
    // wide tablet window.
    EXPECT_LT(inWindow.maxX(), window().bounds().width() / 2 + 300 + 1);
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("settings_page_tablet"), 1));
    // Tears the page down before the phone profile is restored.
    Application::shared().resetForTesting();
    DeviceProfile::setCurrent(phone);
}

TEST_F(ApplicationTest, AnOnScreenNotificationPromptKeepsTheAppInactiveUntilItIsAnswered)
{
    launch();
    Foundation::MainLoop::instance().runUntilIdle();
    gEvents.clear();
    std::atomic<int> answers{0};
    std::atomic<bool> granted{false};
    UserNotificationCenter::current().requestAuthorization(
        NotificationAuthorizationOption::Alert | NotificationAuthorizationOption::Sound |
            NotificationAuthorizationOption::Badge,
        [&](bool ok, std::optional<std::string>) {
            granted = ok;
            ++answers;
            Foundation::DispatchQueue::main().async([] {});
        });
    TestDriver driver(delegate->window);
    // The request shows an on-screen alert. The app only resigns active, with no background
    // events, while the alert waits for an answer.
    driver.advance(0.5);
    ASSERT_TRUE(driver.isVisible("alert"));
    EXPECT_EQ(gEvents, std::vector<std::string>{"willResignActive"});
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Inactive);
    ASSERT_TRUE(driver.tap("alert.action.Don't Allow"));
    driver.advance(0.5);
    // Tapping "Don't Allow" delivers false once, stores Denied and returns the app to Active.
    ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return answers == 1; }));
    EXPECT_FALSE(granted);
    EXPECT_EQ(UserNotificationCenter::storedAuthorizationStatus(), NotificationAuthorizationStatus::Denied);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"willResignActive", "didBecomeActive"}));
}
