/*
 * Finds the store's version, compares it with the bundle's and may present an update alert. A
 * check starts in checkVersion or waits for applicationWillEnterForeground. runCheck then picks
 * the store version from a fetched URL, a setting or the installed version. finishWithStoreVersion
 * builds the results, and showAlert applies the rules and the UserDefaults memory before
 * presenting. The shared checker keeps the waiting completion and a weak reference to its alert.
 */
#include "Platform/Services/UpdateChecker.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/HttpGet.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Window.h"

#include <QDateTime>

#include <cstdlib>
#include <map>

namespace Services {
namespace {

constexpr const char* kSkippedKey = "Services.UpdateChecker.skippedVersion";
// Seconds since the epoch of the last presented alert, one value for every store version.
constexpr const char* kLastShownKey = "Services.UpdateChecker.lastAlertTime";
constexpr std::size_t kMaxVersionLength = 32;

Foundation::Error updateError(int code, const std::string& text)
{
    return Foundation::Error(UpdateChecker::kErrorDomain, code, text);
}

std::string installedVersion()
{
    return Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("0");
}

void completeLater(const UpdateChecker::Completion& completion, std::optional<UpdateResults> results,
                   std::optional<Foundation::Error> error)
{
    // Copies the completion and the outcome into the block, so the reply comes on a later
    // main-queue pass, after the caller returns.
    Foundation::DispatchQueue::main().async([completion, results, error] {
        if (completion) completion(results, error);
    });
}

// A version as a store gives one: digits in dot-separated parts ("2", "10.4.1"), short enough to
// show in an alert and to compare part by part.
bool isPlainVersion(const std::string& text)
{
    if (text.empty() || text.size() > kMaxVersionLength) return false;
    bool partStarted = false;
    // "10.4.1" passes. "1..2" and ".5" fail on a dot with no digit before it, "1." fails at the
    // end, and "1a" fails on the letter.
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            partStarted = true;
        } else if (c == '.' && partStarted) {
            partStarted = false;
        } else {
            return false;
        }
    }
    return partStarted;
}

std::optional<std::string> versionFromJson(const std::string& body)
{
    auto json = parseJsonText(body);
    const auto* object = json ? json->asDictionary() : nullptr;
    if (!object) return std::nullopt;
    // A non-empty string "version" at the top level wins. Otherwise only the first element of
    // "results" is consulted, and a missing, empty or non-string version there gives none.
    if (auto it = object->find("version"); it != object->end() && it->second.asString() && !it->second.asString()->empty())
        return *it->second.asString();
    if (auto it = object->find("results"); it != object->end() && it->second.asArray() && !it->second.asArray()->empty()) {
        const auto* first = it->second.asArray()->front().asDictionary();
        if (first) {
            if (auto v = first->find("version"); v != first->end() && v->second.asString() && !v->second.asString()->empty())
                return *v->second.asString();
        }
    }
    return std::nullopt;
}

} // namespace

std::string UpdateResults::description() const
{
    return std::string("UpdateResults(installed: ") + installedVersion + ", store: " + storeVersion +
           ", updateAvailable: " + (updateAvailable ? "true" : "false") + ", alertShown: " +
           (alertShown ? "true" : "false") + ", language: " + language + ")";
}

std::string fillPlaceholders(const std::string& format, const std::vector<std::string>& arguments)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // For "%@ costs %@%%" with {"A", "2"} the result is "A costs 2%". A lone trailing "%", or
        // a "%@" after the arguments run out, is copied as it stands.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@' && next < arguments.size()) {
                out += arguments[next++];
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

int compareVersions(const std::string& a, const std::string& b)
{
    auto parts = [](const std::string& v) {
        std::vector<long> out;
        std::size_t i = 0;
        while (i < v.size()) {
            std::size_t j = v.find('.', i);
            if (j == std::string::npos) j = v.size();
            // Each part is read as a base-10 number, so "1.10" is newer than "1.9"; a part without
            // leading digits counts as 0.
            out.push_back(std::strtol(v.substr(i, j - i).c_str(), nullptr, 10));
            i = j + 1;
        }
        return out;
    };
    auto pa = parts(a), pb = parts(b);
    const std::size_t n = std::max(pa.size(), pb.size());
    // Shorter versions are padded with zeros, so "1.2" and "1.2.0" compare equal.
    pa.resize(n, 0);
    pb.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}

UpdateChecker& UpdateChecker::shared()
{
    static UpdateChecker instance;
    return instance;
}

