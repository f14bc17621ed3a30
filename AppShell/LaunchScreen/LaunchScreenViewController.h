#pragma once
// The first screen: the root of the "Main" navigation stack. It waits for "configFetch", asks for
// consent (and for tracking authorisation when that fails), fetches the remote configuration
// again, reads the advertising set-up, preloads the native ad of onboarding and home, shows the
// launch interstitial and then pushes the first screen: onboarding on the first run, home later.
// It stays at the bottom of the stack as the navigation controller's delegate: it picks the
// slide of some pushes and pops and keeps the swipe-back gesture off.
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/Services/NativeAdLoader.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/Services/TrackingAuthorization.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Foundation {
class Timer;
}
namespace UI {
class Label;
}

inline constexpr const char* kIsAlreadyLaunchedKey = "isAlreadyLaunched";

// The launch may still run its sequence; false once the launch interstitial was presented.
extern bool launchAdPending;

class LaunchScreenViewController : public UI::ViewController,
                                   public UI::NavigationControllerDelegate,
                                   public UI::InteractivePopGestureDelegate,
                                   public Services::NativeAdLoaderDelegate,
                                   public Services::FullScreenContentDelegate {
public:
    using ConsentResult = std::function<void(bool success, std::optional<Foundation::Error> error)>;

    std::shared_ptr<Foundation::Timer> networkCheckTimer;
    std::shared_ptr<Services::InterstitialAd> interstitial;
    std::shared_ptr<Services::NativeAdLoader> adLoader;
    std::shared_ptr<UI::Label> adsLbl;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // ---- The sequence ----
    virtual void handleConfigFetched();
    virtual void startNetworkCheckTimer();
    virtual void checkNetworkAvailability(Foundation::Timer& timer);
    virtual void updateConsentInformation(ConsentResult completion);
    virtual void loadOnboardingNativeAd(const std::string& unitID);

    void handleConsentInformationUpdate(std::optional<Foundation::Error> error, const ConsentResult& completion);
    void handleConsentFormDismissed(std::optional<Foundation::Error> error, const ConsentResult& completion);
    void handleConsentResult(bool success, std::optional<Foundation::Error> error);
    void handleTrackingAuthorization(Services::TrackingAuthorizationStatus status);
    void handleRepeatedTrackingAuthorization(Services::TrackingAuthorizationStatus status);
    // Fetches the configuration when the network is there; otherwise requests the ads (they fail
    // without their unit identifiers) and tells the person the network is missing.
    void runNetworkStep();
    void handleLaunchConfigFetch(Services::RemoteConfigFetchStatus status);
    void loadLaunchInterstitial();
    void handleLaunchInterstitialLoad(std::shared_ptr<Services::InterstitialAd> ad,
                                      std::optional<Foundation::Error> error);
    // After an unsuccessful launch fetch: home (animated) on later runs, onboarding (not
    // animated) on the first.
    void openFirstScreenWithoutAds();
    // After the launch interstitial: the first screen, not animated.
    void openFirstScreen();

    // ---- Advertising kit ----
    void adLoaderDidReceiveNativeAd(Services::NativeAdLoader& loader,
                                    const std::shared_ptr<Services::NativeAd>& ad) override;
    void adLoaderDidFailToReceiveAd(Services::NativeAdLoader& loader, const Foundation::Error& error) override;
    void adDidFailToPresentFullScreenContent(Services::FullScreenAd& ad, const Foundation::Error& error) override;
    void adWillDismissFullScreenContent(Services::FullScreenAd& ad) override;
    void adDidDismissFullScreenContent(Services::FullScreenAd& ad) override;

    // ---- Navigation delegate ----
    std::shared_ptr<UI::ViewControllerAnimatedTransitioning> animationControllerFor(
        UI::NavigationController& nav, UI::NavigationOperation operation, UI::ViewController& from,
        UI::ViewController& to) override;
    void navigationControllerDidShow(UI::NavigationController& nav, UI::ViewController& shown, bool animated) override;

private:
    void applicationDidBecomeActiveTriggered(const Foundation::Notification& notification);
    void configFetchTriggered(const Foundation::Notification& notification);
    void pushScene(const std::string& identifier, bool animated);

    bool observing_ = false;
    std::shared_ptr<UI::View> artView_;
    std::shared_ptr<UI::Label> titleLbl_;
    std::shared_ptr<UI::Label> taglineLbl_;
};

// The storyboard's initial scene: the navigation stack whose root is the scene
// "LaunchScreenViewController".
namespace UI {
class Storyboard;
}
std::shared_ptr<UI::ViewController> makeLaunchNavigation(UI::Storyboard& storyboard);

// Tests: the launch may run again, and nothing is preloaded.
void resetLaunchScreenValuesForTesting();
