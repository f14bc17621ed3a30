// The home screen: the routes of its buttons through the network check, the pacing and the
// music-library permission; the music picker and the picked song; the launch prompt; the
// native-ad area; the daily notification; and how it looks.
#include "AppShell/AdvertisingConfig.h"
#include "AppShell/AppDelegate.h"
#include "AppShell/Home/HomeDependencies.h"
#include "AppShell/Home/HomeVC.h"
#include "AppShell/Home/HomeVCScene.h"
#include "AppShell/InterstitialPacing.h"
#include "AppShell/MainStoryboard.h"
#include "AppShell/ReachabilityNetwork.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaPickerController.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/NativeAd.h"
#include "Platform/Services/NativeAdLoader.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Toast.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/Window.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/VolumeSlider.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using Foundation::MainLoop;
using Media::AuthorizationStatus;

// Stands in for a scene of another screen: remembers which identifier made it.
class StubScene : public UI::ViewController {
public:
    // The identifier this stub was made for, set by the factory registered in SetUp.
    std::string scene;
    // What the home screen handed over (picked-song boost screen).
    std::optional<std::string> songUrl;
    std::optional<std::string> nameMusic;
    std::optional<bool> fromMusic;
};

// The scene identifiers that SetUp replaces with stubs, so a push can be recognised by its scene
// name without building the real screens.
const std::vector<std::string>& stubScenes()
{
    static const std::vector<std::string> scenes{"MusicBoostVC", "MusicListVC", "MyCreationVC", "MusicControlVC"};
    return scenes;
}

// Creates the screenshot folder on each call so a file can always be written there.
std::string shotPath(const std::string& name)
{
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    return std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name;
}

