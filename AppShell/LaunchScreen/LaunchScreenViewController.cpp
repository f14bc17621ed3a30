/*
 * Runs the launch as a chain of callbacks, each holding the screen weakly. The config-fetch
 * notification starts consent. Consent either leads straight to the network step or goes through
 * one or two tracking-authorisation prompts first. The network step fetches and activates the
 * remote configuration, preloads the native ad when ads are on, and loads the launch interstitial;
 * that ad's failure or dismissal pushes home or onboarding. Separately, each time the app becomes
 * active a one-second timer polls reachability, and the screen chooses the slide of some pushes
 * and pops as the stack's delegate.
 */
#include "AppShell/LaunchScreen/LaunchScreenViewController.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/AppDelegate.h"
#include "AppShell/Home/HomeVC.h"
#include "AppShell/NativeAd/NativeAdPresentation.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "AppShell/ReachabilityNetwork.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Services/Consent.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Storyboard.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/ScreenTransitions.h"
#include "Toolkit/Theme.h"

#include <cstdlib>
#include <cxxabi.h>
#include <string_view>
#include <typeinfo>

// Cleared only in handleLaunchInterstitialLoad, just before the launch interstitial is presented;
// while it is false, handleConfigFetched returns at once.
bool launchAdPending = true;

namespace {

// The options screen is built beside this one; it is recognised by its class name (in any
// namespace) so that the launch screen does not depend on it.
bool isOptionsScreen(const UI::ViewController& controller)
{
    // __cxa_demangle allocates the name with malloc, hence the unique_ptr with std::free; a failed
    // demangle (status not 0) counts as no match.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(controller).name(), nullptr, nullptr, &status),
                                                std::free);
    if (status != 0 || !name) return false;
    const std::string_view full(name.get());
    constexpr std::string_view kName = "OptionsViewController";
    // Matches either the bare name or a name ending in "::OptionsViewController" with at least one
    // character before the colons: "App::OptionsViewController" matches, "MyOptionsViewController"
    // does not.
    return full == kName || (full.size() > kName.size() + 2 && full.substr(full.size() - kName.size() - 2) == "::OptionsViewController");
}

} // namespace

// ---- Look ----

void LaunchScreenViewController::loadView()
{
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("LaunchScreen");

    auto art = std::make_shared<UI::ImageView>(UI::Image::named("launch_art"));
    art->setContentMode(UI::ContentMode::ScaleAspectFit);
    art->setAccessibilityIdentifier("launchArt");
    artView_ = art;

    titleLbl_ = std::make_shared<UI::Label>();
    titleLbl_->setText("Thrumbelt");
    titleLbl_->setFont(Theme::largeTitle());
    titleLbl_->setTextColor(Theme::textPrimary());
    titleLbl_->setTextAlignment(UI::TextAlignment::Center);

    taglineLbl_ = std::make_shared<UI::Label>();
    taglineLbl_->setText("Louder songs, all around you");
    taglineLbl_->setFont(Theme::subtitle());
    taglineLbl_->setTextColor(Theme::textSecondary());
    taglineLbl_->setTextAlignment(UI::TextAlignment::Center);

    adsLbl = std::make_shared<UI::Label>();
    adsLbl->setText("This action may contain ads");
    adsLbl->setFont(Theme::caption());
    adsLbl->setTextColor(Theme::textTertiary());
    adsLbl->setTextAlignment(UI::TextAlignment::Center);
    adsLbl->setAccessibilityIdentifier("adsLbl");
    // Hidden while the view is built; viewDidLoad shows it.
    adsLbl->setHidden(true);

    for (const auto& v : std::initializer_list<std::shared_ptr<UI::View>>{artView_, titleLbl_, taglineLbl_, adsLbl}) {
        root->addSubview(v);
    }
}

void LaunchScreenViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    const auto safe = view()->safeAreaInsets();
    const double w = bounds.width();
    // The art is 45% of the width but at most 168: a 320-wide view gives 144, a 400-wide one 168.
    // With height 800 and art 168, top is 216 − 84 = 132, so the art's centre sits at 27% of the
    // height.
    const double art = std::min(168.0, w * 0.45);
    // The brand sits above the middle, where the centred toast leaves it readable.
    const double top = bounds.height() * 0.27 - art / 2;
    artView_->setFrame({(w - art) / 2, top, art, art});
    // The title (41 high) starts kSpace24 below the art and the tagline (20 high) kSpace8 below
    // the title, both inset by the phone side margin on each side.
    titleLbl_->setFrame({Theme::kSideMarginPhone, top + art + Theme::kSpace24, w - 2 * Theme::kSideMarginPhone, 41});
    taglineLbl_->setFrame(
        {Theme::kSideMarginPhone, top + art + Theme::kSpace24 + 41 + Theme::kSpace8, w - 2 * Theme::kSideMarginPhone, 20});
    // The ads notice is pinned to the bottom whatever the art's position: 18 high, kSpace16 above
    // the bottom safe-area inset.
    adsLbl->setFrame({Theme::kSideMarginPhone, bounds.height() - safe.bottom - Theme::kSpace16 - 18,
                      w - 2 * Theme::kSideMarginPhone, 18});
}

// ---- Appearance ----

void LaunchScreenViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    adsLbl->setHidden(false);
    // Only inside a navigation controller: the screen becomes the delegate of both the swipe-back
    // gesture and the stack. navigationControllerDidShow turns the gesture off again after each
    // shown screen.
    if (auto nav = navigationControllerPtr()) {
        auto self = std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
        nav->setInteractivePopGestureDelegate(self);
        nav->interactivePopGestureRecognizer().setEnabled(true);
        nav->setDelegate(self);
    }
}

void LaunchScreenViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Registered once: the launch screen comes back into view when the stack returns to it.
    if (observing_) return;
    observing_ = true;
    auto self = std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // Becoming active restarts the network poll; the config-fetch notification starts the launch
    // sequence.
    center.addObserver(self, &LaunchScreenViewController::applicationDidBecomeActiveTriggered,
                       kApplicationDidBecomeActiveTriggered);
    center.addObserver(self, &LaunchScreenViewController::configFetchTriggered, kConfigFetchNotification);
}

void LaunchScreenViewController::applicationDidBecomeActiveTriggered(const Foundation::Notification&)
{
    startNetworkCheckTimer();
}

void LaunchScreenViewController::configFetchTriggered(const Foundation::Notification&)
{
    handleConfigFetched();
}

// ---- Network check ----

void LaunchScreenViewController::startNetworkCheckTimer()
{
    // The running timer is stopped before a new one is scheduled, so repeated become-active
    // notifications leave a single poll firing every second.
    if (networkCheckTimer) networkCheckTimer->invalidate();
    networkCheckTimer.reset();
    auto self = std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    networkCheckTimer =
        Foundation::Timer::scheduled(1.0, true, self, &LaunchScreenViewController::checkNetworkAvailability);
}

void LaunchScreenViewController::checkNetworkAvailability(Foundation::Timer& timer)
{
    // The first poll that sees a network stops the timer; the poll only logs and does not itself
    // start any step of the sequence.
    if (ReachabilityNetwork::shared()->isNetworkAvailable) {
        Foundation::log("Network active");
        timer.invalidate();
        networkCheckTimer.reset();
    } else {
        Foundation::log("Still Checking Network Availability");
    }
}

// ---- Sequence ----

void LaunchScreenViewController::handleConfigFetched()
{
    // After the launch interstitial was presented, later config-fetch notifications start nothing.
    if (!launchAdPending) return;
    remoteConfig = Services::RemoteConfig::defaultInstance();
    Services::RemoteConfigSettings settings;
    // The zero minimum interval is set on the shared instance kept in remoteConfig, which
    // runNetworkStep later fetches with and handleLaunchConfigFetch activates.
    settings.minimumFetchInterval = 0;
    remoteConfig->setConfigSettings(settings);
    std::weak_ptr<LaunchScreenViewController> weak =
        std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    // Every callback of the chain locks a weak pointer first: if the screen is gone, the chain
    // stops there and nothing is pushed.
    updateConsentInformation([weak](bool success, std::optional<Foundation::Error> error) {
        if (auto self = weak.lock()) self->handleConsentResult(success, std::move(error));
    });
}

