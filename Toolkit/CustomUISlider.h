#pragma once
// A slider with a track of settable thickness and a settable thumb image, whose thumb travels a
// quarter of its width further at each end than the plain slider's.
#include "Platform/UI/Image.h"
#include "Platform/UI/Slider.h"

#include <memory>

class CustomUISlider : public UI::Slider {
public:
    CustomUISlider() = default;
    explicit CustomUISlider(const UI::Rect& frame) : UI::Slider(frame) {}

    double trackWidth() const { return trackWidth_; }
    // Stores the thickness and redraws.
    void setTrackWidth(double width);
    // The thumb image is the normal state's (thumbImage() reads it back). Setting it lays out
    // and redraws.
    void setThumbImage(std::shared_ptr<UI::Image> image);

    // The plain track, `trackWidth` thick, centred on it.
    UI::Rect trackRect(const UI::Rect& bounds) const override;
    // The plain thumb moved by -w/4 + w/2 * value / (maximum - minimum) (w: the thumb's width);
    // an empty range moves it by -w/4.
    UI::Rect thumbRect(const UI::Rect& bounds, const UI::Rect& track, double value) const override;

private:
    double trackWidth_ = 5;
};
