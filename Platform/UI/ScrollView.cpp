/*
 * Moves the content offset, which is the bounds origin, through one funnel, applyOffset, which
 * calls contentOffsetDidChange and then the delegate's did-scroll. Three inputs drive it: a
 * single-finger pan, a mouse wheel, and code calling setContentOffset or scrollRectToVisible. The
 * pan rubber-bands past the edges and, on release, snaps, decelerates or turns a page. Animated
 * moves and deceleration share one Animation record and one main-loop callback, rescheduled every
 * 1/60 s, so starting any move first stops the running one. The gesture subclass reports each
 * first touch-down, so a finger can halt deceleration before the pan itself begins.
 */
#include "Platform/UI/ScrollView.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Touch.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Seconds between animation steps (one frame at 60 per second); also the shortest duration
// startAnimation accepts.
constexpr double kStep = 1.0 / 60.0;
constexpr double kPageFlickVelocity = 300; // points per second that turn a page whatever the distance
// Release speed, in points per second of the offset, below which a drag ending inside the range
// does not decelerate and any settle uses the fixed duration.
constexpr double kMinDecelerationVelocity = 20;

double now() { return Foundation::MainLoop::instance().now(); }

// Cubic ease-in-out for programmatic scrolls: both halves give 0.5 at t = 0.5, and the motion
// starts and ends at zero speed.
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
// Ease-out for deceleration: its slope at t = 0 is 3, which panChanged uses to match the release
// speed.
double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

// Resistance past an edge: the content follows less and less the further it is pulled.
double rubber(double overshoot, double dimension)
{
    // With no visible size there is no room to stretch, and the division below is avoided.
    if (dimension <= 0) return 0;
    double sign = overshoot < 0 ? -1 : 1;
    double x = std::abs(overshoot);
    // The result grows with the overshoot but never reaches dimension; e.g. pulling 100 points
    // past the edge of an 844-point view gives (1 - 1/(100*0.55/844 + 1)) * 844, about 52 points.
    return sign * (1 - 1 / (x * 0.55 / dimension + 1)) * dimension;
}

} // namespace

// The scroll view's drag: it also tells the scroll view about each touch-down (which stops a
// running deceleration, as a finger on moving content does).
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScrollPanGestureRecognizer(ScrollView* owner) : owner_(owner) {}
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override
    {
        // Checked before the base class sees these touches, so it fires only when no finger was
        // already down on the recognizer.
        if (owner_ && numberOfTouches() == 0) owner_->touchedDown();
        PanGestureRecognizer::touchesBegan(touches, event);
    }
    // Cleared by the ScrollView destructor, so a recognizer that outlives its view never calls
    // back into it.
    void detach() { owner_ = nullptr; }

private:
    ScrollView* owner_;
};

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(const Rect& frame) : View(frame)
{
    setClipsToBounds(true);
    auto pan = std::make_shared<ScrollPanGestureRecognizer>(this);
    // A touch must travel 10 points before it becomes a drag, which leaves taps to the subviews.
    pan->minimumDistance = 10;
    pan->maximumNumberOfTouches = 1;
    pan->addTarget([this](GestureRecognizer& g) { panChanged(static_cast<PanGestureRecognizer&>(g)); });
    pan->shouldBegin = [this](GestureRecognizer& g) {
        if (!scrollEnabled_) return false;
        Point t = static_cast<PanGestureRecognizer&>(g).translationIn(this);
        bool h = canScrollHorizontally(), v = canScrollVertically();
        if (!h && !v) return false;
        // Movement along an axis the content cannot scroll is left to others (swipes, edge drags).
        if (!h && std::abs(t.x) > std::abs(t.y)) return false;
        if (!v && std::abs(t.y) > std::abs(t.x)) return false;
        return true;
    };
    pan_ = pan;
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView()
{
    // A pending step captures this and must not fire after destruction.
    if (animation_.step) Foundation::MainLoop::instance().cancel(animation_.step);
    static_cast<ScrollPanGestureRecognizer&>(*pan_).detach();
    // The target and shouldBegin lambdas capture this; dropping them keeps a recognizer held
    // elsewhere from calling into a destroyed view.
    pan_->removeAllTargets();
    pan_->shouldBegin = nullptr;
}

// ---- Content ----

void ScrollView::setContentSize(const Size& size)
{
    if (size == contentSize_) return;
    contentSize_ = size;
    contentSizeDidChange();
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    contentInset_ = inset;
    // The current offset is not re-clamped to the new range here; only a layout pass is requested.
    setNeedsLayout();
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// The far limit shows the content's end plus the right and bottom insets; e.g. content 1000 high
// with bottom inset 34 in an 844-point view gives max.y = 190. Content smaller than the view
// yields the minimum, so the range is never inverted.
Point ScrollView::maximumContentOffset() const
{
    Size b = bounds().size;
    Point min = minimumContentOffset();
    return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - b.height)};
}