void LaunchScreenViewController::updateConsentInformation(ConsentResult completion)
{
    Services::ConsentRequestParameters parameters;
    parameters.tagForUnderAgeOfConsent = false;
    std::weak_ptr<LaunchScreenViewController> weak =
        std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    Services::ConsentInformation::shared().requestConsentInfoUpdate(
        parameters, [weak, completion](std::optional<Foundation::Error> error) {
            if (auto self = weak.lock()) self->handleConsentInformationUpdate(std::move(error), completion);
        });
}

void LaunchScreenViewController::handleConsentInformationUpdate(std::optional<Foundation::Error> error,
                                                                const ConsentResult& completion)
{
    // A failed update reports false, which sends handleConsentResult to the tracking prompt.
    if (error) {
        Foundation::log("Error: " + error->localizedDescription());
        completion(false, error);
        return;
    }
    // With the form unavailable, the form-load key is still recorded and consent counts as
    // successful without any form being shown.
    if (Services::ConsentInformation::shared().formStatus() == Services::ConsentFormStatus::Unavailable) {
        Foundation::log("---------Form Already Called----------");
        Foundation::UserDefaults::standard().set(kUserDefaultFormLoadKey, true);
        completion(true, std::nullopt);
        return;
    }
    std::weak_ptr<LaunchScreenViewController> weak =
        std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    Services::ConsentForm::loadAndPresentIfRequired(shared_from_this(),
                                                    [weak, completion](std::optional<Foundation::Error> formError) {
                                                        if (auto self = weak.lock())
                                                            self->handleConsentFormDismissed(std::move(formError), completion);
                                                    });
}

void LaunchScreenViewController::handleConsentFormDismissed(std::optional<Foundation::Error> error,
                                                            const ConsentResult& completion)
{
    // A form error reports false without recording the form-load key; otherwise the key is set and
    // consent succeeds.
    if (error) {
        completion(false, error);
        Foundation::log("Error: " + error->localizedDescription());
        return;
    }
    Foundation::log("---------Form Called---------");
    Foundation::UserDefaults::standard().set(kUserDefaultFormLoadKey, true);
    completion(true, std::nullopt);
}

void LaunchScreenViewController::handleConsentResult(bool success, std::optional<Foundation::Error> error)
{
    // Consent success goes straight on. Any failure marks the next app-open ad to be skipped and
    // asks for tracking authorisation, whose answer is moved to the main queue before the screen
    // is touched.
    if (success && !error) {
        runNetworkStep();
        return;
    }
    skipNextAppOpenAd = true;
    std::weak_ptr<LaunchScreenViewController> weak =
        std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    Services::TrackingAuthorization::requestTrackingAuthorization([weak](Services::TrackingAuthorizationStatus status) {
        Foundation::DispatchQueue::main().async([weak, status] {
            if (auto self = weak.lock()) self->handleTrackingAuthorization(status);
        });
    });
}

void LaunchScreenViewController::handleTrackingAuthorization(Services::TrackingAuthorizationStatus status)
{
    // Any decided answer continues the launch. "Not determined" sets the skip flag again and asks
    // once more.
    if (status != Services::TrackingAuthorizationStatus::NotDetermined) {
        runNetworkStep();
        return;
    }
    skipNextAppOpenAd = true;
    std::weak_ptr<LaunchScreenViewController> weak =
        std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    Services::TrackingAuthorization::requestTrackingAuthorization([weak](Services::TrackingAuthorizationStatus again) {
        Foundation::DispatchQueue::main().async([weak, again] {
            if (auto self = weak.lock()) self->handleRepeatedTrackingAuthorization(again);
        });
    });
}

