/*
 * Draws a twelve-spoke spinner whose brightest spoke moves on at each tick of a main-loop timer
 * while it animates. startAnimating begins a chain of one-shot timers through tick, each one
 * scheduling the next. stopAnimating cancels the pending timer and redraws the still look.
 */
#include "Platform/UI/ActivityIndicatorView.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
constexpr int kSpokes = 12;
constexpr double kStep = 1.0 / 12.0;
} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : style_(style)
{
    Size s = intrinsicContentSize();
    setFrame({0, 0, s.width, s.height});
    setUserInteractionEnabled(false);
    // Starts hidden and ignoring touches until startAnimating shows it.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    if (timer_) Foundation::MainLoop::instance().cancel(timer_);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style)
{
    style_ = style;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(const Color& color)
{
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    // While animating the spinner stays visible; the new setting takes effect at the next stop.
    if (!animating_) setHidden(hides);
}

Size ActivityIndicatorView::intrinsicContentSize() const
{
    double s = style_ == ActivityIndicatorStyle::Large ? 37 : 20;
    return {s, s};
}

void ActivityIndicatorView::startAnimating()
{
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    tick();
}

void ActivityIndicatorView::stopAnimating()
{
    if (!animating_) return;
    animating_ = false;
    if (timer_) Foundation::MainLoop::instance().cancel(timer_);
    timer_ = 0;
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::tick()
{
    // The view may be destroyed before the timer fires; the weak reference lets the callback
    // return without touching this.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = Foundation::MainLoop::instance().schedule(kStep, [weak, this] {
        if (!weak.lock()) return;
        // The timer has fired, so its id is cleared before anything else.
        timer_ = 0;
        if (!animating_) return;
        // Twelve ticks of kStep bring the bright spoke round once.
        step_ = (step_ + 1) % kSpokes;
        setNeedsDisplay();
        tick();
    });
}

void ActivityIndicatorView::draw(const Rect&, GraphicsContext& ctx)
{
    // The spinner keeps its style's size, centred in the bounds: a larger frame only adds margins
    // (a smaller one shrinks it to fit).
    Rect b = bounds();
    const Size natural = intrinsicContentSize();
    // A 100 by 60 bounds in a style other than Large gives r = min(100, 60, 20) / 2 = 10, so
    // spokes run from 4.5 to 9.5 at width 1.8.
    double r = std::min({b.width(), b.height(), natural.width}) / 2;
    Point c = b.center();
    double width = r * 0.18, inner = r * 0.45, outer = r * 0.95;
    ctx.setLineWidth(width);
    ctx.setLineCap(LineCap::Round);
    for (int i = 0; i < kSpokes; ++i) {
        // The current spoke is solid; the ones behind it fade.
        int age = ((step_ - i) % kSpokes + kSpokes) % kSpokes;
        // When stopped, every spoke draws at half the colour's alpha.
        double alpha = animating_ ? 1.0 - 0.7 * double(age) / kSpokes : 0.5;
        double angle = -M_PI / 2 + 2 * M_PI * i / kSpokes;
        ctx.setStrokeColor(color_.withAlpha(color_.alpha() * alpha));
        ctx.strokeLine({c.x + inner * std::cos(angle), c.y + inner * std::sin(angle)},
                       {c.x + outer * std::cos(angle), c.y + outer * std::sin(angle)});
    }
}

} // namespace UI
