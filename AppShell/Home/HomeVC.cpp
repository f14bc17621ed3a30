/*
 * Runs the home screen's controller. viewDidLoad loads the interstitial, sizes the native-ad area
 * and starts the version and notification checks. The button actions lead into pushScene,
 * openAudioScreen or the music picker. Every callback that may arrive off the main thread is moved
 * onto the main queue and holds only a weak pointer, so a controller released in the meantime is
 * skipped. The picked song reaches its screen through HomeDependencies::handPickedSong, which is
 * called before the push. skipNextAppOpenAd is set just before a system permission prompt or the
 * permission alert appears.
 */
#include "AppShell/Home/HomeVC.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/AppDelegate.h"
#include "AppShell/AppSettingsOpener.h"
#include "AppShell/Home/HomeDependencies.h"
#include "AppShell/InterstitialPacing.h"
#include "AppShell/ReachabilityNetwork.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/Storyboard.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/VolumeSlider.h"

namespace {

// The native-ad area's height as a share of the root view's height; 0.2 is the same multiplier the
// scene starts with.
constexpr double kNativeAdShownMultiplier = 0.2;
// Collapses the area almost to nothing: on an 800-point root view it is 0.08 points tall, under
// the 1-point threshold the scene's layout uses to treat the area as not shown.
constexpr double kNativeAdHiddenMultiplier = 0.0001;

} // namespace

// Needs the controller to be owned by a shared_ptr, as makeHomeVCScene does; it cannot be used
// before that ownership exists.
std::shared_ptr<HomeVC> HomeVC::self()
{
    return std::static_pointer_cast<HomeVC>(shared_from_this());
}

std::weak_ptr<HomeVC> HomeVC::weakSelf()
{
    return self();
}

// Native ads are presented from this controller itself.
std::shared_ptr<UI::ViewController> HomeVC::nativeAdHostController()
{
    return shared_from_this();
}

// makeHomeVCScene supplies the root view; a controller built any other way falls back to the base
// view.
void HomeVC::loadView()
{
    if (sceneView) {
        setView(sceneView);
    } else {
        UI::ViewController::loadView();
    }
}

void HomeVC::viewDidLoad()
{
    UI::ViewController::viewDidLoad();

    // Loaded first, with this controller as delegate, so that each dismissal can reload the next
    // ad.
    loadHomeInterstitial(std::static_pointer_cast<Services::FullScreenContentDelegate>(self()));

    if (isAdsShown) {
        setupNativeAd();
        // replacingMultiplier gives back a new constraint, so the outlet is reassigned to it; a
        // missing outlet is left alone.
        if (nativeAdViewHeight) nativeAdViewHeight = replacingMultiplier(nativeAdViewHeight, kNativeAdShownMultiplier);
    } else {
        if (nativeAdViewHeight) nativeAdViewHeight = replacingMultiplier(nativeAdViewHeight, kNativeAdHiddenMultiplier);
        if (nativeAdPlaceholder) nativeAdPlaceholder->setHidden(true);
        // showLaunchPrompt reads this flag before asking for a review.
        sharedDefaults().set("isAlreadyLaunched", true);
    }

    runVersionCheck();

    // The centre answers on its own thread; the answer is handled on the main queue.
    auto weak = weakSelf();
    // Captures only the weak pointer, so a pending answer keeps no controller alive.
    UI::UserNotificationCenter::current().getNotificationSettings([weak](UI::NotificationSettings settings) {
        Foundation::DispatchQueue::main().async([weak, settings] {
            if (auto home = weak.lock()) home->handleNotificationSettings(settings);
        });
    });
}

void HomeVC::runVersionCheck()
{
    const std::optional<std::string> bundleVersion =
        Foundation::Bundle::main().infoValue("CFBundleShortVersionString");
    const std::optional<std::string> storedVersion = sharedDefaults().stringForKey("currentVersion");
    // Two empty optionals compare equal, so with no bundle version and nothing stored the prompt
    // still runs. For example, bundle "2.1" with stored "2.1" shows the prompt, while stored "2.0"
    // is overwritten with "2.1" and skips the prompt on this launch.
    if (bundleVersion == storedVersion) {
        showLaunchPrompt();
        return;
    }
    if (bundleVersion) {
        sharedDefaults().set("currentVersion", *bundleVersion);
    } else {
        sharedDefaults().removeObject("currentVersion");
    }
}

void HomeVC::showLaunchPrompt()
{
    if (!sharedDefaults().boolForKey("isAlreadyLaunched")) return;
    // The review request needs isAlreadyLaunched and an odd open count, such as the third open.
    if (!isAppOpenCountEven()) UI::StoreReviewController::requestReview();
}

// ---- Notifications ----