void LaunchScreenViewController::handleRepeatedTrackingAuthorization(Services::TrackingAuthorizationStatus)
{
    // Whatever the second answer, the launch goes on: "not determined" twice must not leave the
    // person on the launch screen.
    runNetworkStep();
}

void LaunchScreenViewController::runNetworkStep()
{
    if (ReachabilityNetwork::shared()->isNetworkAvailable) {
        std::weak_ptr<LaunchScreenViewController> weak =
            std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
        // The fetch's error argument is not read; handleLaunchConfigFetch decides by the status
        // alone.
        remoteConfig->fetch([weak](Services::RemoteConfigFetchStatus status, std::optional<Foundation::Error>) {
            if (auto self = weak.lock()) self->handleLaunchConfigFetch(status);
        });
        return;
    }
    // Without a network the interstitial load still runs, so its failure path is what pushes the
    // first screen; the toast only informs the person.
    if (isAdsShown) loadOnboardingNativeAd(nativeOnboardingAdUnitID);
    loadLaunchInterstitial();
    showToast(*this, std::nullopt, "Internet not Available");
}

void LaunchScreenViewController::handleLaunchConfigFetch(Services::RemoteConfigFetchStatus status)
{
    std::weak_ptr<LaunchScreenViewController> weak =
        std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    // On success the fetched values are activated, and the activation's own result is ignored.
    // applyRemoteAdConfig runs before isAdsShown is read and before both ads are requested.
    if (status == Services::RemoteConfigFetchStatus::Success) {
        remoteConfig->activate([weak](bool, std::optional<Foundation::Error>) {
            auto self = weak.lock();
            if (!self) return;
            applyRemoteAdConfig();
            if (isAdsShown) self->loadOnboardingNativeAd(nativeOnboardingAdUnitID);
            self->loadLaunchInterstitial();
        });
        return;
    }
    // Any other fetch status skips all launch ads, and the push is queued on the main queue.
    Foundation::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) self->openFirstScreenWithoutAds();
    });
}

void LaunchScreenViewController::openFirstScreenWithoutAds()
{
    if (Foundation::UserDefaults::standard().boolForKey(kIsAlreadyLaunchedKey)) {
        // From this screen's own storyboard.
        auto sb = storyboard();
        auto nav = navigationControllerPtr();
        // Without a storyboard or navigation controller nothing is pushed and the launch screen
        // stays.
        if (!sb || !nav) return;
        if (auto home = sb->instantiateViewController("HomeVC")) nav->pushViewController(home, true);
    } else {
        pushScene("OnboardViewController", false);
    }
}

void LaunchScreenViewController::openFirstScreen()
{
    // Unlike openFirstScreenWithoutAds, this looks the scene up in the storyboard named "Main" and
    // never animates.
    const bool launched = Foundation::UserDefaults::standard().boolForKey(kIsAlreadyLaunchedKey);
    pushScene(launched ? "HomeVC" : "OnboardViewController", false);
}

void LaunchScreenViewController::pushScene(const std::string& identifier, bool animated)
{
    auto sb = UI::Storyboard::named("Main");
    auto nav = navigationControllerPtr();
    // A missing storyboard, stack or scene makes the push a no-op.
    if (!sb || !nav) return;
    if (auto next = sb->instantiateViewController(identifier)) nav->pushViewController(next, animated);
}

// ---- Advertising ----

void LaunchScreenViewController::loadOnboardingNativeAd(const std::string& unitID)
{
    // The screen is both the loader's root view controller and its delegate; assigning adLoader
    // releases any earlier loader.
    auto self = std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    adLoader = std::make_shared<Services::NativeAdLoader>(
        unitID, self, std::vector<Services::AdLoaderAdType>{Services::AdLoaderAdType::Native});
    adLoader->setDelegate(self);
    adLoader->load(Services::AdRequest::request());
}

void LaunchScreenViewController::adLoaderDidReceiveNativeAd(Services::NativeAdLoader&,
                                                            const std::shared_ptr<Services::NativeAd>& ad)
{
    // Stored process-wide for the screens that follow; a later ad replaces an earlier one.
    preloadedNativeAd = ad;
}

