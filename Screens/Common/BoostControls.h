#pragma once
// Controls of the boost screens' look, shared by both screens' scenes: a view laid out by a
// function, the accent capsule button and the accent playback position slider.
#include "Platform/UI/Slider.h"
#include "Platform/UI/View.h"
#include "Toolkit/GradientPillButton.h"

#include <functional>

// A view whose subviews are placed by a function at each layout pass.
class LayoutView : public UI::View {
public:
    std::function<void(UI::View&)> onLayout;
    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        if (onLayout) onLayout(*this);
    }
};

// The boost screens' primary action: the gradient pill with its title in the emphasised body
// type, not dimmed while pressed.
class AccentButton : public GradientPillButton {
public:
    AccentButton();
};

// The playback position slider of the boost screens: a thin track, the played part in the accent
// gradient, the rest a hairline, and a white thumb.
class AccentProgressSlider : public UI::Slider {
public:
    AccentProgressSlider();
    void layoutSubviews() override;

private:
    double trackWidth_ = -1;
};