// Each test opens its own home screen with openHome; SetUp and TearDown reset the many
// process-wide settings the screen reads (network, ads, pacing, permissions, prompts, stored
// defaults, storyboard), so no test's state reaches the next.
class HomeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Screenshots changes the current device profile; TearDown restores this one.
        savedProfile = UI::DeviceProfile::current();
        ::unsetenv("THRUMBELT_ADS");
        Services::ServicesSettings::clearOverrides();
        Services::ServicesSettings::setOverride("network", "online");
        Services::HouseAdInventory::resetRotationForTesting();
        // Recorders that accept every call; TearDown clears both.
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
        UI::Application::shared().resetForTesting();
        UI::StoreReviewController::resetForTesting();
        UI::UserNotificationCenter::resetForTesting();
        UI::UserNotificationCenter::setDesktopRecorder([](const UI::DesktopNotification&) { return true; });
        // Denied by default, so no notification is scheduled unless a test sets another status.
        UI::UserNotificationCenter::storeAuthorizationStatus(UI::NotificationAuthorizationStatus::Denied);
        UI::SystemPrompt::setScript({});
        resetAdvertisingConfigForTesting();
        resetInterstitialPacingForTesting();
        Media::LibraryAuthorization::setPrompt({});
        // Authorized by default, so the audio buttons push their scenes unless a test changes it.
        Media::LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Authorized);
        ReachabilityNetwork::resetSharedForTesting();
        ReachabilityNetwork::shared()->isNetworkAvailable = true;
        // Storing the bundle's own version makes the launch prompt see an unchanged version by
        // default; a missing bundle version stores an empty string.
        sharedDefaults().set("currentVersion", Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or(""));

        resetLaunchValuesForTesting();
        HomeDependencies::resetToDefaults();
        // The stub is not a MusicControlVC, so the hand-over is replaced by one that copies the
        // URL text, name and flag into a StubScene and ignores any other controller.
        HomeDependencies::handPickedSong = [](UI::ViewController& next, const Foundation::URL& url,
                                              const std::string& name, bool fromMusic) {
            if (auto* stub = dynamic_cast<StubScene*>(&next)) {
                stub->songUrl = url.absoluteString();
                stub->nameMusic = name;
                stub->fromMusic = fromMusic;
            }
        };

        // A fresh Main storyboard; the stub factories are added after defineMainStoryboard, and
        // the tests expect pushes of these four identifiers to yield StubScene.
        UI::Storyboard::remove("Main");
        defineMainStoryboard();
        for (const auto& id : stubScenes()) {
            // The identifier is captured by value so each factory keeps its own copy.
            UI::Storyboard::define("Main").scene(id, [id](UI::Storyboard&) {
                auto stub = std::make_shared<StubScene>();
                stub->scene = id;
                return stub;
            });
        }
    }

    void TearDown() override
    {
        // The window lets go of the stack first, then the main loop gets five seconds to run
        // pending timed work before the shared settings are reset.
        if (window) UI::setRootViewController(*window, nullptr);
        window.reset();
        nav.reset();
        home.reset();
        MainLoop::instance().advance(5);
        UI::DeviceProfile::setCurrent(savedProfile);
        Media::LibraryAuthorization::setPrompt({});
        Media::LibraryAuthorization::resetForTesting();
        UI::SystemPrompt::setScript({});
        UI::UserNotificationCenter::setDesktopRecorder({});
        UI::UserNotificationCenter::resetForTesting();
        UI::StoreReviewController::resetForTesting();
        UI::DesktopServices::setRecorder({});
        resetInterstitialPacingForTesting();
        resetAdvertisingConfigForTesting();
        ReachabilityNetwork::resetSharedForTesting();
        Services::ServicesSettings::clearOverrides();
        HomeDependencies::resetToDefaults();
        resetLaunchValuesForTesting();
        // Restores the unmodified Main storyboard, dropping the stubs and undoing the replacement
        // made by AMissingSceneSkipsThePushSilently.
        UI::Storyboard::remove("Main");
        defineMainStoryboard();
    }

    // The home screen at the bottom of a navigation stack in a key window, its load finished
    // (including the notification centre's answer, which comes from another thread).
    void openHome()
    {
        window = std::make_shared<UI::Window>();
        auto board = UI::Storyboard::named("Main");
        ASSERT_TRUE(board);
        // An ASSERT here returns only from openHome, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test.
        home = board->instantiate<HomeVC>("HomeVC");
        ASSERT_TRUE(home);
        nav = UI::NavigationController::make(home);
        window->makeKeyAndVisible();
        UI::setRootViewController(*window, nav);
        // The predicate never holds, so the loop runs the full 0.2 seconds; the one-second advance
        // and the layout then leave frames ready for taps and frame checks.
        MainLoop::instance().runUntil([] { return false; }, 0.2);
        TestSupport::advanceBy(1);
        window->layoutIfNeeded();
    }

    // The library's answer when it asks the person.
    void scriptLibraryPrompt(AuthorizationStatus answer)
    {
        // NotDetermined makes the screen ask; the prompt counts each call and answers at once with
        // the scripted status.
        Media::LibraryAuthorization::setStatusForTesting(AuthorizationStatus::NotDetermined);
        Media::LibraryAuthorization::setPrompt([this, answer](Media::LibraryAuthorization::Completion done) {
            ++libraryPrompts;
            done(answer);
        });
    }

    // Taps a button as a person does and lets the press animation and any hand-back finish.
    void tapAndSettle(const std::string& id)
    {
        UI::TestDriver driver(window);
        // Fails the test when no element with this identifier can be tapped.
        ASSERT_TRUE(driver.tap(id)) << id;
        TestSupport::advanceBy(0.5);
        // Stops early once a scene is pushed or an alert shows; when neither happens, as with a
        // missing scene, it waits the full two seconds.
        MainLoop::instance().runUntil([this] { return pushedScene() || alert(); }, 2);
        TestSupport::advanceBy(0.5);
    }

    std::shared_ptr<StubScene> pushedScene() const
    {
        // Null while the top is the home screen or any controller that is not a StubScene, such as
        // the options screen.
        return std::dynamic_pointer_cast<StubScene>(nav->topViewController());
    }
    std::shared_ptr<UI::AlertController> alert() const
    {
        // The topmost presented controller, so this is null when that is an interstitial rather
        // than an alert.
        return std::dynamic_pointer_cast<UI::AlertController>(UI::topPresentedViewController(*window));
    }

    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::NavigationController> nav;
    std::shared_ptr<HomeVC> home;
    UI::DeviceProfile savedProfile;
    // Number of library prompts in the current run; reset to 0 before each case.
    std::atomic<int> libraryPrompts{0};
};

