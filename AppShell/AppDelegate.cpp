/*
 * Runs the launch sequence and the activation handlers, and drives the app-open ad.
 * didFinishLaunchingWithOptions starts a remote-configuration fetch whose callback, holding only a
 * weak pointer, reaches handleRemoteConfigFetch. On success the configuration is activated, the
 * social kit is configured and then launched on the main queue, and configFetch is posted after
 * that; on failure configFetch is posted on the main queue at once. The app-open ad moves through
 * the shared globals: a load stores it, a later activation presents it, its impression covers the
 * screen and blocks presentation, and dismissal or a failure to present drops it and loads
 * another.
 */
#include "AppShell/AppDelegate.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/ReachabilityNetwork.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TemporaryFile.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/AnalyticsKits.h"
#include "Platform/Services/UpdateChecker.h"
#include "Platform/UI/KeyboardManager.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/UserFolders.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Screens/Export/BoostedExport.h"
#include "Screens/Export/OutputFolder.h"
#include "Toolkit/DeviceModel.h"

#include <limits>

std::shared_ptr<Services::RemoteConfig> remoteConfig;
std::shared_ptr<Services::AppOpenAd> appOpenAd;
bool appOpenAllowed = true;
bool skipNextAppOpenAd = false;
std::shared_ptr<UI::View> appOpenCoverView;

namespace {

Foundation::UserDefaults& defaults()
{
    return Foundation::UserDefaults::standard();
}

void post(const char* name)
{
    Foundation::NotificationCenter::defaultCenter().post(name);
}

Foundation::PropertyDictionary toProperties(const UI::LaunchOptions& options)
{
    Foundation::PropertyDictionary out;
    // insert_or_assign lets a later entry with the same key replace an earlier one; each value is
    // wrapped as a property value for the social kit's launch call.
    for (const auto& [key, value] : options) out.insert_or_assign(key, Foundation::PropertyValue(value));
    return out;
}

void makeOutputFolder()
{
    const std::string path = documentsDirectory().appendingPathComponent(appFolderName).path();
    // When the path already exists the function returns before createDirectory, so the existing
    // folder is left as it is.
    if (Foundation::FileManager::fileExists(path)) {
        Foundation::log("Failed to create new folder.");
        return;
    }
    try {
        Foundation::FileManager::createDirectory(path, true);
        Foundation::log("New folder created successfully.");
    } catch (const Foundation::Error& error) {
        // The export makes the folder when it needs it; the launch goes on.
        Foundation::log("Failed to create new folder: " + error.localizedDescription());
    }
}

// What exports and copies that were cut short (the process ended) left in the tmp folder. One
// still being written by another running instance is locked, and stays.
void removeAbandonedTemporaryFiles()
{
    Foundation::removeAbandonedTemporaries(Foundation::AppDirectories::tmp(),
                                           {kExportTemporaryName, UI::UserFolders::kCopyTemporaryName});
}

} // namespace

bool AppDelegate::didFinishLaunchingWithOptions(UI::Application& /*application*/, const UI::LaunchOptions& options)
{
    UI::KeyboardManager::shared().setEnabled(true);

    // The version is written only when nothing is stored yet, so the version recorded on the first
    // launch that has one stays. A bundle without the key stores nothing, and the next launch
    // tries again.
    if (!defaults().stringForKey(kCurrentVersionKey)) {
        if (auto version = Foundation::Bundle::main().infoValue("CFBundleShortVersionString")) {
            defaults().set(kCurrentVersionKey, *version);
        }
    }

    ReachabilityNetwork::shared()->startReachabilityListening();

    Services::Analytics::configure();

    remoteConfig = Services::RemoteConfig::defaultInstance();
    Services::RemoteConfigSettings settings;
    settings.minimumFetchInterval = 0;
    remoteConfig->setConfigSettings(settings);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The callback holds a weak pointer and its own copy of the options. If the delegate is gone
    // by the time it runs, nothing happens and this path never posts configFetch.
    remoteConfig->fetch([weak, options](Services::RemoteConfigFetchStatus status, std::optional<Foundation::Error> error) {
        if (auto self = weak.lock()) self->handleRemoteConfigFetch(status, std::move(error), options);
    });

    // These steps run right after the fetch is started, without waiting for its callback.
    makeOutputFolder();
    removeAbandonedTemporaryFiles();
    incrementAppOpenCount();
    // shared_from_this needs the delegate to be owned by a std::shared_ptr; otherwise it throws
    // std::bad_weak_ptr.
    UI::UserNotificationCenter::current().setDelegate(shared_from_this());
    return true;
}

