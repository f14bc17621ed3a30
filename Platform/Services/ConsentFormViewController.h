#pragma once
// The consent kit's form: a sheet with a short explanation and three choices. Choosing one closes
// the sheet and then reports the answer.
#include "Platform/Services/Consent.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace UI {
class Button;
class Label;
class Switch;
} // namespace UI

namespace Services {

class ConsentFormViewController : public UI::ViewController {
public:
    // `privacyOptions`: the form opened again from the app's options (another title).
    ConsentFormViewController(bool privacyOptions, std::function<void(ConsentAnswer)> answered);

    // Buttons carry the accessibility identifiers "consent.consent", "consent.doNotConsent" and
    // "consent.manageOptions"; the texts "consent.title" and "consent.message".
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Chooses as a tap on the button does. "Manage options" first shows the purposes, each with a
    // switch ("consent.purpose.ads", "consent.purpose.measurement"), and "Confirm choices"
    // ("consent.confirm") then answers.
    void choose(ConsentAnswer answer);
    bool isManagingOptions() const { return managing_; }

private:
    bool privacyOptions_;
    std::function<void(ConsentAnswer)> answered_;
    bool closing_ = false;
    bool managing_ = false;
    void showPurposes();
    std::shared_ptr<UI::Button> confirm_;
    std::vector<std::pair<std::shared_ptr<UI::Label>, std::shared_ptr<UI::Switch>>> purposes_;
    std::shared_ptr<UI::Label> title_;
    std::shared_ptr<UI::Label> message_;
    std::vector<std::shared_ptr<UI::Button>> buttons_;
};

} // namespace Services