// The permission alert's exact title, message, and its two actions in order: Cancel with the
// cancel style, then OK.
void expectPermissionAlert(const std::shared_ptr<UI::AlertController>& alert)
{
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Permission Denied");
    EXPECT_EQ(alert->message(), "Music library access is required to select a song. Please allow access in Settings.");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "Cancel");
    EXPECT_EQ(alert->actions()[0]->style(), UI::AlertActionStyle::Cancel);
    EXPECT_EQ(alert->actions()[1]->title(), "OK");
    EXPECT_EQ(alert->actions()[1]->style(), UI::AlertActionStyle::Default);
}

} // namespace

TEST_F(HomeTest, TheAudioButtonsFollowTheMusicLibraryPermission)
{
    // Every access state is tried on both audio buttons: ten runs, each on a freshly opened home
    // screen.
    enum class Access { Authorized, Denied, Restricted, AskThenAllow, AskThenRefuse };
    struct Case {
        const char* name;
        Access access;
        bool pushes;
    };
    const Case cases[] = {
        {"authorised", Access::Authorized, true},   {"denied", Access::Denied, false},
        {"restricted", Access::Restricted, false},  {"not determined, allow", Access::AskThenAllow, true},
        {"not determined, refuse", Access::AskThenRefuse, false},
    };
    const std::pair<const char*, const char*> buttons[] = {{"boostVolumeButton", "MusicBoostVC"},
                                                           {"dAudioButton", "MusicListVC"}};
    for (const auto& [button, scene] : buttons) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(button) + ", " + c.name);
            // Pacing and the app-open flag are reset per run, so the push and skipNextAppOpenAd
            // reflect that run only.
            resetInterstitialPacingForTesting();
            libraryPrompts = 0;
            skipNextAppOpenAd = false;
            switch (c.access) {
            case Access::Authorized: Media::LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Authorized); break;
            case Access::Denied: Media::LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Denied); break;
            case Access::Restricted: Media::LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Restricted); break;
            case Access::AskThenAllow: scriptLibraryPrompt(AuthorizationStatus::Authorized); break;
            case Access::AskThenRefuse: scriptLibraryPrompt(AuthorizationStatus::Denied); break;
            }
            ASSERT_NO_FATAL_FAILURE(openHome());
            ASSERT_NO_FATAL_FAILURE(tapAndSettle(button));
            // Only an undetermined status prompts; Denied and Restricted go straight to the alert.
            const bool asked = c.access == Access::AskThenAllow || c.access == Access::AskThenRefuse;
            EXPECT_EQ(libraryPrompts, asked ? 1 : 0);
            if (c.pushes) {
                auto pushed = pushedScene();
                ASSERT_TRUE(pushed);
                EXPECT_EQ(pushed->scene, scene);
                EXPECT_FALSE(alert());
                EXPECT_FALSE(skipNextAppOpenAd);
            } else {
                EXPECT_FALSE(pushedScene());
                ASSERT_NO_FATAL_FAILURE(expectPermissionAlert(alert()));
                EXPECT_TRUE(skipNextAppOpenAd) << "the alert makes the next activation skip the app-open ad";
            }
            // Clears this run's prompt so a later run with a fixed status cannot reach it.
            Media::LibraryAuthorization::setPrompt({});
        }
    }
}

TEST_F(HomeTest, ThePermissionAlertLeadsToTheSettings)
{
    Media::LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Denied);
    ASSERT_NO_FATAL_FAILURE(openHome());
    ASSERT_NO_FATAL_FAILURE(tapAndSettle("boostVolumeButton"));
    auto shown = alert();
    ASSERT_NO_FATAL_FAILURE(expectPermissionAlert(shown));
    EXPECT_FALSE(shown->actions()[0]->handler()) << "Cancel only closes the alert";
    EXPECT_TRUE(shown->actions()[1]->handler()) << "OK opens the settings";
    UI::TestDriver driver(window);
    // Saves the screen with the alert shown.
    EXPECT_TRUE(driver.saveScreenshot(shotPath("home_permission_alert.png")));
}

