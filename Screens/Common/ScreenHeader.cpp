/*
 * Builds a full screen's back button and centred title, adds both to the root view and places them
 * with active constraints against the root's safe area. The caller gets both views back so it can
 * connect the back button.
 */
#include "Screens/Common/ScreenHeader.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Toolkit/Theme.h"

ScreenHeader addScreenHeader(UI::View& root, const std::string& title, const UI::Font& font,
                             const std::string& backIdentifier)
{
    ScreenHeader h;
    h.back = UI::Button::make();
    h.back->setImage(UI::Image::named("nav_back"));
    h.back->setAccessibilityIdentifier(backIdentifier);
    h.title = std::make_shared<UI::Label>();
    h.title->setText(title);
    h.title->setFont(font);
    h.title->setTextColor(Theme::textPrimary());
    h.title->setTextAlignment(UI::TextAlignment::Center);
    // Both views opt out of autoresizing-mask constraints before they are added, so only the
    // constraints below place them.
    for (const auto& v : {std::static_pointer_cast<UI::View>(h.back), std::static_pointer_cast<UI::View>(h.title)}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        root.addSubview(v);
    }
    const auto safe = root.safeAreaLayoutGuide();
    const double target = Theme::kMinTouchTarget;
    // The back button is a square of kMinTouchTarget (t), centred vertically in the 52-point
    // header: its top sits (52 − t) / 2 below the safe area's top. The title centres on the root
    // itself, not the safe area, and on the button's vertical centre.
    UI::LayoutConstraint::activate({
        h.back->leadingAnchor().constraintEqualTo(safe.leadingAnchor(), Theme::kSpace8),
        h.back->topAnchor().constraintEqualTo(safe.topAnchor(), (kScreenHeaderHeight - target) / 2),
        h.back->widthAnchor().constraintEqualToConstant(target),
        h.back->heightAnchor().constraintEqualToConstant(target),
        h.title->centerXAnchor().constraintEqualTo(root.centerXAnchor()),
        h.title->centerYAnchor().constraintEqualTo(h.back->centerYAnchor()),
    });
    return h;
}
