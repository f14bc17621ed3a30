/*
 * Implements a slider built from three image views: the minimum track, the maximum track and the
 * thumb. refreshPieces resolves the per-state images and tints into those views; it runs on every
 * appearance setter and every state change. layoutSubviews then places the pieces from value_. For
 * touches, beginTracking accepts only touches near the thumb and remembers where the finger
 * grabbed it. continueTracking and endTracking map the finger's x, minus that offset, back to a
 * value through valueForThumbCentre, which is the inverse of thumbRect.
 */
#include "Platform/UI/Slider.h"

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Layer.h"

#include <algorithm>
#include <cstdio>

namespace UI {

namespace {
constexpr double kThumb = 28;
constexpr double kTrackHeight = 4;

std::shared_ptr<Image> pick(const std::map<unsigned, std::shared_ptr<Image>>& m, unsigned state)
{
    // A state with no image yields null, which refreshPieces treats as "use a tint colour
    // instead".
    return valueForControlState(m, state).value_or(nullptr);
}
} // namespace

Slider::Slider() { build(); }
Slider::Slider(const Rect& frame) : Control(frame) { build(); }

void Slider::build()
{
    minTrack_ = std::make_shared<ImageView>();
    maxTrack_ = std::make_shared<ImageView>();
    thumb_ = std::make_shared<ImageView>();
    for (auto* v : {minTrack_.get(), maxTrack_.get()}) v->setContentMode(ContentMode::ScaleToFill);
    thumb_->setContentMode(ContentMode::Center);
    addSubview(minTrack_);
    addSubview(maxTrack_);
    addSubview(thumb_);
    refreshPieces();
}

void Slider::setValue(double v, bool animated)
{
    // std::clamp needs lo ≤ hi; the max(min_, max_) upper bound keeps that true.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    setNeedsLayout();
    if (animated) {
        // The frames change inside layoutIfNeeded, so the animation, or its suppression, covers
        // the thumb and track move.
        View::animate(0.25, [this] { layoutIfNeeded(); });
    } else {
        View::performWithoutAnimation([this] { layoutIfNeeded(); });
    }
}

void Slider::setMinimumValue(double v)
{
    min_ = v;
    // The bounds always keep max_ ≥ min_; the current value is then clamped into the new range.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v)
{
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state)
{
    setValueForControlState(thumbImages_, state, std::move(image));
    refreshPieces();
}
std::shared_ptr<Image> Slider::thumbImage(unsigned state) const { return pick(thumbImages_, state); }
void Slider::setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state)
{
    setValueForControlState(minTrackImages_, state, std::move(image));
    refreshPieces();
}
std::shared_ptr<Image> Slider::minimumTrackImage(unsigned state) const { return pick(minTrackImages_, state); }
void Slider::setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state)
{
    setValueForControlState(maxTrackImages_, state, std::move(image));
    refreshPieces();
}
std::shared_ptr<Image> Slider::maximumTrackImage(unsigned state) const { return pick(maxTrackImages_, state); }

void Slider::setMinimumTrackTintColor(std::optional<Color> c)
{
    minTint_ = std::move(c);
    refreshPieces();
}
void Slider::setMaximumTrackTintColor(std::optional<Color> c)
{
    maxTint_ = std::move(c);
    refreshPieces();
}
void Slider::setThumbTintColor(std::optional<Color> c)
{
    thumbTint_ = std::move(c);
    refreshPieces();
}

void Slider::stateDidChange() { refreshPieces(); }

void Slider::refreshPieces()
{
    unsigned s = state();
    auto minImage = minimumTrackImage(s), maxImage = maximumTrackImage(s), thumbImage = currentThumbImage();
    minTrack_->setImage(minImage);
    maxTrack_->setImage(maxImage);
    // Without a track image, the filled part takes minTint_ or, failing that, the tint colour.
    minTrack_->setBackgroundColor(minImage ? std::nullopt : std::optional<Color>(minTint_.value_or(tintColor())));
    maxTrack_->setBackgroundColor(maxImage ? std::nullopt
                                           : std::optional<Color>(maxTint_.value_or(Color::dynamic(
                                                 Color(120 / 255.0, 120 / 255.0, 128 / 255.0, 0.2),
                                                 Color(120 / 255.0, 120 / 255.0, 128 / 255.0, 0.36)))));
    for (auto* v : {minTrack_.get(), maxTrack_.get()}) {
        // Only plain coloured tracks get rounded ends; image tracks are drawn as given.
        v->layer().setCornerRadius(v->image() ? 0 : kTrackHeight / 2);
    }
    thumb_->setImage(thumbImage);
    // A custom thumb image is shown bare, with no round white shape and no shadow.
    if (thumbImage) {
        thumb_->setBackgroundColor(std::nullopt);
        thumb_->layer().setCornerRadius(0);
        thumb_->layer().setShadowOpacity(0);
    } else {
        thumb_->setBackgroundColor(thumbTint_.value_or(Color::whiteColor()));
        thumb_->layer().setCornerRadius(kThumb / 2);
        thumb_->layer().setShadowOpacity(0.25);
        thumb_->layer().setShadowRadius(4);
        thumb_->layer().setShadowOffset({0, 2});
    }
    // A disabled slider is drawn at half opacity.
    setAlpha(isEnabled() ? 1.0 : 0.5);
    setNeedsLayout();
    // A different thumb image can change the height the slider reports.
    invalidateIntrinsicContentSize();
}

