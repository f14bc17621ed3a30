#pragma once
// The application delegate: the launch sequence (service kits, remote configuration, network
// monitor, output folder, abandoned temporary files, launch counter), the lifecycle handlers
// (update check, network monitor, app-open ad) and the two app notifications that drive the
// launch screen.
//
//   "configFetch"                         once per launch, when the launch's configuration fetch
//                                         has ended (after the social kit's launch call when it
//                                         succeeded, at once when it failed)
//   "applicationDidBecomeActiveTriggered" on every activation
#include "Platform/Foundation/Error.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/UserNotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace UI {
class View;
}

inline constexpr const char* kConfigFetchNotification = "configFetch";
inline constexpr const char* kApplicationDidBecomeActiveTriggered = "applicationDidBecomeActiveTriggered";
inline constexpr const char* kUserDefaultFormLoadKey = "userDefaultFormLoadKey";
inline constexpr const char* kCurrentVersionKey = "currentVersion";
inline constexpr const char* kAppOpenedCountKey = "APP_OPENED_COUNT";

// ---- Launch-time values (main thread) ----

// The remote-configuration client, set by the launch sequence (and again by the launch screen).
extern std::shared_ptr<Services::RemoteConfig> remoteConfig;
// The loaded app-open ad waiting for an activation to show it.
extern std::shared_ptr<Services::AppOpenAd> appOpenAd;
// False from an app-open ad's impression until it is dismissed.
extern bool appOpenAllowed;
// Set by a screen just before it shows a system prompt: the activation after the prompt shows no
// app-open ad (and clears the flag).
extern bool skipNextAppOpenAd;
// The black view over the app while an app-open ad is on screen.
extern std::shared_ptr<UI::View> appOpenCoverView;

class AppDelegate : public UI::ApplicationDelegate,
                    public UI::UserNotificationCenterDelegate,
                    public Services::FullScreenContentDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    bool didFinishLaunchingWithOptions(UI::Application& application, const UI::LaunchOptions& options) override;
    void applicationDidBecomeActive(UI::Application& application) override;
    void applicationWillEnterForeground(UI::Application& application) override;
    void applicationDidEnterBackground(UI::Application& application) override;
    void applicationWillTerminate(UI::Application& application) override;

    // ---- App-open ad ----
    // Presents the waiting ad from the window's root, or loads one for a later activation.
    virtual void showAppOpenAdIfAvailable();
    // Drops the waiting ad and loads a new one.
    virtual void reloadAppOpenAd();
    // Keeps a loaded ad for a later activation (or prints why none came).
    void storeLoadedAppOpenAd(std::shared_ptr<Services::AppOpenAd> ad, std::optional<Foundation::Error> error);
    // The ad's events.
    void coverScreenForAppOpenAd();     // impression
    void uncoverScreenAfterAppOpenAd(); // will dismiss
    void appOpenAdDidDismiss();         // did dismiss
    void appOpenAdFailedToPresent();

    void adDidRecordImpression(Services::FullScreenAd& ad) override;
    void adDidFailToPresentFullScreenContent(Services::FullScreenAd& ad, const Foundation::Error& error) override;
    void adWillDismissFullScreenContent(Services::FullScreenAd& ad) override;
    void adDidDismissFullScreenContent(Services::FullScreenAd& ad) override;

    // ---- Update check (every activation) ----
    void checkForAppUpdate();

    // ---- Remote configuration of the launch ----
    void handleRemoteConfigFetch(Services::RemoteConfigFetchStatus status, std::optional<Foundation::Error> error,
                                 const UI::LaunchOptions& options);
    void applySocialSdkSettings(const UI::LaunchOptions& options);
    void finishSocialSdkLaunch(const UI::LaunchOptions& options);

protected:
    // Loads an app-open ad; it waits in the ad slot for a later activation.
    virtual void loadAppOpenAd();
};

// The launch counter in the standard defaults ("APP_OPENED_COUNT"). Counts one launch: a stored
// integer n becomes n + 1 (printed; it stays at the largest integer), anything else becomes 1
// (not printed).
void incrementAppOpenCount();
// Prints "App run count is : n" and answers whether the stored count is even.
bool isAppOpenCountEven();

// Tests: every launch-time value back to its initial content.
void resetLaunchValuesForTesting();