std::string UpdateChecker::defaultTitle(const std::string& which, const std::string& language)
{
    static const std::map<std::string, std::map<std::string, std::string>> titles = {
        {"en", {{"update", "Update"}, {"nextTime", "Next time"}, {"skip", "Skip this version"}}},
        {"de", {{"update", "Aktualisieren"}, {"nextTime", "Später"}, {"skip", "Diese Version überspringen"}}},
        {"fr", {{"update", "Mettre à jour"}, {"nextTime", "La prochaine fois"}, {"skip", "Ignorer cette version"}}},
        {"es", {{"update", "Actualizar"}, {"nextTime", "La próxima vez"}, {"skip", "Saltar esta versión"}}},
    };
    auto lang = titles.find(language);
    // An unknown language uses English; an unknown button name gives an empty title.
    if (lang == titles.end()) lang = titles.find("en");
    auto it = lang->second.find(which);
    return it == lang->second.end() ? std::string() : it->second;
}

void UpdateChecker::checkVersion(PerformCheck performCheck, Completion completion)
{
    Foundation::platformLog("update", performCheck == PerformCheck::OnDemand ? "check now" : "check at next foreground");
    if (performCheck == PerformCheck::OnForeground) {
        // Replaces any completion already waiting, so only the latest OnForeground request is
        // answered.
        waitingForForeground_ = std::move(completion);
        return;
    }
    runCheck(std::move(completion));
}

void UpdateChecker::applicationWillEnterForeground()
{
    if (!waitingForForeground_) return;
    // Taken out and cleared before running, so each waiting request leads to one check; with
    // nothing waiting this hook does nothing.
    auto completion = std::move(*waitingForForeground_);
    waitingForForeground_.reset();
    runCheck(std::move(completion));
}

void UpdateChecker::runCheck(Completion completion)
{
    // Reachability is checked first, so offline no URL is fetched and no setting is read; the
    // error comes on a later main-queue pass.
    if (!isNetworkReachable()) {
        Foundation::platformLog("update", "offline");
        completeLater(completion, std::nullopt, updateError(-1009, "The Internet connection appears to be offline."));
        return;
    }
    const auto url = ServicesSettings::value("updateCheckUrl", "THRUMBELT_UPDATE_CHECK_URL");
    // A non-empty check URL takes precedence over the storeVersion setting.
    if (url && !url->empty()) {
        httpGet(*url, kTimeout, [this, completion](HttpResult result) {
            if (!result.ok) {
                // A timed-out request gives code -1001 and any other failure code 2, each with the
                // request's own error text.
                completion(std::nullopt, updateError(result.timedOut ? -1001 : 2, result.error));
                return;
            }
            auto version = versionFromJson(result.body);
            if (!version) {
                completion(std::nullopt, updateError(3, "The store's answer holds no version."));
                return;
            }
            if (!isPlainVersion(*version)) {
                Foundation::platformLog("update", "store answer refused: its version is not a plain version");
                completion(std::nullopt, updateError(3, "The store's version is not a valid version."));
                return;
            }
            finishWithStoreVersion(*version, [completion](auto r, auto e) { completion(r, e); });
        });
        return;
    }
    const auto setting = ServicesSettings::value("storeVersion", "THRUMBELT_STORE_VERSION");
    // A set but malformed storeVersion is refused rather than ignored, so it does not fall back to
    // the installed version.
    if (setting && !isPlainVersion(*setting)) {
        Foundation::platformLog("update", "storeVersion setting refused: not a plain version");
        completeLater(completion, std::nullopt, updateError(3, "The store's version is not a valid version."));
        return;
    }
    // With no setting the store version equals the installed one, so compareVersions gives 0 and
    // no alert appears.
    const std::string storeVersion = setting.value_or(installedVersion());
    finishWithStoreVersion(storeVersion, [completion](auto results, auto error) {
        completeLater(completion, std::move(results), std::move(error));
    });
}

void UpdateChecker::finishWithStoreVersion(const std::string& storeVersion, const Completion& completion)
{
    UpdateResults results;
    results.installedVersion = installedVersion();
    results.storeVersion = storeVersion;
    results.language = presentation.forceLanguageLocalization.value_or("en");
    // Only a strictly newer store version counts. Store "2.0" against installed "1.9.9" gives 1
    // and an update; store "1.0" against "1.0.0" gives 0 and none.
    results.updateAvailable = compareVersions(storeVersion, results.installedVersion) > 0;
    Foundation::platformLog("update", "installed " + results.installedVersion + ", store " + storeVersion);
    // alertShown stays false when an update exists but showAlert declines, for instance under
    // UpdateAlertType::None.
    if (results.updateAvailable) results.alertShown = showAlert(storeVersion);
    completion(results, std::nullopt);
}