Size Slider::thumbSize() const
{
    if (auto img = currentThumbImage()) return img->size();
    return {kThumb, kThumb};
}

Rect Slider::trackRect(const Rect& b) const
{
    double h = kTrackHeight;
    if (auto img = minimumTrackImage(state())) h = std::max(h, img->size().height);
    // The track is inset 2 points on each side. Its height grows to a taller minimum-track image.
    return {b.x() + 2, b.midY() - h / 2, std::max(0.0, b.width() - 4), h};
}

Rect Slider::thumbRect(const Rect&, const Rect& track, double value) const
{
    Size t = thumbSize();
    double range = max_ - min_;
    // A zero range pins the thumb to the start.
    double f = range > 0 ? (value - min_) / range : 0;
    // The thumb travels from the bounds' left edge to its right edge. Example: bounds 200 wide
    // give a track at x 2, width 196; a 28-point thumb has travel 196 + 4 − 28 = 172, so at half
    // value x = 86 and the centre is 100.
    double travel = track.width() + 4 - t.width;
    return {track.x() - 2 + travel * f, track.midY() - t.height / 2, t.width, t.height};
}

Size Slider::intrinsicContentSize() const { return {noIntrinsicMetric, std::max(31.0, thumbSize().height)}; }

void Slider::layoutSubviews()
{
    Control::layoutSubviews();
    Rect b = bounds();
    Rect track = trackRect(b);
    Rect thumb = thumbRect(b, track, value_);
    // The coloured track ends under the thumb's centre, kept within the track.
    double split = std::clamp(thumb.midX(), track.x(), track.maxX());
    minTrack_->setFrame({track.x(), track.y(), split - track.x(), track.height()});
    maxTrack_->setFrame({split, track.y(), track.maxX() - split, track.height()});
    thumb_->setFrame(thumb);
}

double Slider::valueForThumbCentre(double x) const
{
    Rect b = bounds();
    Rect track = trackRect(b);
    // These are the thumb centres at each end: 14 and 186 in the 200-point example, so x = 100
    // gives f = 0.5.
    double x0 = thumbRect(b, track, min_).midX(), x1 = thumbRect(b, track, max_).midX();
    // Guards the division when both ends coincide, for example with a zero range.
    if (x1 == x0) return min_;
    double f = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
    return min_ + f * (max_ - min_);
}

void Slider::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    Control::touchesBegan(touches, event);
    // Touch-down on the thumb reports the value too, so an action can tell the phases apart.
    if (isTracking() && continuous_) sendActions(ControlEvent::ValueChanged, &event);
}

bool Slider::beginTracking(const Touch& touch, const Event&)
{
    Point p = touch.locationIn(this);
    Rect b = bounds();
    Rect thumb = thumbRect(b, trackRect(b), value_);
    // A finger is bigger than a thumb: accept touches near it.
    if (!thumb.insetBy(-10, -10).contains(p)) return false;
    // The offset keeps the thumb from jumping under the finger's exact position during the drag.
    grabOffset_ = p.x - thumb.midX();
    return true;
}

bool Slider::continueTracking(const Touch& touch, const Event& event)
{
    double v = valueForThumbCentre(touch.locationIn(this).x - grabOffset_);
    if (v != value_) {
        setValue(v);
        if (continuous_) sendActions(ControlEvent::ValueChanged, &event);
    }
    return true;
}

void Slider::endTracking(const Touch* touch, const Event* event)
{
    if (touch) {
        double v = valueForThumbCentre(touch->locationIn(this).x - grabOffset_);
        // The final position is applied without its own report; the single send below covers it.
        if (v != value_) setValue(v);
    }
    // Reported at the lift too, with tracking already over.
    sendActions(ControlEvent::ValueChanged, event);
}

bool Slider::preventsGestureOfAncestor(const GestureRecognizer& recognizer) const
{
    // While the slider is enabled, it claims taps, pans and swipes from ancestors, so dragging the
    // thumb is not taken over by an enclosing gesture.
    return isEnabled() && (dynamic_cast<const TapGestureRecognizer*>(&recognizer) ||
                           dynamic_cast<const PanGestureRecognizer*>(&recognizer) ||
                           dynamic_cast<const SwipeGestureRecognizer*>(&recognizer));
}

std::string Slider::accessibilityValue() const
{
    char buf[32];
    // %g prints the shortest form, for example 0.5 or 1e+06.
    std::snprintf(buf, sizeof buf, "%g", value_);
    return buf;
}

} // namespace UI