void AppDelegate::handleRemoteConfigFetch(Services::RemoteConfigFetchStatus status,
                                          std::optional<Foundation::Error> error, const UI::LaunchOptions& options)
{
    // Every status other than Success, with or without an error, takes the failure path below.
    if (status == Services::RemoteConfigFetchStatus::Success) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        // The activation's result and error are ignored: the social settings are applied, and
        // configFetch is later posted, whether or not activation succeeded.
        remoteConfig->activate([weak, options](bool, std::optional<Foundation::Error>) {
            if (auto self = weak.lock()) self->applySocialSdkSettings(options);
        });
        return;
    }
    Foundation::log("Config not fetched");
    Foundation::log("Error: " + (error ? error->localizedDescription() : std::string("No error available.")));
    // The launch screen waits for this; without it the app would stay on it for good. It runs its
    // own fetch and opens the first screen without ads when that one fails too.
    Foundation::DispatchQueue::main().async([] { post(kConfigFetchNotification); });
}

void AppDelegate::applySocialSdkSettings(const UI::LaunchOptions& options)
{
    // Read after activation, so these are the activated values.
    const std::string appID = remoteConfig->configValue("SonvexaFBAppID").stringValue();
    const std::string token = remoteConfig->configValue("SonvexaFBClientToken").stringValue();
    // The client token is a secret: only its last characters reach the console.
    Foundation::log(appID);
    Foundation::log(Services::maskSecret(token));

    Services::SocialSettings::setAppID(appID);
    Services::SocialSettings::setClientToken(token);
    Services::SocialSettings::setAutoLogAppEventsEnabled(true);

    // Reads the settings back from the kit and prints each one with a leading dash, with the token
    // masked again.
    Foundation::log("-" + Services::SocialSettings::appID());
    Foundation::log("-" + Services::maskSecret(Services::SocialSettings::clientToken()));
    Foundation::log(std::string("-") + (Services::SocialSettings::isAutoLogAppEventsEnabled() ? "true" : "false"));

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The kit's launch call and the notification are deferred to the main queue, so they run only
    // after this activation callback has returned.
    Foundation::DispatchQueue::main().async([weak, options] {
        if (auto self = weak.lock()) self->finishSocialSdkLaunch(options);
    });
}

void AppDelegate::finishSocialSdkLaunch(const UI::LaunchOptions& options)
{
    Services::SocialApplicationDelegate::shared().applicationDidFinishLaunching(toProperties(options));
    // Posted only after the kit's launch call, so anything listening for configFetch sees the kit
    // already launched.
    post(kConfigFetchNotification);
}

// ---- Lifecycle ----

void AppDelegate::applicationDidBecomeActive(UI::Application& /*application*/)
{
    checkForAppUpdate();
    ReachabilityNetwork::shared()->stopReachabilityListening();
    post(kApplicationDidBecomeActiveTriggered);

    // No app-open ad is shown until the defaults flag is set, nor while one is on screen. This
    // early return also leaves skipNextAppOpenAd set for a later activation.
    if (!defaults().boolForKey(kUserDefaultFormLoadKey) || !appOpenAllowed) return;
    if (!skipNextAppOpenAd) showAppOpenAdIfAvailable();
    // Cleared whether or not it suppressed an ad, so it covers exactly one eligible activation.
    // When it is set before a system prompt, the activation after the prompt shows nothing and the
    // next one presents as usual.
    skipNextAppOpenAd = false;
}

void AppDelegate::applicationWillEnterForeground(UI::Application& /*application*/)
{
    ReachabilityNetwork::shared()->startReachabilityListening();
}

void AppDelegate::applicationDidEnterBackground(UI::Application& /*application*/)
{
    ReachabilityNetwork::shared()->stopReachabilityListening();
}

void AppDelegate::applicationWillTerminate(UI::Application& /*application*/)
{
    ReachabilityNetwork::shared()->stopReachabilityListening();
}

// ---- Update check ----

void AppDelegate::checkForAppUpdate()
{
    auto& checker = Services::UpdateChecker::shared();
    // The rules and the presentation are set again on every call, before the check starts.
    checker.rules = Services::UpdateRules::persistent();
    Services::UpdatePresentation presentation;
    presentation.tintColor = std::nullopt;
    presentation.appName = appDisplayName();
    presentation.alertTitle = "Update Available";
    presentation.alertMessage = "A new version of %@ is available. Please update to version %@ now.";
    presentation.forceLanguageLocalization = "en";
    checker.presentation = presentation;
    checker.checkVersion(Services::PerformCheck::OnDemand,
                         [](std::optional<Services::UpdateResults> results, std::optional<Foundation::Error> error) {
                             if (error) Foundation::log(error->localizedDescription());
                             else if (results) Foundation::log(results->description());
                         });
}

// ---- App-open ad ----

