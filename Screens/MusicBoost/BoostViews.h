#pragma once
// Small views of the boost screens' look: the accent capsule button and the panel content that
// places the level slider between its two columns of level bars.
#include "Platform/UI/Button.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/View.h"
#include "Toolkit/GradientPillButton.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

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

// The boost panel's content, laid out from its top so the panel can slide over it: a grabber,
// the heading with its Done button, the level slider's container flanked by the seven level
// bars on each side (the lowest bar first), the gain caption and the Save button.
class BoostPanelContentView : public UI::View {
public:
    std::shared_ptr<UI::View> grabber;
    std::shared_ptr<UI::Label> heading;
    std::shared_ptr<UI::Label> caption;
    std::shared_ptr<UI::Button> doneButton;
    std::shared_ptr<UI::View> containerView;
    std::array<std::vector<std::shared_ptr<UI::View>>, 7> bars;
    std::shared_ptr<UI::Button> saveButton;
    double sliderHeight = 280;

    void layoutSubviews() override;
};
