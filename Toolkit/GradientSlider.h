#pragma once
// A slider whose filled (minimum) part of the track is a left-to-right gradient of three
// colours. The gradient image is made at the slider's size when a colour is set and at
// creation; it does not follow later size changes.
#include "Platform/UI/Color.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Slider.h"

#include <memory>
#include <vector>

class GradientSlider : public UI::Slider {
public:
    GradientSlider();
    explicit GradientSlider(const UI::Rect& frame);

    const UI::Color& startColor() const { return startColor_; }
    void setStartColor(const UI::Color& color);
    const UI::Color& middleColor() const { return middleColor_; }
    void setMiddleColor(const UI::Color& color);
    const UI::Color& endColor() const { return endColor_; }
    void setEndColor(const UI::Color& color);

    // Makes the gradient image at the current bounds size and sets it as the minimum-track image
    // of the normal state (none for an empty size). The maximum track is left alone.
    void updateTrackImage();
    // The design tool's preparation of the view ends by making the track image.
    void prepareForInterfaceBuilder() { updateTrackImage(); }

private:
    UI::Color startColor_ = UI::Color::redColor();
    UI::Color middleColor_ = UI::Color::greenColor();
    UI::Color endColor_ = UI::Color::blueColor();
};

// A left-to-right gradient of `colors` (evenly spread) filling `size`, at the screen's scale;
// none when no image can be drawn at that size.
std::shared_ptr<UI::Image> gradientTrackImage(const std::vector<UI::Color>& colors, const UI::Size& size);
