/*
 * Builds the capsule button. The constructor puts the accent gradient layer beneath the button's
 * own content and sets the title colours. Each layout then sizes the gradient to the bounds and
 * sets the corner radius to half the height.
 */
#include "Toolkit/GradientPillButton.h"

#include "Platform/UI/Layer.h"
#include "Toolkit/Theme.h"

GradientPillButton::GradientPillButton() : UI::Button(UI::ButtonType::Custom)
{
    gradient_->setColors(Theme::accentGradient());
    gradient_->setStartPoint({0, 0.5});
    gradient_->setEndPoint({1, 0.5});
    layer().insertSublayer(gradient_, 0);
    setClipsToBounds(true);
    setTitleColor(Theme::onAccent());
    setTitleColor(Theme::onAccent().withAlpha(0.6), UI::ControlState::Highlighted);
}

void GradientPillButton::layoutSubviews()
{
    UI::Button::layoutSubviews();
    // The frame and radius are set inside performWithoutAnimation, so the pill keeps its shape at
    // each new size.
    UI::View::performWithoutAnimation([this] {
        gradient_->setFrame(bounds());
        layer().setCornerRadius(bounds().height() / 2);
    });
}
