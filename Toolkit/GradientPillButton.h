#pragma once
// The screens' primary action: a capsule (fully rounded) button filled with the accent gradient
// from left to right, its title dark on it and dimmed while pressed.
#include "Platform/UI/Button.h"
#include "Platform/UI/GradientLayer.h"

#include <memory>

class GradientPillButton : public UI::Button {
public:
    GradientPillButton();
    void layoutSubviews() override;

private:
    std::shared_ptr<UI::GradientLayer> gradient_ = UI::GradientLayer::make();
};