// A failed native load is ignored: preloadedNativeAd keeps whatever it held, possibly nothing.
void LaunchScreenViewController::adLoaderDidFailToReceiveAd(Services::NativeAdLoader&, const Foundation::Error&) {}

void LaunchScreenViewController::loadLaunchInterstitial()
{
    std::weak_ptr<LaunchScreenViewController> weak =
        std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this());
    Services::InterstitialAd::load(
        interstitialLaunchAdUnitID, Services::AdRequest::request(),
        [weak](std::shared_ptr<Services::InterstitialAd> ad, std::optional<Foundation::Error> error) {
            if (auto self = weak.lock()) self->handleLaunchInterstitialLoad(std::move(ad), std::move(error));
        });
}

void LaunchScreenViewController::handleLaunchInterstitialLoad(std::shared_ptr<Services::InterstitialAd> ad,
                                                              std::optional<Foundation::Error> error)
{
    // An error, or a success with no ad, goes straight to the first screen.
    if (error || !ad) {
        Foundation::log("Failed to load interstitial ad with error: " +
                        (error ? error->localizedDescription() : std::string("no ad")));
        openFirstScreen();
        return;
    }
    interstitial = std::move(ad);
    // The delegate is set before presenting so the fail and dismiss events arrive here.
    // launchAdPending is cleared before presenting, so config-fetch notifications during the ad do
    // not restart the sequence.
    interstitial->setFullScreenContentDelegate(std::dynamic_pointer_cast<LaunchScreenViewController>(shared_from_this()));
    launchAdPending = false;
    interstitial->present(shared_from_this());
}

void LaunchScreenViewController::adDidFailToPresentFullScreenContent(Services::FullScreenAd&, const Foundation::Error&)
{
    // A failed presentation still moves on from the launch screen.
    openFirstScreen();
}

void LaunchScreenViewController::adWillDismissFullScreenContent(Services::FullScreenAd&)
{
    // The first screen is pushed as the ad starts to close; did-dismiss then only releases the ad.
    openFirstScreen();
}

void LaunchScreenViewController::adDidDismissFullScreenContent(Services::FullScreenAd&)
{
    interstitial.reset();
}

// ---- Navigation delegate ----

std::shared_ptr<UI::ViewControllerAnimatedTransitioning> LaunchScreenViewController::animationControllerFor(
    UI::NavigationController&, UI::NavigationOperation operation, UI::ViewController& from, UI::ViewController& to)
{
    // A push onto the options screen slides left to right, and this check comes first even from
    // onboarding. Any other push from onboarding slides top to bottom, and a pop of the options
    // screen slides right to left. nullptr keeps the default animation.
    if (operation == UI::NavigationOperation::Push) {
        if (isOptionsScreen(to)) return std::make_shared<LeftToRightTransition>();
        if (dynamic_cast<OnboardViewController*>(&from)) return std::make_shared<TopToBottomTransition>();
    } else if (operation == UI::NavigationOperation::Pop) {
        if (isOptionsScreen(from)) return std::make_shared<RightToLeftTransition>();
    }
    return nullptr;
}

void LaunchScreenViewController::navigationControllerDidShow(UI::NavigationController& nav, UI::ViewController&, bool)
{
    // Runs after every shown screen, so swipe-back stays off even though viewDidLoad enabled it.
    nav.interactivePopGestureRecognizer().setEnabled(false);
}

// ---- Storyboard ----

std::shared_ptr<UI::ViewController> makeLaunchNavigation(UI::Storyboard& storyboard)
{
    // Null when the root scene cannot be made; otherwise a new navigation controller with the
    // launch screen at its root.
    auto root = storyboard.instantiateViewController("LaunchScreenViewController");
    if (!root) return nullptr;
    return UI::NavigationController::make(root);
}

void resetLaunchScreenValuesForTesting()
{
    // Puts back the start-of-process values: the sequence may run again and no native ad is held.
    launchAdPending = true;
    preloadedNativeAd.reset();
}
