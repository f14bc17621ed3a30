/*
 * Overrides the slider's geometry for a re-centred track of settable thickness and a thumb that
 * travels past both ends; each setter stores its value and asks for layout and redraw.
 */
#include "Toolkit/CustomUISlider.h"

void CustomUISlider::setTrackWidth(double width)
{
    trackWidth_ = width;
    setNeedsLayout();
    setNeedsDisplay();
}

void CustomUISlider::setThumbImage(std::shared_ptr<UI::Image> image)
{
    UI::Slider::setThumbImage(std::move(image), UI::ControlState::Normal);
    setNeedsLayout();
    setNeedsDisplay();
}

UI::Rect CustomUISlider::trackRect(const UI::Rect& bounds) const
{
    const UI::Rect r = UI::Slider::trackRect(bounds);
    return {r.x(), r.y() + r.height() / 2 - trackWidth_ / 2, r.width(), trackWidth_};
}

UI::Rect CustomUISlider::thumbRect(const UI::Rect& bounds, const UI::Rect& track, double value) const
{
    const UI::Rect t = UI::Slider::thumbRect(bounds, track, value);
    const double w = t.width();
    const float range = float(maximumValue() - minimumValue());
    const float fraction = range != 0 ? float(value) / range : 0.0f;
    // With w 20 and a range of 0 to 1, value 0 shifts the thumb by -5 and value 1 shifts it by +5.
    return {t.x() - w / 4 + (w / 2) * fraction, t.y(), t.width(), t.height()};
}
