/*
 * Implements the recognizer state machine and its tap, pan, swipe and long-press recognizers. The
 * base touch callbacks keep the list of active touches and the last root location. Each subclass
 * then judges from positions, finger counts, tap counts and the main loop's clock whether to move
 * its state on. setState passes the first step out of Possible through shouldBegin, marks that
 * step for consumeRecognizedTransition, and runs the actions for every state except Failed and
 * Possible. reset returns a recognizer to Possible for its next gesture, and locations stay in
 * root coordinates until a view asks for them.
 */
#include "Platform/UI/GestureRecognizer.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
double clockNow() { return Foundation::MainLoop::instance().now(); }
} // namespace

// ---- Base ----

void GestureRecognizer::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // Disabling a gesture in progress cancels it so its actions see Cancelled; a Possible
    // recognizer just stays Possible.
    if (!enabled && (state_ == GestureState::Began || state_ == GestureState::Changed)) setState(GestureState::Cancelled);
}

Point GestureRecognizer::locationIn(const View* view) const
{
    // With no touches left, the point where the last finger lifted is reported.
    Point root = lastLocation_;
    if (!touches_.empty()) {
        Point sum;
        for (auto& t : touches_) sum = sum + t->rootLocation();
        // The centroid of all touches: fingers at (0, 0) and (10, 20) give (5, 10).
        root = sum * (1.0 / double(touches_.size()));
    }
    // A null view means root coordinates.
    return view ? view->convertPointFrom(root, nullptr) : root;
}

void GestureRecognizer::addTouches(const std::vector<std::shared_ptr<Touch>>& touches)
{
    for (auto& t : touches) {
        // A touch already held is not added twice, but lastLocation_ still follows every touch
        // passed in.
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
        lastLocation_ = t->rootLocation();
    }
}

void GestureRecognizer::removeTouches(const std::vector<std::shared_ptr<Touch>>& touches)
{
    for (auto& t : touches) {
        // The location is taken before the erase, so locationIn after the final lift returns that
        // spot.
        lastLocation_ = t->rootLocation();
        touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
    }
}

void GestureRecognizer::touchesBegan(const std::vector<std::shared_ptr<Touch>>& t, const Event&) { addTouches(t); }
void GestureRecognizer::touchesMoved(const std::vector<std::shared_ptr<Touch>>& t, const Event&)
{
    // Moves only update the location; the touch list changes on begin, end and cancel.
    if (!t.empty()) lastLocation_ = t.back()->rootLocation();
}
void GestureRecognizer::touchesEnded(const std::vector<std::shared_ptr<Touch>>& t, const Event&) { removeTouches(t); }
void GestureRecognizer::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& t, const Event&)
{
    removeTouches(t);
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Cancelled);
    } else if (state_ == GestureState::Possible) {
        // From Possible the recognizer goes straight to Failed, without running its actions.
        state_ = GestureState::Failed;
    }
}

void GestureRecognizer::reset()
{
    touches_.clear();
    state_ = GestureState::Possible;
    recognizedTransition_ = false;
}

void GestureRecognizer::fail()
{
    if (state_ == GestureState::Possible) {
        // Failing before recognition runs no actions; failing mid-gesture cancels, so the actions
        // see Cancelled.
        state_ = GestureState::Failed;
    } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Cancelled);
    }
}

bool GestureRecognizer::consumeRecognizedTransition()
{
    bool r = recognizedTransition_;
    recognizedTransition_ = false;
    return r;
}

void GestureRecognizer::setState(GestureState s)
{
    // Only the first step out of Possible is checked; going straight to Ended covers one-shot
    // gestures such as a tap.
    if (state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended)) {
        if (shouldBegin && !shouldBegin(*this)) {
            // A veto from shouldBegin fails the recognizer without running its actions.
            state_ = GestureState::Failed;
            return;
        }
        recognizedTransition_ = true;
    }
    state_ = s;
    if (s == GestureState::Failed || s == GestureState::Possible) return;
    // When the recognizer is owned by a shared_ptr, this keeps it alive while its actions run,
    // even if one of them drops the last owner.
    auto keep = weak_from_this().lock();
    // Actions run from a copy, so an action that adds or removes actions does not disturb the
    // loop.
    for (auto& a : std::vector<Action>(actions_)) a(*this);
}