TEST_F(HomeTest, ADueTapPresentsTheInterstitialAndThePermissionStepStillShowsAboveIt)
{
    interstitialHomeAdUnitID = "house-interstitial-home";
    adsShowCounter = 0; // every tap is due
    // Each status gets a fresh pacing state and home screen; when denied, the alert is presented
    // by the interstitial and so shows above it, and when authorised the scene is pushed under it.
    for (auto status : {AuthorizationStatus::Denied, AuthorizationStatus::Authorized}) {
        SCOPED_TRACE(Media::toString(status));
        resetInterstitialPacingForTesting();
        Media::LibraryAuthorization::setStatusForTesting(status);
        ASSERT_NO_FATAL_FAILURE(openHome());
        ASSERT_TRUE(homeInterstitialAd) << "loaded when the home screen loaded";
        UI::TestDriver driver(window);
        ASSERT_TRUE(driver.tap("boostVolumeButton"));
        TestSupport::advanceBy(1);
        auto interstitial = nav->presentedViewController();
        ASSERT_TRUE(interstitial) << "the interstitial is on screen";
        if (status == AuthorizationStatus::Denied) {
            auto shown = alert();
            ASSERT_NO_FATAL_FAILURE(expectPermissionAlert(shown));
            EXPECT_EQ(shown->presentingViewController(), interstitial);
        } else {
            auto pushed = pushedScene();
            ASSERT_TRUE(pushed) << "pushed beneath the interstitial";
            EXPECT_EQ(pushed->scene, "MusicBoostVC");
        }
    }
}

TEST_F(HomeTest, AnOfflineTapShowsAToastAndIsNotCountedForPacing)
{
    ASSERT_NO_FATAL_FAILURE(openHome());
    ReachabilityNetwork::shared()->isNetworkAvailable = false;
    for (const char* button : {"boostVolumeButton", "dAudioButton"}) {
        SCOPED_TRACE(button);
        TestSupport::LogCapture console;
        UI::TestDriver driver(window);
        ASSERT_TRUE(driver.tap(button));
        // 0.4 seconds lets the toast appear; interstitialShowCounter stays at its starting 1 and
        // nothing is logged, so an offline tap is not counted.
        TestSupport::advanceBy(0.4);
        auto* message = driver.find<UI::Label>("toast.message");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), "Please Check Your Internet");
        EXPECT_EQ(interstitialShowCounter, 1);
        EXPECT_TRUE(console.lines().empty()) << "no pacing line";
        EXPECT_FALSE(pushedScene());
        // Three more seconds pass before the next button is tried.
        TestSupport::advanceBy(3);
    }
    // Back online, the next tap is the first paced one.
    ReachabilityNetwork::shared()->isNetworkAvailable = true;
    TestSupport::LogCapture console;
    ASSERT_NO_FATAL_FAILURE(tapAndSettle("dAudioButton"));
    // The first paced tap logs a line containing 1 and moves interstitialShowCounter from 1 to 2.
    EXPECT_TRUE(console.contains("1"));
    EXPECT_EQ(interstitialShowCounter, 2);
}

TEST_F(HomeTest, TheOtherButtonsOpenTheirScenes)
{
    ReachabilityNetwork::shared()->isNetworkAvailable = false; // neither needs the network
    ASSERT_NO_FATAL_FAILURE(openHome());
    ASSERT_NO_FATAL_FAILURE(tapAndSettle("myCreationButton"));
    ASSERT_TRUE(pushedScene());
    EXPECT_EQ(pushedScene()->scene, "MyCreationVC");
    // Pops without animation back to home before the second button; moreButton opens the real
    // options scene, which is not stubbed, so it is recognised by its restoration identifier.
    nav->popViewController(false);
    TestSupport::advanceBy(0.5);
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap("moreButton"));
    TestSupport::advanceBy(1);
    EXPECT_EQ(nav->topViewController()->restorationIdentifier(), "OptionsViewController");
}

TEST_F(HomeTest, AMissingSceneSkipsThePushSilently)
{
    // A storyboard that holds only the home screen.
    UI::Storyboard::remove("Main");
    // Only HomeVC is defined, so the MyCreationVC push finds no scene.
    UI::Storyboard::define("Main").scene("HomeVC", [](UI::Storyboard&) { return makeHomeVCScene(); });
    ASSERT_NO_FATAL_FAILURE(openHome());
    ASSERT_NO_FATAL_FAILURE(tapAndSettle("myCreationButton"));
    // The stack keeps just the home screen and no alert appears; tapAndSettle waits its full two
    // seconds here.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(alert());
}

