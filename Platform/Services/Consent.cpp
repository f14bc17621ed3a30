/*
 * Decides from settings and the stored answer whether the person must be asked for consent, and
 * shows the app's own form when they must. requestConsentInfoUpdate fills the statuses of the
 * shared ConsentInformation, which loadAndPresentIfRequired and presentPrivacyOptionsForm then
 * read, so an update has to succeed before either form can be shown. The form's answer comes back
 * through answered, which writes it to the standard defaults and sets the status to Obtained;
 * later updates read that stored answer again. Most completions are deferred through
 * completeLater, but a shown form's completion runs from the form's own answer callback.
 */
#include "Platform/Services/Consent.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/ConsentFormViewController.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

namespace Services {
namespace {

// The answer is stored as the text toString gives it, and storedAnswer matches that text back.
constexpr const char* kAnswerKey = "Services.Consent.answer";

// Looks the setting up by its key and its environment name; `fallback` applies only when
// ServicesSettings yields no value.
std::string setting(const char* key, const char* env, const char* fallback)
{
    return ServicesSettings::value(key, env).value_or(fallback);
}

// Deferring to the main queue means a caller never sees its completion run inside the call that
// started the work, even on an early error. A null completion is skipped.
void completeLater(ConsentCompletion completion, std::optional<Foundation::Error> error)
{
    Foundation::DispatchQueue::main().async([completion = std::move(completion), error = std::move(error)] {
        if (completion) completion(error);
    });
}

Foundation::Error consentError(int code, const std::string& text)
{
    return Foundation::Error(ConsentInformation::kErrorDomain, code, text);
}

void presentForm(const std::shared_ptr<UI::ViewController>& controller, bool privacyOptions, ConsentCompletion completion)
{
    // The controller's view must be loaded and in a window; if not, error 3 is reported and no
    // form is made.
    if (!controller || !controller->viewIfLoaded() || !controller->viewIfLoaded()->window()) {
        Foundation::platformLog("consent", "nothing to present the form from");
        completeLater(std::move(completion), consentError(3, "The form cannot be presented: no view controller on screen."));
        return;
    }
    // The answer is recorded before the caller's completion runs, so the completion already sees
    // the status Obtained. This completion is not deferred: it runs when the form reports, which
    // the form does after its dismissal.
    auto form = std::make_shared<ConsentFormViewController>(privacyOptions, [completion](ConsentAnswer answer) {
        ConsentInformation::shared().answered(answer);
        if (completion) completion(std::nullopt);
    });
    Foundation::platformLog("consent", privacyOptions ? "present privacy options form" : "present consent form");
    controller->present(form, true);
}

} // namespace

std::string toString(ConsentStatus status)
{
    switch (status) {
    case ConsentStatus::Unknown: return "unknown";
    case ConsentStatus::Required: return "required";
    case ConsentStatus::NotRequired: return "notRequired";
    case ConsentStatus::Obtained: return "obtained";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

std::string toString(ConsentAnswer answer)
{
    switch (answer) {
    case ConsentAnswer::Consented: return "consented";
    case ConsentAnswer::NotConsented: return "notConsented";
    case ConsentAnswer::ManagedOptions: return "managedOptions";
    }
    // A value outside the enumerators reads as "notConsented".
    return "notConsented";
}

ConsentInformation& ConsentInformation::shared()
{
    static ConsentInformation instance;
    return instance;
}

std::optional<ConsentAnswer> ConsentInformation::storedAnswer()
{
    const auto text = Foundation::UserDefaults::standard().stringForKey(kAnswerKey);
    if (!text) return std::nullopt;
    // Unknown text counts as no answer, just like a missing key.
    for (auto a : {ConsentAnswer::Consented, ConsentAnswer::NotConsented, ConsentAnswer::ManagedOptions}) {
        if (*text == toString(a)) return a;
    }
    return std::nullopt;
}

// Offline is checked before the forced error, so with both set the error is -1009. On either
// failure the statuses keep their earlier values (Unknown if no update ever succeeded), but
// underAge_ has already taken the new parameter.
void ConsentInformation::requestConsentInfoUpdate(const ConsentRequestParameters& parameters, ConsentCompletion completion)
{
    underAge_ = parameters.tagForUnderAgeOfConsent;
    Foundation::platformLog("consent", std::string("information update (under age of consent: ") +
                                           (underAge_ ? "yes" : "no") + ")");
    if (!isNetworkReachable()) {
        Foundation::platformLog("consent", "information update failed: offline");
        completeLater(std::move(completion), consentError(-1009, "The Internet connection appears to be offline."));
        return;
    }
    if (setting("consentUpdate", "THRUMBELT_CONSENT_UPDATE", "") == "error") {
        Foundation::platformLog("consent", "information update failed (forced)");
        completeLater(std::move(completion), consentError(1, "The consent information could not be updated."));
        return;
    }
    const std::string status = setting("consentStatus", "THRUMBELT_CONSENT_STATUS", "required");
    // "notRequired" wins over a stored answer; otherwise any stored answer gives Obtained. With
    // the default "required" and a stored "consented", the status is Obtained and no form will be
    // shown.
    if (status == "notRequired") consentStatus_ = ConsentStatus::NotRequired;
    else if (status == "obtained" || storedAnswer()) consentStatus_ = ConsentStatus::Obtained;
    else consentStatus_ = ConsentStatus::Required;
    // Any value but exactly "unavailable", a misspelling included, gives Available.
    formStatus_ = setting("consentForm", "THRUMBELT_CONSENT_FORM", "available") == "unavailable"
                      ? ConsentFormStatus::Unavailable
                      : ConsentFormStatus::Available;
    // As with the form: only exactly "notRequired" turns the requirement off.
    privacyStatus_ = setting("consentPrivacyOptions", "THRUMBELT_CONSENT_PRIVACY_OPTIONS", "required") == "notRequired"
                         ? PrivacyOptionsRequirementStatus::NotRequired
                         : PrivacyOptionsRequirementStatus::Required;
    Foundation::platformLog("consent", "information updated: consent " + toString(consentStatus_) + ", form " +
                                           (formStatus_ == ConsentFormStatus::Available ? "available" : "unavailable"));
    completeLater(std::move(completion), std::nullopt);
}

void ConsentInformation::answered(ConsentAnswer answer)
{
    Foundation::UserDefaults::standard().set(kAnswerKey, toString(answer));
    // "Consent" and "Do not consent" answer for every purpose: choices managed before no longer hold.
    if (answer != ConsentAnswer::ManagedOptions) Foundation::UserDefaults::standard().removeObject(kPurposesKey);
    // Every answer, "Do not consent" included, makes the status Obtained, so canRequestAds is true
    // after any answer.
    consentStatus_ = ConsentStatus::Obtained;
    Foundation::platformLog("consent", "answer " + toString(answer));
}

// After reset, loadAndPresentIfRequired reports error 2 and the privacy options form error 5 until
// another update succeeds.
void ConsentInformation::reset()
{
    consentStatus_ = ConsentStatus::Unknown;
    formStatus_ = ConsentFormStatus::Unknown;
    privacyStatus_ = PrivacyOptionsRequirementStatus::Unknown;
    underAge_ = false;
    Foundation::UserDefaults::standard().removeObject(kAnswerKey);
    Foundation::UserDefaults::standard().removeObject(kPurposesKey);
}

void ConsentForm::loadAndPresentIfRequired(const std::shared_ptr<UI::ViewController>& controller,
                                           ConsentCompletion completion)
{
    auto& info = ConsentInformation::shared();
    Foundation::platformLog("consent", "load and present if required");
    // Checks run in this order: never updated (error 2), no consent needed (success with no form,
    // for NotRequired and Obtained alike), no form available (error 4).
    if (info.consentStatus() == ConsentStatus::Unknown) {
        completeLater(std::move(completion), consentError(2, "Request the consent information before loading a form."));
        return;
    }
    if (info.consentStatus() != ConsentStatus::Required) {
        completeLater(std::move(completion), std::nullopt);
        return;
    }
    if (info.formStatus() != ConsentFormStatus::Available) {
        completeLater(std::move(completion), consentError(4, "No consent form is available."));
        return;
    }
    presentForm(controller, false, std::move(completion));
}

void ConsentForm::presentPrivacyOptionsForm(const std::shared_ptr<UI::ViewController>& controller,
                                            ConsentCompletion completion)
{
    auto& info = ConsentInformation::shared();
    // Only the privacy requirement is read, so the form can reopen after an answer; before any
    // update the status is Unknown and this reports error 5.
    if (info.privacyOptionsRequirementStatus() != PrivacyOptionsRequirementStatus::Required) {
        Foundation::platformLog("consent", "privacy options form not required");
        completeLater(std::move(completion), consentError(5, "The privacy options form is not required."));
        return;
    }
    presentForm(controller, true, std::move(completion));
}

} // namespace Services