void HomeVC::handleNotificationSettings(const UI::NotificationSettings& settings)
{
    using Status = UI::NotificationAuthorizationStatus;
    switch (settings.authorizationStatus) {
    case Status::Authorized:
    case Status::Provisional:
        // Runs on each load while notifications are allowed, always under the same identifier.
        scheduleDailyNotification();
        break;
    case Status::NotDetermined:
        // Set before the system prompt appears. The answer is only logged; scheduling waits for a
        // later load whose status reads Authorized.
        skipNextAppOpenAd = true;
        UI::UserNotificationCenter::current().requestAuthorization(
            UI::NotificationAuthorizationOption::Alert | UI::NotificationAuthorizationOption::Sound |
                UI::NotificationAuthorizationOption::Badge,
            [](bool granted, std::optional<std::string>) { Foundation::log(granted ? "Yes" : "No"); });
        break;
    case Status::Denied:
    case Status::Ephemeral:
        break;
    }
}

void HomeVC::scheduleDailyNotification()
{
    UI::NotificationContent content;
    content.title = "Tintaria";
    content.body = "Make your world more colorful with printable coloring pages from Tintaria";
    content.sound = UI::NotificationSound::defaultSound();
    UI::DateComponents components;
    components.hour = 10;
    components.minute = 0;
    UI::NotificationRequest request;
    request.identifier = kDailyNotificationIdentifier;
    request.content = content;
    // The repeat flag makes the trigger fire each day at 10:00.
    request.trigger = UI::CalendarNotificationTrigger(components, true);
    UI::UserNotificationCenter::current().add(request);
}

// ---- Buttons ----

void HomeVC::moreClick(UI::Control& sender)
{
    auto weak = weakSelf();
    // The scene opens only in the press animation's completion, and only if the controller still
    // exists by then.
    animateButtonPress(sender, [weak] {
        if (auto home = weak.lock()) home->pushScene(kOptionsScene);
    });
}

void HomeVC::myCreationClick(UI::Control& sender)
{
    auto weak = weakSelf();
    animateButtonPress(sender, [weak] {
        if (auto home = weak.lock()) home->pushScene(kMyCreationScene);
    });
}

void HomeVC::boostVolumeClick(UI::Control& sender)
{
    auto weak = weakSelf();
    animateButtonPress(sender, [weak] {
        if (auto home = weak.lock()) home->openBoostScreen();
    });
}

void HomeVC::DAudioClick(UI::Control& sender)
{
    auto weak = weakSelf();
    animateButtonPress(sender, [weak] {
        if (auto home = weak.lock()) home->openDAudioScreen();
    });
}

void HomeVC::musicClick()
{
    // The picker skips the press animation, the network check and the pacing.
    openMusicPicker();
}

void HomeVC::pushScene(const std::string& identifier)
{
    auto board = storyboard();
    // A controller built in code may have no storyboard; any missing piece skips the push without
    // a message.
    auto next = board ? board->instantiateViewController(identifier) : nullptr;
    auto* nav = navigationController();
    if (!next || !nav) return;
    nav->pushViewController(next, true);
}

// ---- Boost and 3D audio ----

void HomeVC::openBoostScreen()
{
    openAudioScreen(kBoostScene);
}

void HomeVC::openDAudioScreen()
{
    openAudioScreen(kAudio3DScene);
}

void HomeVC::openAudioScreen(const std::string& targetScene)
{
    // Checked before pacing, so an offline tap never reaches showInterstitialIfDue.
    if (!ReachabilityNetwork::shared()->isNetworkAvailable) {
        showToast(*this, std::nullopt, "Please Check Your Internet");
        return;
    }
    // The interstitial may appear before access is asked for, which is why the permission alert
    // looks for the top-most presented controller.
    showInterstitialIfDue(shared_from_this());
    switch (Media::LibraryAuthorization::status()) {
    case Media::AuthorizationStatus::Authorized:
        pushScene(targetScene);
        break;
    case Media::AuthorizationStatus::NotDetermined: {
        auto weak = weakSelf();
        // targetScene is captured by copy, since the referenced string need not outlive the
        // asynchronous answer.
        Media::LibraryAuthorization::requestAuthorization([weak, targetScene](Media::AuthorizationStatus status) {
            Foundation::DispatchQueue::main().async([weak, targetScene, status] {
                if (auto home = weak.lock()) home->handleMusicLibraryAuthorization(status, targetScene);
            });
        });
        break;
    }
    case Media::AuthorizationStatus::Denied:
    case Media::AuthorizationStatus::Restricted:
    default: // any status the library may add later counts as refused
        showMusicLibraryPermissionAlert();
        break;
    }
}

void HomeVC::handleMusicLibraryAuthorization(Media::AuthorizationStatus status, const std::string& targetScene)
{
    if (status == Media::AuthorizationStatus::Authorized) {
        pushScene(targetScene);
    } else {
        showMusicLibraryPermissionAlert();
    }
}

