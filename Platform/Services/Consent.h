#pragma once
// The consent kit: whether the person must be asked for consent to personalised ads, the consent
// form that asks, and the privacy-options form that lets them change their answer later.
//
//   ConsentRequestParameters parameters; parameters.tagForUnderAgeOfConsent = false;
//   ConsentInformation::shared().requestConsentInfoUpdate(parameters, [](auto error) { ... });
//   ConsentForm::loadAndPresentIfRequired(controller, [](auto error) { ... });
//
// The form is a sheet of our own (ConsentFormViewController) with "Consent", "Do not consent" and
// "Manage options"; the answer is stored in the standard defaults and makes the consent status
// "obtained". Completions run on the main queue on a later pass.
//
// Settings (ServicesSettings.h; defaults in brackets):
//   "consentForm" / THRUMBELT_CONSENT_FORM = available | unavailable            [available]
//   "consentStatus" / THRUMBELT_CONSENT_STATUS = required | notRequired | obtained
//       [required: the region requires consent; obtained once an answer is stored]
//   "consentPrivacyOptions" / THRUMBELT_CONSENT_PRIVACY_OPTIONS = required | notRequired [required]
//   "consentUpdate" / THRUMBELT_CONSENT_UPDATE = error   makes the information update fail
// The information update fails as offline while the network monitor reports no network.
#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace UI {
class ViewController;
}

namespace Services {

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
};

enum class ConsentStatus { Unknown, Required, NotRequired, Obtained };
enum class ConsentFormStatus { Unknown, Available, Unavailable };
enum class PrivacyOptionsRequirementStatus { Unknown, Required, NotRequired };
// What the person chose on the form.
enum class ConsentAnswer { Consented, NotConsented, ManagedOptions };

std::string toString(ConsentStatus status);
std::string toString(ConsentAnswer answer);

using ConsentCompletion = std::function<void(std::optional<Foundation::Error>)>;

class ConsentInformation {
public:
    static ConsentInformation& shared();
    static constexpr const char* kErrorDomain = "ConsentErrorDomain";
    // Standard defaults key of the purposes chosen under "Manage options" (purpose -> on).
    static constexpr const char* kPurposesKey = "Services.Consent.purposes";

    // Looks up the statuses (they stay Unknown until the first update succeeds).
    void requestConsentInfoUpdate(const ConsentRequestParameters& parameters, ConsentCompletion completion);

    ConsentStatus consentStatus() const { return consentStatus_; }
    ConsentFormStatus formStatus() const { return formStatus_; }
    PrivacyOptionsRequirementStatus privacyOptionsRequirementStatus() const { return privacyStatus_; }
    bool canRequestAds() const
    {
        return consentStatus_ == ConsentStatus::Obtained || consentStatus_ == ConsentStatus::NotRequired;
    }
    bool isTaggedUnderAgeOfConsent() const { return underAge_; }

    // The stored answer, if the person answered a form.
    static std::optional<ConsentAnswer> storedAnswer();
    // Forgets the statuses and the stored answer.
    void reset();
    // Stores the person's answer on the form (the form calls it).
    void answered(ConsentAnswer answer);

private:

    ConsentStatus consentStatus_ = ConsentStatus::Unknown;
    ConsentFormStatus formStatus_ = ConsentFormStatus::Unknown;
    PrivacyOptionsRequirementStatus privacyStatus_ = PrivacyOptionsRequirementStatus::Unknown;
    bool underAge_ = false;
};

class ConsentForm {
public:
    // Shows the consent form from `controller` when consent is required and a form is available,
    // and completes once it is answered; completes at once (later pass) when no form is required.
    // Errors: the information was never updated, the form is unavailable, nothing to present from.
    static void loadAndPresentIfRequired(const std::shared_ptr<UI::ViewController>& controller,
                                         ConsentCompletion completion);
    // Shows the form again so the person can change the answer (only while privacy options are
    // required).
    static void presentPrivacyOptionsForm(const std::shared_ptr<UI::ViewController>& controller,
                                          ConsentCompletion completion);
};

} // namespace Services
