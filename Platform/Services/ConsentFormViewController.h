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

    // Chooses as a tap on the button does.
    void choose(ConsentAnswer answer);

private:
    bool privacyOptions_;
    std::function<void(ConsentAnswer)> answered_;
    bool closing_ = false;
    std::shared_ptr<UI::Label> title_;
    std::shared_ptr<UI::Label> message_;
    std::vector<std::shared_ptr<UI::Button>> buttons_;
};

} // namespace Services
