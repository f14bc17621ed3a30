#pragma once
// The app-update checker: compares the store's version with the bundle's and, when the store has a
// newer one, shows an update alert drawn by our view layer.
//
//   auto& checker = UpdateChecker::shared();
//   checker.rules = UpdateRules::annoying();
//   checker.presentation = UpdatePresentation{...};
//   checker.checkVersion(PerformCheck::OnDemand, [](auto results, auto error) { ... });
//
// The store's version: "storeVersion" / THRUMBELT_STORE_VERSION (default: the bundle's own
// version, so no prompt); "updateCheckUrl" / THRUMBELT_UPDATE_CHECK_URL, when set, is fetched
// (HTTP(S) GET, timeout 10 s) and its JSON {"version": "x.y.z"} (or {"results": [{"version": ...}]})
// replaces it. "updateStoreUrl" / THRUMBELT_UPDATE_STORE_URL is what the Update button opens.
// Offline, or a failed or malformed answer: the completion gets an error. A store version (from
// the answer or the setting) must be a plain version -- digits in dot-separated parts, at most 32
// characters -- or it is refused as invalid.
#include "Platform/Foundation/Error.h"
#include "Platform/UI/Color.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {
class AlertController;
}

namespace Services {

// What the alert offers: Force (Update only), Option (Next time, Update), Skip (Skip this
// version, Next time, Update), None (no alert; the results say an update exists).
enum class UpdateAlertType { Force, Option, Skip, None };

struct UpdateRules {
    UpdateAlertType alertType = UpdateAlertType::Option;
    int frequencyDays = 1; // days between two alerts for the same version (0: every check)

    static UpdateRules critical() { return {UpdateAlertType::Force, 0}; }
    static UpdateRules annoying() { return {UpdateAlertType::Option, 0}; }
    static UpdateRules persistent() { return {UpdateAlertType::Option, 1}; }
    static UpdateRules hinting() { return {UpdateAlertType::Skip, 7}; }
    static UpdateRules relaxed() { return {UpdateAlertType::Skip, 7}; }
};

struct UpdatePresentation {
    std::optional<UI::Color> tintColor;
    std::string appName;
    std::string alertTitle = "Update Available";
    // Two "%@" placeholders: the app name, then the store's version.
    std::string alertMessage = "A new version of %@ is available. Please update to version %@ now.";
    // Empty: the checker's own titles in the forced (or English) localisation.
    std::string updateButtonTitle;
    std::string nextTimeButtonTitle;
    std::string skipButtonTitle;
    // A language code ("en", "de", "fr", "es"); none: English.
    std::optional<std::string> forceLanguageLocalization;
};

enum class PerformCheck { OnDemand, OnForeground };

struct UpdateResults {
    std::string installedVersion;
    std::string storeVersion;
    bool updateAvailable = false;
    bool alertShown = false;
    std::string language;
    std::string description() const;
};

// Fills each "%@" of `format` with the next of `arguments`, left to right, in one pass: inserted
// text is never scanned again. "%%" is a literal "%"; placeholders without an argument stay.
std::string fillPlaceholders(const std::string& format, const std::vector<std::string>& arguments);
// -1, 0 or 1 as dotted version `a` is older than, the same as or newer than `b`.
int compareVersions(const std::string& a, const std::string& b);

class UpdateChecker {
public:
    static UpdateChecker& shared();
    static constexpr const char* kErrorDomain = "UpdateCheckerErrorDomain";
    static constexpr double kTimeout = 10;

    UpdateRules rules;
    UpdatePresentation presentation;

    using Completion = std::function<void(std::optional<UpdateResults>, std::optional<Foundation::Error>)>;
    // OnDemand checks now; OnForeground waits for applicationWillEnterForeground(). The completion
    // runs on the main queue on a later pass once the store's version is known (the alert, if any,
    // is on screen by then).
    void checkVersion(PerformCheck performCheck, Completion completion);
    // The application's hook for its return to the foreground: runs a check that waits for it.
    void applicationWillEnterForeground();

    // The alert on screen now (tests), or null.
    std::shared_ptr<UI::AlertController> currentAlert() const { return alert_.lock(); }
    // The checker's own button titles for a language.
    static std::string defaultTitle(const std::string& which, const std::string& language);

    void resetForTesting();

private:
    void runCheck(Completion completion);
    void finishWithStoreVersion(const std::string& storeVersion, const Completion& completion);
    bool showAlert(const std::string& storeVersion);

    std::optional<Completion> waitingForForeground_;
    std::weak_ptr<UI::AlertController> alert_;
};

} // namespace Services