// ---- Tap ----

void TapGestureRecognizer::touchesBegan(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesBegan(t, e);
    // The start is set only by the first finger down; later fingers are measured against it too.
    if (touches().size() == 1) start_ = t.front()->rootLocation();
    // Keeps the most fingers down at once, so a two-finger tap whose fingers lift one at a time
    // still counts as two.
    maxTouches_ = std::max(maxTouches_, int(touches().size()));
    if (int(touches().size()) > numberOfTouchesRequired) fail();
}

void TapGestureRecognizer::touchesMoved(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesMoved(t, e);
    for (auto& touch : t) {
        // Any finger that strays beyond allowableMovement from the start fails the tap.
        if (distance(touch->rootLocation(), start_) > allowableMovement) fail();
    }
}

void TapGestureRecognizer::touchesEnded(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesEnded(t, e);
    if (state() != GestureState::Possible) return;
    for (auto& touch : t) {
        if (distance(touch->rootLocation(), start_) > allowableMovement) {
            fail();
            return;
        }
    }
    if (!touches().empty()) return; // wait for every finger
    // With two taps required, a tap count of 1 waits, 2 ends, 3 fails (3 % 2 ≠ 0) and 4 ends. With
    // one tap required, any count ends.
    if (maxTouches_ == numberOfTouchesRequired && t.front()->tapCount() >= numberOfTapsRequired &&
        (numberOfTapsRequired == 1 || t.front()->tapCount() % numberOfTapsRequired == 0)) {
        setState(GestureState::Ended);
    } else if (t.front()->tapCount() >= numberOfTapsRequired) {
        fail();
    }
    // The counter is cleared only after a whole tap ends while the recognizer is still Possible.
    maxTouches_ = 0;
}

// ---- Pan ----

Point PanGestureRecognizer::translationIn(const View* view) const
{
    Point d = currentRoot_ - startRoot_;
    if (!view) return d;
    // Both ends are converted, so the view's scale and rotation apply to the translation.
    Point a = view->convertPointFrom(startRoot_, nullptr), b = view->convertPointFrom(currentRoot_, nullptr);
    return b - a;
}

void PanGestureRecognizer::setTranslation(const Point& translation, const View* view)
{
    Point inRoot = translation;
    if (view) {
        Point origin = view->convertPointTo({0, 0}, nullptr);
        // Subtracting the converted origin drops the view's offset, leaving only its scale and
        // rotation on the vector.
        inRoot = view->convertPointTo(translation, nullptr) - origin;
    }
    // Moves the start so translationIn reports `translation` from now on: setTranslation({0, 0})
    // makes the start equal the current point.
    startRoot_ = currentRoot_ - inRoot;
}

Point PanGestureRecognizer::velocityIn(const View* view) const
{
    if (!view) return velocityRoot_;
    Point origin = view->convertPointFrom({0, 0}, nullptr);
    // Velocity is a vector, so the converted origin is subtracted just as in setTranslation.
    return view->convertPointFrom(velocityRoot_, nullptr) - origin;
}

void PanGestureRecognizer::touchesBegan(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesBegan(t, e);
    // Too many fingers fail a pan that has not begun and cancel one in progress.
    if (int(touches().size()) > maximumNumberOfTouches) {
        fail();
        return;
    }
    // Only when every held touch arrived in this call is the start point and clock reset; a finger
    // that joins later leaves the start in place.
    if (touches().size() == t.size()) {
        startRoot_ = currentRoot_ = locationIn(nullptr);
        velocityRoot_ = {};
        lastTime_ = clockNow();
    }
    // A minimumDistance of zero or less begins the pan as soon as enough fingers are down.
    if (state() == GestureState::Possible && minimumDistance <= 0 && int(touches().size()) >= minimumNumberOfTouches) {
        setState(GestureState::Began);
    }
}