TEST_F(HomeTest, TheLaunchPromptAsksForAReviewOnOddCountsWhileTheVersionIsUnchanged)
{
    const std::string bundle = Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool countEven;
        bool adsShown;
        bool prompts;
        std::optional<std::string> storedAfter;
    };
    // A review is asked for only when the stored version equals the bundle's and APP_OPENED_COUNT
    // is odd; isAdsShown makes no difference, and in every case the bundle's version ends up
    // stored and isAlreadyLaunched is set.
    const Case cases[] = {
        {"same version, odd count", bundle, false, true, true, bundle},
        {"same version, odd count, native ads off", bundle, false, false, true, bundle},
        {"same version, even count", bundle, true, true, false, bundle},
        {"changed version", std::string("0.0.1"), false, true, false, bundle},
        {"no stored version", std::nullopt, false, true, false, bundle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI::StoreReviewController::resetForTesting();
        sharedDefaults().removeObject("isAlreadyLaunched");
        if (c.stored) sharedDefaults().set("currentVersion", *c.stored);
        else sharedDefaults().removeObject("currentVersion");
        isAdsShown = c.adsShown;
        sharedDefaults().set("APP_OPENED_COUNT", c.countEven ? 2 : 3);
        ASSERT_NO_FATAL_FAILURE(openHome());
        EXPECT_EQ(UI::StoreReviewController::isShowing(), c.prompts);
        EXPECT_EQ(sharedDefaults().stringForKey("currentVersion"), c.storedAfter);
        EXPECT_TRUE(sharedDefaults().boolForKey("isAlreadyLaunched"));
    }
}

TEST_F(HomeTest, AMissingBundleVersionRemovesTheStoredOne)
{
    // With no bundle version, the stored "1.0" is removed and no review is asked for even though
    // the count 1 is odd; the override is cleared before the checks so later tests see the real
    // version.
    Foundation::Bundle::main().setInfoValueOverride("CFBundleShortVersionString", std::nullopt);
    sharedDefaults().set("currentVersion", "1.0");
    sharedDefaults().set("APP_OPENED_COUNT", 1);
    ASSERT_NO_FATAL_FAILURE(openHome());
    Foundation::Bundle::main().clearInfoValueOverrides();
    EXPECT_FALSE(sharedDefaults().contains("currentVersion"));
    EXPECT_FALSE(UI::StoreReviewController::isShowing());
}

TEST_F(HomeTest, WithNativeAdsOffTheAreaCollapsesAndTheFirstLaunchIsStillRecorded)
{
    isAdsShown = false;
    ASSERT_NO_FATAL_FAILURE(openHome());
    EXPECT_FALSE(home->nativeAdView) << "no native-ad card is attached";
    EXPECT_TRUE(home->nativeAdPlaceholder->isHidden());
    // A height multiplier of 0.0001 keeps the constraint active while collapsing the area to
    // almost nothing; a view 800 points high gives 0.08.
    EXPECT_DOUBLE_EQ(home->nativeAdViewHeight->multiplier(), 0.0001);
    EXPECT_TRUE(home->nativeAdViewHeight->isActive());
    EXPECT_TRUE(sharedDefaults().boolForKey("isAlreadyLaunched"));
}

TEST_F(HomeTest, WithNativeAdsOnTheAreaTakesAFifthOfTheScreen)
{
    isAdsShown = true;
    nativeHomeAdUnitID = "house-native-home";
    ASSERT_NO_FATAL_FAILURE(openHome());
    ASSERT_TRUE(home->nativeAdView) << "the native-ad card is attached";
    EXPECT_EQ(home->nativeAdView->superview(), home->nativeAdPlaceholder.get());
    EXPECT_EQ(home->nativeAdView->frame(), home->nativeAdPlaceholder->bounds()) << "the card fills the area";
    EXPECT_TRUE(home->nativeAdView->nativeAd()) << "the first home screen's own ad arrived";
    EXPECT_FALSE(home->nativeAdPlaceholder->isHidden());
    EXPECT_DOUBLE_EQ(home->nativeAdViewHeight->multiplier(), 0.2);
    // The 0.2 multiplier gives a fifth of the view's height, within half a point: a view 844
    // points high gives about 168.8.
    EXPECT_NEAR(home->nativeAdPlaceholder->frame().height(), home->view()->bounds().height() * 0.2, 0.5);
    // The cards stay clear of it.
    EXPECT_LE(home->myCreationButton->frame().maxY(), home->nativeAdPlaceholder->frame().minY());
}