bool UpdateChecker::showAlert(const std::string& storeVersion)
{
    auto& defaults = Foundation::UserDefaults::standard();
    if (rules.alertType == UpdateAlertType::None) return false;
    if (currentAlert()) return false; // one at a time
    // A skipped version is honoured only under the Skip type; switching the rules to Option shows
    // it again.
    if (rules.alertType == UpdateAlertType::Skip && defaults.stringForKey(kSkippedKey).value_or("") == storeVersion) {
        Foundation::platformLog("update", "version " + storeVersion + " skipped by the person");
        return false;
    }
    const double nowSeconds = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // With frequencyDays 7 and the last alert 3 days ago, 259200 s is under 604800 s, so no alert
    // appears; frequencyDays 0 turns this gate off.
    if (rules.frequencyDays > 0 && defaults.contains(kLastShownKey) &&
        nowSeconds - defaults.doubleForKey(kLastShownKey) < rules.frequencyDays * 86400.0) {
        Foundation::platformLog("update", "alert shown recently; not again yet");
        return false;
    }
    UI::Window* window = UI::Window::keyWindow();
    auto top = window ? UI::topPresentedViewController(*window) : nullptr;
    if (!top && window) top = UI::rootViewController(*window);
    // The alert goes on the topmost presented controller, or on the root when none is presented; a
    // top that is already presenting something gets none.
    if (!top || top->presentedViewController()) {
        Foundation::platformLog("update", "nothing to show the alert on");
        return false;
    }
    const std::string language = presentation.forceLanguageLocalization.value_or("en");
    auto title = [&](const std::string& given, const char* which) {
        return given.empty() ? defaultTitle(which, language) : given;
    };
    // An empty appName uses the bundle's display name, or else empty text in the message.
    const std::string appName = presentation.appName.empty()
                                    ? Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("")
                                    : presentation.appName;
    auto alert = UI::AlertController::make(presentation.alertTitle,
                                           fillPlaceholders(presentation.alertMessage, {appName, storeVersion}));
    if (rules.alertType == UpdateAlertType::Skip) {
        alert->addAction(UI::AlertAction::make(title(presentation.skipButtonTitle, "skip"), UI::AlertActionStyle::Default,
                                               [storeVersion](UI::AlertAction&) {
                                                   Foundation::UserDefaults::standard().set(kSkippedKey, storeVersion);
                                                   Foundation::platformLog("update", "skip " + storeVersion);
                                               }));
    }
    // Force leaves out Next time, so Update is the only button.
    if (rules.alertType != UpdateAlertType::Force) {
        alert->addAction(UI::AlertAction::make(title(presentation.nextTimeButtonTitle, "nextTime"),
                                               UI::AlertActionStyle::Cancel, [](UI::AlertAction&) {
                                                   Foundation::platformLog("update", "next time");
                                               }));
    }
    auto update = UI::AlertAction::make(title(presentation.updateButtonTitle, "update"), UI::AlertActionStyle::Default,
                                        [](UI::AlertAction&) {
                                            Foundation::platformLog("update", "update");
                                            const auto storeUrl =
                                                ServicesSettings::value("updateStoreUrl", "THRUMBELT_UPDATE_STORE_URL");
                                            // The store URL is read when the button is tapped, so
                                            // a change to the setting after the alert appears
                                            // still counts; an unset or empty URL opens nothing.
                                            if (storeUrl && !storeUrl->empty()) UI::DesktopServices::openUrl(*storeUrl);
                                        });
    alert->addAction(update);
    alert->setPreferredAction(update);
    // Stored once every gate has passed and before presenting, so the frequency gate counts from
    // this alert.
    defaults.set(kLastShownKey, nowSeconds);
    // Held weakly: currentAlert() reports it only while something else keeps the controller alive.
    alert_ = alert;
    Foundation::platformLog("update", "alert for " + storeVersion);
    if (presentation.tintColor) {
        // The view is loaded before tinting; an action for which buttonFor gives no button keeps
        // its colour.
        alert->loadViewIfNeeded();
        for (const auto& action : alert->actions()) {
            if (auto* button = alert->buttonFor(*action)) button->setTitleColor(*presentation.tintColor);
        }
    }
    top->present(alert, true);
    return true;
}

void UpdateChecker::resetForTesting()
{
    // Rules and presentation return to their defaults, and a waiting completion is dropped without
    // being called; the UserDefaults memory of skipped versions and of the last alert time stays.
    rules = {};
    presentation = {};
    waitingForForeground_.reset();
    alert_.reset();
}

} // namespace Services