void AppDelegate::coverScreenForAppOpenAd()
{
    Foundation::log("ad did record impression");
    // Keeps applicationDidBecomeActive from presenting again until appOpenAdDidDismiss sets it
    // back.
    appOpenAllowed = false;
    // One cover at a time: a second impression replaces the first cover.
    if (appOpenCoverView) appOpenCoverView->removeFromSuperview();
    const auto bounds = UI::Screen::main().bounds();
    // Placed at the origin and sized to the main screen's bounds, so it covers the whole root
    // view.
    appOpenCoverView = std::make_shared<UI::View>(UI::Rect(0, 0, bounds.width(), bounds.height()));
    appOpenCoverView->setBackgroundColor(UI::Color::blackColor());
    appOpenCoverView->setAccessibilityIdentifier("appOpenCoverView");
    // Without a window or a root controller the cover is still made and kept, but never attached.
    if (window) {
        if (auto root = UI::rootViewController(*window)) root->view()->addSubview(appOpenCoverView);
    }
}

void AppDelegate::uncoverScreenAfterAppOpenAd()
{
    Foundation::log("App open ad will dismiss full screen content");
    // The view is detached but stays in appOpenCoverView until the next impression replaces it.
    if (appOpenCoverView) appOpenCoverView->removeFromSuperview();
}

void AppDelegate::appOpenAdDidDismiss()
{
    Foundation::log("App open ad did dismiss full screen content");
    appOpenAllowed = true;
    // The shown ad is dropped and a new load starts, so a later eligible activation can present a
    // fresh ad.
    reloadAppOpenAd();
}

void AppDelegate::appOpenAdFailedToPresent()
{
    // The failed ad is dropped the same way; appOpenAllowed is left as it is.
    reloadAppOpenAd();
}

// ---- Launch counter ----

void incrementAppOpenCount()
{
    auto stored = defaults().object(kAppOpenedCountKey);
    // Anything other than a stored integer, including no value at all, restarts the count at 1.
    const std::int64_t* n = stored ? stored->asInteger() : nullptr;
    if (!n) {
        defaults().set(kAppOpenedCountKey, std::int64_t{1});
        return;
    }
    // Saturates: 7 becomes 8, but at the largest int64 the stored value stays the same instead of
    // overflowing.
    const std::int64_t next = *n == std::numeric_limits<std::int64_t>::max() ? *n : *n + 1;
    defaults().set(kAppOpenedCountKey, next);
    Foundation::log(std::to_string(next));
}

bool isAppOpenCountEven()
{
    const std::int64_t n = defaults().integerForKey(kAppOpenedCountKey);
    Foundation::log("App run count is : " + std::to_string(n));
    // A stored 4 gives true and a stored 3 gives false; a negative odd count leaves a remainder of
    // -1 and so also gives false.
    return n % 2 == 0;
}

void resetLaunchValuesForTesting()
{
    remoteConfig.reset();
    appOpenAd.reset();
    appOpenAllowed = true;
    skipNextAppOpenAd = false;
    // Detached before the pointer is dropped, so no cover stays on screen.
    if (appOpenCoverView) appOpenCoverView->removeFromSuperview();
    appOpenCoverView.reset();
}

void AppDelegate::showAppOpenAdIfAvailable()
{
    if (appOpenAd) {
        // With no window or no root controller the ad stays in the slot and nothing is shown.
        auto root = window ? UI::rootViewController(*window) : nullptr;
        if (root) appOpenAd->present(root);
        return;
    }
    // A freshly loaded ad waits for a later activation.
    loadAppOpenAd();
}

void AppDelegate::reloadAppOpenAd()
{
    appOpenAd.reset();
    loadAppOpenAd();
}

void AppDelegate::loadAppOpenAd()
{
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // appOpenAdUnitID is read at this moment, so a load that runs before applyRemoteAdConfig has
    // set it uses its initial content.
    Services::AppOpenAd::load(appOpenAdUnitID, Services::AdRequest::request(),
                              [weak](std::shared_ptr<Services::AppOpenAd> ad, std::optional<Foundation::Error> error) {
                                  if (auto self = weak.lock()) self->storeLoadedAppOpenAd(std::move(ad), std::move(error));
                              });
}

void AppDelegate::storeLoadedAppOpenAd(std::shared_ptr<Services::AppOpenAd> ad, std::optional<Foundation::Error> error)
{
    // A failed or empty load stores nothing, so appOpenAd stays empty and the next eligible
    // activation starts another load.
    if (error || !ad) {
        Foundation::log("Failed to load app open ad: " +
                        (error ? error->fullDescription() : std::string("no ad")));
        return;
    }
    appOpenAd = std::move(ad);
    // Registers this delegate so that the four ad overrides below receive the ad's events.
    appOpenAd->setFullScreenContentDelegate(shared_from_this());
}

void AppDelegate::adDidRecordImpression(Services::FullScreenAd&)
{
    coverScreenForAppOpenAd();
}

void AppDelegate::adDidFailToPresentFullScreenContent(Services::FullScreenAd&, const Foundation::Error&)
{
    appOpenAdFailedToPresent();
}

void AppDelegate::adWillDismissFullScreenContent(Services::FullScreenAd&)
{
    uncoverScreenAfterAppOpenAd();
}

void AppDelegate::adDidDismissFullScreenContent(Services::FullScreenAd&)
{
    appOpenAdDidDismiss();
}