void PanGestureRecognizer::touchesMoved(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesMoved(t, e);
    Point now = locationIn(nullptr);
    double time = clockNow();
    double dt = time - lastTime_;
    // Velocity comes from the last two samples only: 30 points in 0.1 clock units gives 300. A dt
    // of zero keeps the previous velocity.
    if (dt > 0) velocityRoot_ = (now - currentRoot_) * (1.0 / dt);
    lastTime_ = time;
    currentRoot_ = now;
    if (state() == GestureState::Possible) {
        if (int(touches().size()) >= minimumNumberOfTouches && distance(now, startRoot_) >= minimumDistance) {
            setState(GestureState::Began);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    // The lift point is recorded before removal, so the translation seen at Ended includes the
    // last movement.
    if (!t.empty()) currentRoot_ = t.back()->rootLocation();
    GestureRecognizer::touchesEnded(t, e);
    if (!touches().empty()) return;
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state() == GestureState::Possible) {
        // A pan that never began fails when the last finger lifts.
        fail();
    }
}

void PanGestureRecognizer::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesCancelled(t, e);
}

// ---- Swipe ----

bool SwipeGestureRecognizer::check(const Touch& touch, double now)
{
    Point d = touch.rootLocation() - startRoot_;
    // A swipe that runs past maximumDuration returns false, and the caller fails it.
    if (now - startTime_ > maximumDuration) return false;
    double ax = std::abs(d.x), ay = std::abs(d.y);
    unsigned dir = 0;
    // One axis must be at least twice the other: d = (30, 10) is rightward, while (20, 15) counts
    // as diagonal.
    if (ax >= ay * 2) {
        dir = d.x > 0 ? Right : Left;
        if (ax < minimumDistance) return true; // not far enough yet
    } else if (ay >= ax * 2) {
        dir = d.y > 0 ? Down : Up;
        if (ay < minimumDistance) return true;
    } else {
        // A diagonal path is tolerated only while it stays shorter than minimumDistance.
        return std::hypot(d.x, d.y) < minimumDistance; // diagonal: fine while still short
    }
    // `direction` is a bit mask: a matching direction ends the swipe, and any other returns false
    // so the caller fails.
    if (direction & dir) setState(GestureState::Ended);
    return (direction & dir) != 0;
}

void SwipeGestureRecognizer::touchesBegan(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesBegan(t, e);
    if (touches().size() > 1) {
        fail();
        return;
    }
    startRoot_ = t.front()->rootLocation();
    startTime_ = clockNow();
}

void SwipeGestureRecognizer::touchesMoved(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesMoved(t, e);
    if (state() != GestureState::Possible || t.empty()) return;
    if (!check(*t.front(), clockNow())) fail();
}

void SwipeGestureRecognizer::touchesEnded(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesEnded(t, e);
    if (state() != GestureState::Possible || t.empty()) return;
    // Lifting while still Possible means the finger never went far enough, so the swipe fails.
    if (!check(*t.front(), clockNow()) || state() == GestureState::Possible) fail();
}

// ---- Long press ----

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    // Cancels a pending timer so it does not outlive the recognizer.
    if (timer_) Foundation::MainLoop::instance().cancel(timer_);
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesBegan(t, e);
    if (touches().size() > 1) {
        fail();
        return;
    }
    startRoot_ = t.front()->rootLocation();
    // The timer holds a weak reference and does nothing once the recognizer is gone.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = Foundation::MainLoop::instance().schedule(minimumPressDuration, [weak, this] {
        auto self = weak.lock();
        if (!self) return;
        // The timer has fired, so its id is cleared and reset or the destructor will not cancel
        // it.
        timer_ = 0;
        // Begins only if a finger is still down and nothing failed while waiting.
        if (state() == GestureState::Possible && numberOfTouches() > 0) setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesMoved(t, e);
    if (state() == GestureState::Possible) {
        // Moving beyond allowableMovement before the timer fires fails the press.
        if (!t.empty() && distance(t.front()->rootLocation(), startRoot_) > allowableMovement) fail();
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesEnded(t, e);
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state() == GestureState::Possible) {
        // Lifting before the timer fires fails the press.
        fail();
    }
}

void LongPressGestureRecognizer::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    GestureRecognizer::touchesCancelled(t, e);
}

void LongPressGestureRecognizer::reset()
{
    // The pending timer is cancelled before the base reset, so it cannot begin the next gesture
    // early.
    if (timer_) Foundation::MainLoop::instance().cancel(timer_);
    timer_ = 0;
    GestureRecognizer::reset();
}

} // namespace UI
