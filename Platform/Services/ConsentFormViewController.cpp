/*
 * A page-sheet view controller that shows a title, an explanation and three answer buttons, and
 * hands the chosen ConsentAnswer to the callback it was built with once it has dismissed itself.
 * viewDidLoad builds the labels and buttons, viewDidLayoutSubviews places them, and every button
 * goes through choose. "Manage options" first hides the buttons and shows one switch per purpose
 * plus a confirm button; confirming writes each switch to the standard defaults under kPurposesKey
 * and then answers ManagedOptions. The closing_, managing_ and confirm_ flags keep repeated taps
 * from answering twice or building the purposes twice.
 */
#include "Platform/Services/ConsentFormViewController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Services/ServicesLook.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Font.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"

#include <algorithm>

namespace Services {
namespace {

// Where a purpose's switch starts: the person's earlier choice for it; with none stored, what the
// stored answer gave every purpose ("Consent" all, "Do not consent" none).
bool storedChoice(const std::string& purpose)
{
    // Purposes are keyed by their label text, the same key the confirm action writes; an entry
    // that is not a bool falls through to the answer.
    if (auto stored = Foundation::UserDefaults::standard().dictionaryForKey(ConsentInformation::kPurposesKey)) {
        if (auto it = stored->find(purpose); it != stored->end()) {
            if (const bool* on = it->second.asBool()) return *on;
        }
    }
    // Only a stored "Consent" starts a switch on; "Do not consent", managed options and no answer
    // all start it off.
    return ConsentInformation::storedAnswer() == ConsentAnswer::Consented;
}

} // namespace

// `privacyOptions` changes only the title text.
ConsentFormViewController::ConsentFormViewController(bool privacyOptions, std::function<void(ConsentAnswer)> answered)
    : privacyOptions_(privacyOptions), answered_(std::move(answered))
{
    setModalPresentationStyle(UI::ModalPresentationStyle::PageSheet);
}

void ConsentFormViewController::viewDidLoad()
{
    auto root = view();
    root->setBackgroundColor(ServicesLook::raisedSurface());
    // Falls back to "This app" when the main bundle has no display name.
    const std::string app = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("This app");

    title_ = std::make_shared<UI::Label>();
    title_->setText(privacyOptions_ ? "Privacy options" : app + " asks for your consent to use your personal data");
    title_->setFont(UI::Font::systemFont(22, UI::FontWeight::Semibold));
    title_->setTextColor(ServicesLook::primaryText());
    title_->setNumberOfLines(0);
    title_->setAccessibilityIdentifier("consent.title");
    root->addSubview(title_);

    message_ = std::make_shared<UI::Label>();
    message_->setText("We and our partners use data such as your device's identifiers to show you "
                      "personalised ads and to measure how ads perform. You can change your choice "
                      "at any time from the app's options.");
    message_->setFont(UI::Font::systemFont(15));
    message_->setTextColor(ServicesLook::secondaryText());
    message_->setNumberOfLines(0);
    message_->setAccessibilityIdentifier("consent.message");
    root->addSubview(message_);

    struct Choice {
        const char* title;
        const char* id;
        ConsentAnswer answer;
        bool primary;
    };
    // The array order is the buttons' top-to-bottom order; only the first is drawn as primary, in
    // the accent colour.
    const Choice choices[] = {
        {"Consent", "consent.consent", ConsentAnswer::Consented, true},
        {"Do not consent", "consent.doNotConsent", ConsentAnswer::NotConsented, false},
        {"Manage options", "consent.manageOptions", ConsentAnswer::ManagedOptions, false},
    };
    for (const auto& c : choices) {
        auto button = UI::Button::make(UI::ButtonType::Custom);
        button->setTitle(std::string(c.title));
        button->setTitleColor(c.primary ? ServicesLook::onAccentText() : ServicesLook::primaryText());
        button->setBackgroundColor(c.primary ? ServicesLook::accent() : ServicesLook::buttonSurface());
        button->layer().setCornerRadius(ServicesLook::kButtonHeight / 2);
        if (auto* label = button->titleLabel()) label->setFont(UI::Font::systemFont(17, UI::FontWeight::Semibold));
        button->setAccessibilityIdentifier(c.id);
        // buttons_ holds the buttons, so a strong capture would keep the controller alive through
        // its own buttons. weak_from_this is only non-empty while a shared_ptr owns the
        // controller, as presentForm's make_shared does; otherwise taps do nothing.
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Copied because `c` only lives for this pass of the loop.
        const ConsentAnswer answer = c.answer;
        button->addAction([weak, answer](UI::Control&, const UI::Event*) {
            if (auto self = std::static_pointer_cast<ConsentFormViewController>(weak.lock())) self->choose(answer);
        }, UI::ControlEvent::TouchUpInside);
        root->addSubview(button);
        buttons_.push_back(button);
    }
}

void ConsentFormViewController::viewDidLayoutSubviews()
{
    auto root = view();
    const UI::Rect b = root->bounds();
    // On a 390-wide sheet the margin is 24 and the width min(342, 560) = 342, centred at x = 24;
    // beyond 560 the column stops widening.
    const double margin = b.width() > 600 ? 32 : 24;
    const double width = std::min(b.width() - 2 * margin, 560.0);
    const double x = b.midX() - width / 2;
    double y = 40;
    // A height of 1e6 leaves the label free to wrap to as many lines as the text needs.
    const double titleHeight = title_->sizeThatFits({width, 1e6}).height;
    title_->setFrame({x, y, width, titleHeight});
    y += titleHeight + 16;
    const double messageHeight = message_->sizeThatFits({width, 1e6}).height;
    message_->setFrame({x, y, width, messageHeight});
    // Buttons stack up from the bottom: with n buttons of height h and gaps of 12, the last one's
    // bottom edge lands 24 above the safe area. The clamp keeps the first button 24 below the
    // message on a short sheet, where the stack may then run past the bottom.
    double by = b.maxY() - root->safeAreaInsets().bottom - 24 - buttons_.size() * (ServicesLook::kButtonHeight + 12) + 12;
    by = std::max(by, y + messageHeight + 24);
    for (auto& button : buttons_) {
        button->setFrame({x, by, width, ServicesLook::kButtonHeight});
        by += ServicesLook::kButtonHeight + 12;
    }
    // Purpose rows start where the now hidden buttons' space begins, 24 below the message, and sit
    // 56 apart.
    double py = y + messageHeight + 24;
    for (auto& [label, toggle] : purposes_) {
        const UI::Size switchSize = toggle->sizeThatFits({0, 0});
        // The switch is right-aligned and centred vertically in the 44-point row; the label gets
        // the rest of the width minus a 12-point gap.
        toggle->setFrame({x + width - switchSize.width, py + (44 - switchSize.height) / 2, switchSize.width, switchSize.height});
        label->setFrame({x, py, width - switchSize.width - 12, 44});
        py += 56;
    }
    // Confirm takes the place of the last answer button, 24 above the safe area.
    if (confirm_) {
        confirm_->setFrame({x, b.maxY() - root->safeAreaInsets().bottom - 24 - ServicesLook::kButtonHeight, width,
                            ServicesLook::kButtonHeight});
    }
}

// Runs once, because choose only calls it while confirm_ is unset. setNeedsLayout at the end lets
// viewDidLayoutSubviews place the new rows and button.
void ConsentFormViewController::showPurposes()
{
    managing_ = true;
    auto root = view();
    message_->setText("Choose what we and our partners may do with your data.");
    // Hidden rather than removed, so layout still gives them frames.
    for (auto& b : buttons_) b->setHidden(true);
    const std::pair<const char*, const char*> purposes[] = {
        {"Personalised ads", "consent.purpose.ads"},
        {"Ad measurement", "consent.purpose.measurement"},
    };
    for (const auto& [text, id] : purposes) {
        auto label = std::make_shared<UI::Label>();
        label->setText(text);
        label->setFont(UI::Font::systemFont(17));
        label->setTextColor(ServicesLook::primaryText());
        auto toggle = std::make_shared<UI::Switch>();
        toggle->setOnTintColor(ServicesLook::accent());
        // The label text doubles as the defaults key, so changing a purpose's text forgets earlier
        // choices for it.
        toggle->setOn(storedChoice(text));
        toggle->setAccessibilityIdentifier(id);
        root->addSubview(label);
        root->addSubview(toggle);
        purposes_.emplace_back(label, toggle);
    }
    confirm_ = UI::Button::make(UI::ButtonType::Custom);
    confirm_->setTitle(std::string("Confirm choices"));
    confirm_->setTitleColor(ServicesLook::onAccentText());
    confirm_->setBackgroundColor(ServicesLook::accent());
    confirm_->layer().setCornerRadius(ServicesLook::kButtonHeight / 2);
    if (auto* label = confirm_->titleLabel()) label->setFont(UI::Font::systemFont(17, UI::FontWeight::Semibold));
    confirm_->setAccessibilityIdentifier("consent.confirm");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Writes every switch before answering, and clears managing_ so the answer goes straight to
    // dismissal.
    confirm_->addAction([weak](UI::Control&, const UI::Event*) {
        auto self = std::static_pointer_cast<ConsentFormViewController>(weak.lock());
        if (!self) return;
        Foundation::PropertyDictionary chosen;
        // The dictionary is built afresh from the switches, so it holds only the purposes shown
        // now.
        for (auto& [label, toggle] : self->purposes_) chosen.emplace(label->text(), toggle->isOn());
        Foundation::UserDefaults::standard().set(ConsentInformation::kPurposesKey, chosen);
        self->managing_ = false;
        self->choose(ConsentAnswer::ManagedOptions);
    }, UI::ControlEvent::TouchUpInside);
    root->addSubview(confirm_);
    root->setNeedsLayout();
}

void ConsentFormViewController::choose(ConsentAnswer answer)
{
    // Once closing, later taps and calls do nothing, so the callback runs at most once.
    if (closing_) return;
    // The first "Manage options" only swaps in the purposes; once confirm_ exists the same answer
    // closes the sheet.
    if (answer == ConsentAnswer::ManagedOptions && !managing_ && !confirm_) {
        showPurposes();
        return;
    }
    closing_ = true;
    // Copied into the dismissal completion so the callback is still at hand there without reaching
    // back into the controller.
    auto answered = answered_;
    dismiss(true, [answered, answer] {
        if (answered) answered(answer);
    });
}

} // namespace Services