bool ScrollView::canScrollHorizontally() const
{
    // The half-point slack keeps content of the view's own size from scrolling through rounding;
    // alwaysBounce allows dragging even when the content fits.
    return alwaysBounceHorizontal ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().width() + 0.5;
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height() + 0.5;
}

Point ScrollView::clampOffset(const Point& o) const
{
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
}

void ScrollView::applyOffset(const Point& offset)
{
    Rect b = bounds();
    // An unchanged offset sends no did-scroll.
    if (b.origin == offset) return;
    // Keeps an enclosing View::animate block from animating the bounds change.
    View::performWithoutAnimation([&] { setBounds(Rect(offset, b.size)); });
    // Subclasses place their content first, so a did-scroll delegate sees it in place.
    contentOffsetDidChange();
    notifyScroll();
}

void ScrollView::notifyScroll()
{
    if (auto d = scrollDelegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(const Point& offset)
{
    stopAnimation();
    applyOffset(offset);
}

void ScrollView::setContentOffset(const Point& offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // Asking for the current offset only cancels a running animation; no end callback follows.
    if (offset == contentOffset()) {
        stopAnimation();
        return;
    }
    startAnimation(offset, kScrollAnimationDuration, false, false);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect visible = bounds();
    Point target = visible.origin;
    // Far edges are checked before near ones, so a rect larger than the view shows its top-left
    // corner. E.g. visible x 0..390 and rect 350..450: target.x = 450 - 390 = 60, and 350 is not
    // left of 60, so 60 stays.
    if (rect.maxX() > visible.maxX()) target.x = rect.maxX() - visible.width();
    if (rect.minX() < target.x) target.x = rect.minX();
    if (rect.maxY() > visible.maxY()) target.y = rect.maxY() - visible.height();
    if (rect.minY() < target.y) target.y = rect.minY();
    target = clampOffset(target);
    if (target == visible.origin) return;
    setContentOffset(target, animated);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

// ---- Animation ----

void ScrollView::startAnimation(const Point& to, double duration, bool decelerating, bool cubic)
{
    // Replacing a running animation sends no end callback for it.
    stopAnimation();
    animation_.active = true;
    animation_.decelerating = decelerating;
    animation_.from = contentOffset();
    animation_.to = to;
    animation_.start = now();
    // At least one step long, so animationStep never divides by zero.
    animation_.duration = std::max(kStep, duration);
    animation_.easeOutCubic = cubic;
    decelerating_ = decelerating;
    auto weak = std::weak_ptr<View>(weak_from_this());
    // The step runs only while the view still exists.
    animation_.step = Foundation::MainLoop::instance().schedule(kStep, [this, weak] {
        if (weak.lock()) animationStep();
    });
}

void ScrollView::stopAnimation()
{
    if (animation_.step) Foundation::MainLoop::instance().cancel(animation_.step);
    animation_ = Animation{};
    decelerating_ = false;
}

void ScrollView::animationStep()
{
    // This callback has fired, so its id must not be cancelled later.
    animation_.step = 0;
    if (!animation_.active) return;
    double t = std::clamp((now() - animation_.start) / animation_.duration, 0.0, 1.0);
    double f = animation_.easeOutCubic ? easeOutCubic(t) : easeInOut(t);
    Point p{animation_.from.x + (animation_.to.x - animation_.from.x) * f,
            animation_.from.y + (animation_.to.y - animation_.from.y) * f};
    // The last step lands exactly on the target, without easing rounding.
    if (t >= 1) p = animation_.to;
    bool decel = animation_.decelerating;
    // State is cleared before applyOffset, so a did-scroll delegate at the last step already sees
    // no animation running.
    if (t >= 1) {
        animation_ = Animation{};
        decelerating_ = false;
    }
    // Keeps the view alive while delegate calls run, in case one drops its last owner.
    auto keep = weak_from_this().lock();
    applyOffset(p);
    if (t < 1) {
        auto weak = std::weak_ptr<View>(weak_from_this());
        animation_.step = Foundation::MainLoop::instance().schedule(kStep, [this, weak] {
            if (weak.lock()) animationStep();
        });
        return;
    }
    if (auto d = scrollDelegate_.lock()) {
        if (decel) {
            d->scrollViewDidEndDecelerating(*this);
        } else {
            d->scrollViewDidEndScrollingAnimation(*this);
        }
    }
}

// ---- Dragging ----

void ScrollView::touchedDown()
{
    // A finger on moving content stops it where it is.
    if (animation_.active && animation_.decelerating) {
        // Only deceleration stops here; a programmatic animated scroll runs on until the pan
        // begins.
        stopAnimation();
        if (auto d = scrollDelegate_.lock()) d->scrollViewDidEndDecelerating(*this);
    }
    tracking_ = true;
}

Point ScrollView::rubberBand(const Point& proposed) const
{
    Point min = minimumContentOffset(), max = maximumContentOffset();
    Size b = bounds().size;
    auto axis = [&](double p, double lo, double hi, double dim) {
        if (!bounces_) return std::clamp(p, lo, hi);
        // Only the part past the edge is damped, measured against the view's size on that axis.
        if (p < lo) return lo + rubber(p - lo, dim);
        if (p > hi) return hi + rubber(p - hi, dim);
        return p;
    };
    return {axis(proposed.x, min.x, max.x, b.width), axis(proposed.y, min.y, max.y, b.height)};
}

Point ScrollView::pageTarget(const Point& release, const Point& velocity) const
{
    Size page = bounds().size;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    auto axis = [&](double offset, double v, double start, double size, double lo, double hi) {
        if (size <= 0) return offset;
        // Pages are bounds-sized, and the drag's starting page limits the result. E.g. page 390,
        // drag started at 780 (page 2), released at 900 (pos 2.31): a speed over 300 takes ceil,
        // page 3 (1170); a slow release rounds back to 780.
        double startPage = std::round(start / size);
        double pos = offset / size;
        double target;
        if (v > kPageFlickVelocity) {
            // The 1e-9 keeps a release exactly on a page boundary from moving a whole page.
            target = std::ceil(pos - 1e-9);
        } else if (v < -kPageFlickVelocity) {
            target = std::floor(pos + 1e-9);
        } else {
            target = std::round(pos);
        }
        // One page per drag at most.
        target = std::clamp(target, startPage - 1, startPage + 1);
        // Kept inside the offset range, so the last page may stop short of a full page.
        return std::clamp(target * size, lo, hi);
    };
    return {canScrollHorizontally() ? axis(release.x, velocity.x, dragStartOffset_.x, page.width, min.x, max.x)
                                    : release.x,
            canScrollVertically() ? axis(release.y, velocity.y, dragStartOffset_.y, page.height, min.y, max.y)
                                  : release.y};
}

void ScrollView::panChanged(PanGestureRecognizer& pan)
{
    // Delegate calls below may drop the last owner; this keeps the view alive until the switch
    // ends.
    auto keep = weak_from_this().lock();
    switch (pan.state()) {
    case GestureState::Began: {
        stopAnimation();
        dragging_ = true;
        tracking_ = true;
        // Each drag offset comes from this start minus the total translation, not from per-event
        // sums.
        dragStartOffset_ = contentOffset();
        if (auto d = scrollDelegate_.lock()) d->scrollViewWillBeginDragging(*this);
        // The first movement is applied at once rather than on the next change.
        [[fallthrough]];
    }
    case GestureState::Changed: {
        // The finger's movement since touch-down (a difference, so the moving bounds cancel out).
        Point finger = pan.translationIn(this);
        Point proposed = dragStartOffset_;
        if (canScrollHorizontally()) proposed.x -= finger.x;
        if (canScrollVertically()) proposed.y -= finger.y;
        applyOffset(rubberBand(proposed));
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        tracking_ = false;
        dragging_ = false;
        Point fv = pan.velocityIn(this);
        // Negated into the offset's velocity; locked axes get zero.
        Point v{canScrollHorizontally() ? -fv.x : 0, canScrollVertically() ? -fv.y : 0};
        // A cancelled pan gets no flick but still settles back into range or onto a page.
        if (pan.state() == GestureState::Cancelled) v = {};
        Point current = contentOffset();
        Point target;
        if (pagingEnabled_) {
            target = pageTarget(current, v);
        } else {
            // Velocity kept at fraction r per millisecond travels v/1000 * (r + r² + …) = v * r/(1
            // - r)/1000; at 0.998 a release at 1000 points per second goes 499 points.
            double factor = decelerationRate / (1 - decelerationRate) / 1000.0;
            target = clampOffset({current.x + v.x * factor, current.y + v.y * factor});
        }
        if (auto d = scrollDelegate_.lock()) d->scrollViewWillEndDragging(*this, v, target);
        // Whatever target the delegate wrote is forced back into range.
        target = clampOffset(target);
        bool outOfBounds = !(clampOffset(current) == current);
        double dist = std::hypot(target.x - current.x, target.y - current.y);
        double speed = std::hypot(v.x, v.y);
        bool willDecelerate = dist > 0.5 && (speed > kMinDecelerationVelocity || outOfBounds || pagingEnabled_);
        if (auto d = scrollDelegate_.lock()) d->scrollViewDidEndDragging(*this, willDecelerate);
        if (!willDecelerate) {
            // Snaps straight to the target, with no deceleration callbacks.
            if (dist > 0) applyOffset(target);
            break;
        }
        if (auto d = scrollDelegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
        double duration;
        // Paging, returning from past an edge, and slow settles take the fixed 0.3 s. Otherwise,
        // with the ease-out's starting slope of 3, 3 * dist / speed starts at the release speed;
        // e.g. 600 points at 1500 points per second takes 1.2 s.
        if (pagingEnabled_ || outOfBounds || speed < kMinDecelerationVelocity) {
            duration = kScrollAnimationDuration;
        } else {
            // Starts at the finger's speed and eases out to the target.
            duration = std::clamp(3 * dist / speed, 0.2, 2.5);
        }
        startAnimation(target, duration, true, true);
        break;
    }
    default:
        break;
    }
}

// ---- Wheel ----

bool ScrollView::scrollWheel(const Point& delta)
{
    if (!wheelHere(delta)) return View::scrollWheel(delta);
    return true;
}

bool ScrollView::wheelHere(const Point& delta)
{
    // A wheel during a drag is left unhandled rather than fighting the finger.
    if (!scrollEnabled_ || dragging_) return false;
    bool h = canScrollHorizontally(), v = canScrollVertically();
    Point d = delta;
    // Content that scrolls only sideways takes a vertical wheel as horizontal.
    if (h && !v && d.x == 0) d = {d.y, 0};
    if (!h) d.x = 0;
    if (!v) d.y = 0;
    if (d.x == 0 && d.y == 0) return false;
    // Counting from the running animation's end lets quick turns add up instead of restarting from
    // a moving position.
    Point current = animation_.active ? animation_.to : contentOffset();
    if (pagingEnabled_) {
        // Turns during a page animation are swallowed, so a burst of notches moves one page.
        if (animation_.active) return true;
        Size page = bounds().size;
        Point target = current;
        // Rounds to the nearest page and steps one from there; e.g. offset 800 with 390-point
        // pages rounds to page 2, and a positive delta targets 1170.
        if (d.x != 0 && page.width > 0) target.x = (std::round(current.x / page.width) + (d.x > 0 ? 1 : -1)) * page.width;
        if (d.y != 0 && page.height > 0)
            target.y = (std::round(current.y / page.height) + (d.y > 0 ? 1 : -1)) * page.height;
        target = clampOffset(target);
        // At the first or last page nothing moves, and the wheel passes on.
        if (target == contentOffset()) return false;
        if (auto del = scrollDelegate_.lock()) del->scrollViewWillBeginDecelerating(*this);
        startAnimation(target, kScrollAnimationDuration, true, true);
        return true;
    }
    Point target = clampOffset({current.x + d.x, current.y + d.y});
    if (target == contentOffset()) return false;
    bool wasAnimating = animation_.active;
    // Non-paging wheels jump without animation and end any running move, reporting the end of
    // deceleration if one was interrupted.
    stopAnimation();
    applyOffset(target);
    if (wasAnimating) {
        if (auto del = scrollDelegate_.lock()) del->scrollViewDidEndDecelerating(*this);
    }
    return true;
}

} // namespace UI