void HomeVC::showMusicLibraryPermissionAlert()
{
    skipNextAppOpenAd = true;
    auto alert = UI::AlertController::make(
        "Permission Denied", "Music library access is required to select a song. Please allow access in Settings.",
        UI::AlertControllerStyle::Alert);
    alert->addAction(UI::AlertAction::make("Cancel", UI::AlertActionStyle::Cancel));
    alert->addAction(UI::AlertAction::make("OK", UI::AlertActionStyle::Default,
                                           [](UI::AlertAction& action) { openAppSettings(action); }));
    // A paced tap may just have presented the interstitial: present above whatever is on top.
    std::shared_ptr<UI::ViewController> top = shared_from_this();
    // Follows the presentation chain to its end; a controller that reports itself as its own
    // presented controller stops the walk instead of looping.
    while (auto presented = top->presentedViewController()) {
        if (presented == top) break;
        top = presented;
    }
    top->present(alert, true);
}

// ---- Music picker ----

void HomeVC::openMusicPicker()
{
    switch (Media::LibraryAuthorization::status()) {
    case Media::AuthorizationStatus::Authorized:
        presentMusicPicker();
        break;
    case Media::AuthorizationStatus::NotDetermined: {
        auto weak = weakSelf();
        Media::LibraryAuthorization::requestAuthorization([weak](Media::AuthorizationStatus status) {
            Foundation::DispatchQueue::main().async([weak, status] {
                if (auto home = weak.lock()) home->handleMusicPickerAuthorization(status);
            });
        });
        break;
    }
    case Media::AuthorizationStatus::Denied:
    case Media::AuthorizationStatus::Restricted:
    // Same rule as openAudioScreen: any status other than Authorized or NotDetermined shows the
    // alert.
    default:
        showMusicLibraryPermissionAlert();
        break;
    }
}

void HomeVC::handleMusicPickerAuthorization(Media::AuthorizationStatus status)
{
    if (status == Media::AuthorizationStatus::Authorized) {
        presentMusicPicker();
    } else {
        showMusicLibraryPermissionAlert();
    }
}

void HomeVC::presentMusicPicker()
{
    // The saved slider values are cleared to 0 before a new song is chosen.
    savedSliderHeight = 0;
    savedSliderProgress = 0;
    savedLastDragValue = 0;
    auto picker = Media::MediaPickerController::make(Media::MediaType::Music);
    // The picker's answers come back to mediaPickerDidPickItems or mediaPickerDidCancel on this
    // controller.
    picker->setDelegate(std::static_pointer_cast<Media::MediaPickerControllerDelegate>(self()));
    picker->setPrompt("Select a song");
    present(picker, true);
}

void HomeVC::mediaPickerDidPickItems(Media::MediaPickerController&, const Media::MediaItemCollection& collection)
{
    handlePickedMediaItems(collection);
}

void HomeVC::mediaPickerDidCancel(Media::MediaPickerController& picker)
{
    picker.dismiss(true);
}

void HomeVC::handlePickedMediaItems(const Media::MediaItemCollection& collection)
{
    // Dismisses whatever this controller presents, here the picker, before the next screen is
    // pushed.
    if (auto picker = presentedViewController()) picker->dismiss(true);
    auto item = collection.representativeItem();
    // An empty collection ends here, and no screen is pushed.
    if (!item) return;
    // A song with no title or artist is logged and handed on as "Unknown".
    const std::string title = item->title().value_or("Unknown");
    const std::string artist = item->artist().value_or("Unknown");
    Foundation::log("Selected song: " + title + " by " + artist);
    const auto assetURL = item->assetURL();
    // Without an asset URL there is nothing to give the next screen as songUrl, so the song is
    // logged and dropped.
    if (!assetURL) {
        Foundation::log("Asset URL is nil");
        return;
    }
    auto board = storyboard();
    auto next = board ? board->instantiateViewController(kPickedSongScene) : nullptr;
    auto* nav = navigationController();
    if (!next || !nav) return;
    // The fields are handed over before the push, so the next screen has them when it loads; true
    // is passed as fromMusic.
    HomeDependencies::handPickedSong(*next, *assetURL, title, true);
    nav->pushViewController(next, true);
}

// ---- The home interstitial's events ----

void HomeVC::adDidDismissFullScreenContent(Services::FullScreenAd&)
{
    // Each dismissal loads a fresh ad, so the next paced tap has one ready.
    reloadInterstitialAd(std::static_pointer_cast<Services::FullScreenContentDelegate>(self()));
}

void HomeVC::adDidFailToPresentFullScreenContent(Services::FullScreenAd&, const Foundation::Error&) {}