TEST_F(HomeTest, AtRestNothingIsRepainted)
{
    for (bool ads : {false, true}) {
        SCOPED_TRACE(ads ? "native ad shown" : "no ads");
        isAdsShown = ads;
        nativeHomeAdUnitID = ads ? "house-native-home" : "";
        ASSERT_NO_FATAL_FAILURE(openHome());
        TestSupport::advanceBy(3); // what the arrival moves ends
        // After three seconds of settling, five more seconds stepped at 60 frames a second must
        // add no repaints, with and without the native ad.
        const auto repaints = window->repaintCount();
        TestSupport::advanceBy(5, 1.0 / 60);
        EXPECT_EQ(window->repaintCount(), repaints);
        // Detaches the stack before the next round opens a new window.
        UI::setRootViewController(*window, nullptr);
    }
}

TEST_F(HomeTest, TheDailyNotificationFollowsTheNotificationStatus)
{
    using Status = UI::NotificationAuthorizationStatus;
    struct Case {
        Status status;
        bool schedules;
    };
    // Authorized and Provisional schedule the daily request; Denied and Ephemeral schedule
    // nothing.
    for (const Case& c : {Case{Status::Authorized, true}, Case{Status::Provisional, true}, Case{Status::Denied, false},
                          Case{Status::Ephemeral, false}}) {
        SCOPED_TRACE(UI::toString(c.status));
        UI::UserNotificationCenter::current().removeAllPendingRequests();
        UI::UserNotificationCenter::storeAuthorizationStatus(c.status);
        skipNextAppOpenAd = false;
        ASSERT_NO_FATAL_FAILURE(openHome());
        // Scheduling is awaited for up to half a second; when nothing is scheduled the wait runs
        // to its end.
        MainLoop::instance().runUntil([] { return !UI::UserNotificationCenter::current().pendingRequests().empty(); }, 0.5);
        const auto pending = UI::UserNotificationCenter::current().pendingRequests();
        // With a status already decided the app-open flag stays clear, unlike the first-request
        // case below.
        EXPECT_FALSE(skipNextAppOpenAd);
        if (!c.schedules) {
            EXPECT_TRUE(pending.empty());
            continue;
        }
        // One repeating request, "testNotification", at 10:00 with the default sound.
        ASSERT_EQ(pending.size(), 1u);
        const auto& request = pending[0];
        EXPECT_EQ(request.identifier, "testNotification");
        EXPECT_EQ(request.content.title, "Tintaria");
        EXPECT_EQ(request.content.body, "Make your world more colorful with printable coloring pages from Tintaria");
        ASSERT_TRUE(request.content.sound);
        EXPECT_EQ(request.content.sound->name, "default");
        ASSERT_TRUE(request.trigger);
        EXPECT_EQ(request.trigger->dateComponents().hour, 10);
        EXPECT_EQ(request.trigger->dateComponents().minute, 0);
        EXPECT_TRUE(request.trigger->repeats());
    }
}

TEST_F(HomeTest, TheFirstGrantSchedulesNothingUntilTheNextHomeScreen)
{
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allow" : "don't allow");
        // Each round starts undetermined, with a scripted prompt that counts its calls.
        UI::UserNotificationCenter::resetForTesting();
        UI::UserNotificationCenter::storeAuthorizationStatus(UI::NotificationAuthorizationStatus::NotDetermined);
        int prompts = 0;
        UI::SystemPrompt::setScript([&prompts, allow](const UI::SystemPromptRequest& request) -> std::optional<int> {
            ++prompts;
            // Allowing picks the last button and refusing the first: with two buttons, indexes 1
            // and 0.
            return allow ? static_cast<int>(request.buttons.size()) - 1 : 0;
        });
        skipNextAppOpenAd = false;
        TestSupport::LogCapture console;
        ASSERT_NO_FATAL_FAILURE(openHome());
        // Waits up to five seconds for the "Yes" or "No" log line that marks the answer.
        ASSERT_TRUE(MainLoop::instance().runUntil([&] { return console.contains(allow ? "Yes" : "No"); }, 5));
        EXPECT_EQ(prompts, 1);
        EXPECT_TRUE(skipNextAppOpenAd) << "set (on the main queue) before the permission prompt";
        // Even an allowed first request schedules nothing on this opening.
        EXPECT_TRUE(UI::UserNotificationCenter::current().pendingRequests().empty());

        // The next creation of the home screen schedules it, once allowed.
        ASSERT_NO_FATAL_FAILURE(openHome());
        MainLoop::instance().runUntil([] { return !UI::UserNotificationCenter::current().pendingRequests().empty(); }, 0.5);
        // Reopening schedules one request only when the answer was allow.
        EXPECT_EQ(UI::UserNotificationCenter::current().pendingRequests().size(), allow ? 1u : 0u);
        UI::SystemPrompt::setScript({});
    }
}

TEST_F(HomeTest, TheMusicButtonPresentsThePickerWithoutNetworkOrPacing)
{
    ReachabilityNetwork::shared()->isNetworkAvailable = false;
    // Non-zero slider values show that opening the picker resets all three to 0.
    savedSliderHeight = 120;
    savedSliderProgress = 2.5;
    savedLastDragValue = 40;
    ASSERT_NO_FATAL_FAILURE(openHome());
    TestSupport::LogCapture console;
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap("musicButton"));
    TestSupport::advanceBy(1);
    auto picker = std::dynamic_pointer_cast<Media::MediaPickerController>(home->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->prompt(), "Select a song");
    EXPECT_EQ(picker->delegate(), std::static_pointer_cast<Media::MediaPickerControllerDelegate>(home));
    EXPECT_EQ(savedSliderHeight, 0);
    EXPECT_EQ(savedSliderProgress, 0);
    EXPECT_EQ(savedLastDragValue, 0);
    // The tap works offline and is not paced: interstitialShowCounter stays 1.
    EXPECT_EQ(interstitialShowCounter, 1);
    EXPECT_FALSE(console.contains("1")) << "no pacing line";
    picker->cancel();
    TestSupport::advanceBy(1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(HomeTest, TheMusicButtonAsksForAccessAndRefusalKeepsTheSliderValues)
{
    // An allowed prompt shows the picker and resets the progress to 0; a refused one shows the
    // permission alert and keeps 2.5.
    for (auto answer : {AuthorizationStatus::Authorized, AuthorizationStatus::Denied}) {
        SCOPED_TRACE(Media::toString(answer));
        savedSliderProgress = 2.5;
        scriptLibraryPrompt(answer);
        ASSERT_NO_FATAL_FAILURE(openHome());
        UI::TestDriver driver(window);
        ASSERT_TRUE(driver.tap("musicButton"));
        // Waits up to two seconds for the home screen to present something.
        MainLoop::instance().runUntil([this] { return home->presentedViewController() != nullptr; }, 2);
        TestSupport::advanceBy(1);
        if (answer == AuthorizationStatus::Authorized) {
            EXPECT_TRUE(std::dynamic_pointer_cast<Media::MediaPickerController>(home->presentedViewController()));
            EXPECT_EQ(savedSliderProgress, 0);
        } else {
            ASSERT_NO_FATAL_FAILURE(expectPermissionAlert(alert()));
            EXPECT_EQ(savedSliderProgress, 2.5);
        }
    }
}

TEST_F(HomeTest, APickedSongOpensThePickedSongBoostScreen)
{
    const auto url = Foundation::URL::fileURL(TestSupport::temporaryRoot() + "/Music/Night Drive.m4a");
    struct Case {
        const char* name;
        Media::MediaItem::Properties properties;
        std::string printed;
        bool pushes;
        std::string nameMusic;
    };
    // Missing title or artist prints "Unknown" for each and passes "Unknown" as the name; without
    // an asset URL the selection is logged, "Asset URL is nil" is printed and nothing is pushed.
    const Case cases[] = {
        {"title and artist",
         {{Media::MediaItemProperty::title, std::string("Night Drive")},
          {Media::MediaItemProperty::artist, std::string("The Owls")},
          {Media::MediaItemProperty::assetURL, url}},
         "Selected song: Night Drive by The Owls", true, "Night Drive"},
        {"no title or artist", {{Media::MediaItemProperty::assetURL, url}}, "Selected song: Unknown by Unknown", true,
         "Unknown"},
        {"no asset URL", {{Media::MediaItemProperty::title, std::string("Cloud Song")}},
         "Selected song: Cloud Song by Unknown", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openHome());
        UI::TestDriver driver(window);
        ASSERT_TRUE(driver.tap("musicButton"));
        TestSupport::advanceBy(1);
        auto picker = std::dynamic_pointer_cast<Media::MediaPickerController>(home->presentedViewController());
        ASSERT_TRUE(picker);
        // Captured after the picker shows, so only the selection's output is checked.
        TestSupport::LogCapture console;
        picker->select(std::make_shared<Media::MediaItem>(c.properties));
        TestSupport::advanceBy(1);
        EXPECT_EQ(home->presentedViewController(), nullptr) << "the picker is dismissed";
        EXPECT_TRUE(console.contains(c.printed));
        EXPECT_EQ(console.contains("Asset URL is nil"), !c.pushes);
        auto pushed = pushedScene();
        if (!c.pushes) {
            EXPECT_FALSE(pushed);
            continue;
        }
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->scene, "MusicControlVC");
        // The URL is compared as absolute text, as the SetUp hand-over stored it, and fromMusic is
        // true for every pick from the picker.
        EXPECT_EQ(pushed->songUrl, url.absoluteString());
        EXPECT_EQ(pushed->nameMusic, c.nameMusic);
        EXPECT_EQ(pushed->fromMusic, true);
    }
}

TEST_F(HomeTest, AnEmptyPickDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openHome());
    TestSupport::LogCapture console;
    // Calls the handler directly with an empty collection: nothing is logged and nothing is
    // pushed.
    home->handlePickedMediaItems(Media::MediaItemCollection({}));
    TestSupport::advanceBy(1);
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(HomeTest, Screenshots)
{
    struct Shot {
        const char* file;
        UI::DeviceProfile profile;
        bool ads;
    };
    UI::DeviceProfile dark = UI::DeviceProfile::phone();
    dark.appearance = UI::Appearance::Dark;
    UI::DeviceProfile tablet = UI::DeviceProfile::tablet();
    tablet.appearance = UI::Appearance::Dark;
    // Four shots: light phone, dark phone, dark phone with the native-ad area, and dark tablet.
    for (const Shot& shot : {Shot{"home.png", UI::DeviceProfile::phone(), false}, Shot{"home_dark.png", dark, false},
                             Shot{"home_ad_area.png", dark, true}, Shot{"home_tablet.png", tablet, false}}) {
        SCOPED_TRACE(shot.file);
        UI::DeviceProfile::setCurrent(shot.profile);
        isAdsShown = shot.ads;
        nativeHomeAdUnitID = "house-native-home";
        sharedDefaults().removeObject("isAlreadyLaunched");
        ASSERT_NO_FATAL_FAILURE(openHome());
        UI::TestDriver driver(window);
        EXPECT_TRUE(driver.isVisible("boostVolumeButton"));
        EXPECT_TRUE(driver.isVisible("dAudioButton"));
        EXPECT_TRUE(driver.isVisible("musicButton"));
        EXPECT_TRUE(driver.isVisible("myCreationButton"));
        EXPECT_TRUE(driver.isVisible("moreButton"));
        // Everything fits on the screen, above the safe area's bottom.
        const double bottom = home->view()->bounds().height() - shot.profile.safeAreaInsets.bottom;
        EXPECT_LE(home->myCreationButton->frame().maxY(), bottom);
        EXPECT_TRUE(driver.saveScreenshot(shotPath(shot.file)));
    }
}

TEST_F(HomeTest, ADismissedInterstitialIsReplacedByAFreshLoad)
{
    interstitialHomeAdUnitID = "house-interstitial-home";
    ASSERT_NO_FATAL_FAILURE(openHome());
    auto first = homeInterstitialAd;
    ASSERT_TRUE(first);
    // The home screen is the interstitial's full-screen content delegate, so the test can call its
    // callbacks directly.
    EXPECT_EQ(first->fullScreenContentDelegate(), std::static_pointer_cast<Services::FullScreenContentDelegate>(home));
    home->adDidDismissFullScreenContent(*first);
    EXPECT_FALSE(homeInterstitialAd) << "the slot empties at once";
    // Within two seconds a new interstitial, not the dismissed one, fills the slot again.
    TestSupport::advanceBy(2);
    ASSERT_TRUE(homeInterstitialAd);
    EXPECT_NE(homeInterstitialAd, first);
    // A failed presentation keeps the interstitial for the next due tap.
    auto second = homeInterstitialAd;
    home->adDidFailToPresentFullScreenContent(*second, Foundation::Error("test", 1, "busy"));
    EXPECT_EQ(homeInterstitialAd, second);
}
