/*
 * Turns raw pointer events, keyed by an id, into Touch objects, and delivers each phase first to
 * gesture recognizers and then to the hit view. touchDown hit-tests, counts multi-taps and fixes
 * that touch's recognizer list from the hit view and its ancestors; later phases reuse that list.
 * After each recognizer step, afterRecognizers lets a newly recognized gesture fail its rivals and
 * cancel the view's touch. finish drops the touch and resets recognizers that no other active
 * touch uses.
 */
#include "Platform/UI/TouchDispatcher.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
double now() { return Foundation::MainLoop::instance().now(); }

bool terminal(GestureState s)
{
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}
} // namespace

void TouchDispatcher::touchDown(const Point& p, int id)
{
    // A reused id cancels the old touch first.
    if (active_.count(id)) touchCancel(id);
    View* hit = root_->hitTest(p, nullptr);
    if (!hit) return;
    auto hitPtr = hit->weak_from_this().lock();
    auto rootPtr = root_->weak_from_this().lock();
    // The hit view and the root must be owned by shared_ptrs; otherwise the touch is ignored.
    if (!hitPtr || !rootPtr) return;
    double t = now();
    int count = 1;
    // Counts as a repeat tap within 0.35 seconds and 20 points of the previous lift. Example: a
    // lift at t = 1.00, then a touch-down at 1.20 and 5 points away, gives count 2.
    if (lastTapTime_ >= 0 && t - lastTapTime_ < 0.35 && std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) < 20) {
        count = lastTapCount_ + 1;
    }
    Active a;
    a.touch = std::make_shared<Touch>(rootPtr, hitPtr, p, t, count);
    // Walks from the hit view up to the root, so recognizers of nearer views are listed first.
    for (View* v = hit; v; v = v->superview()) {
        for (const auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled()) continue;
            bool prevented = false;
            // Any view from the hit view up to, but not including, v can block v's recognizer.
            for (View* d = hit; d && d != v; d = d->superview()) {
                if (d->preventsGestureOfAncestor(*g)) prevented = true;
            }
            if (prevented) continue;
            if (g->shouldReceiveTouch && !g->shouldReceiveTouch(*g, *a.touch)) continue;
            a.recognizers.push_back(g);
        }
    }
    // Stored before delivery, so callbacks see the touch as active.
    auto& slot = active_[id] = std::move(a);
    deliver(slot, TouchPhase::Began);
}

void TouchDispatcher::touchMove(const Point& p, int id)
{
    auto it = active_.find(id);
    if (it == active_.end()) return;
    it->second.touch->update(TouchPhase::Moved, p, now());
    deliver(it->second, TouchPhase::Moved);
}

void TouchDispatcher::touchUp(const Point& p, int id)
{
    auto it = active_.find(id);
    if (it == active_.end()) return;
    it->second.touch->update(TouchPhase::Ended, p, now());
    // Recorded at lift, so the next touch-down is compared against it.
    lastTapTime_ = now();
    lastTapPoint_ = p;
    lastTapCount_ = it->second.touch->tapCount();
    deliver(it->second, TouchPhase::Ended);
    finish(id);
}

void TouchDispatcher::touchCancel(int id)
{
    auto it = active_.find(id);
    if (it == active_.end()) return;
    // A cancelled touch keeps its last location.
    it->second.touch->update(TouchPhase::Cancelled, it->second.touch->rootLocation(), now());
    deliver(it->second, TouchPhase::Cancelled);
    finish(id);
}

void TouchDispatcher::deliver(Active& a, TouchPhase phase)
{
    std::vector<std::shared_ptr<Touch>> touches{a.touch};
    Event event(now(), touches);
    // Iterates over a copy of the list, so changes made during callbacks do not disturb the loop.
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(a.recognizers)) {
        if (g->state() == GestureState::Failed || g->state() == GestureState::Cancelled) continue;
        if (!g->view()) continue;
        switch (phase) {
        case TouchPhase::Began: g->touchesBegan(touches, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: g->touchesMoved(touches, event); break;
        case TouchPhase::Ended: g->touchesEnded(touches, event); break;
        case TouchPhase::Cancelled: g->touchesCancelled(touches, event); break;
        }
        // Runs after each recognizer, so a recognition takes effect before the next recognizer
        // sees the touch.
        afterRecognizers(a, event);
    }
    // Once cancelled, the view gets no further phases, including Ended.
    if (a.viewCancelled) return;
    auto view = a.touch->viewPtr();
    if (!view) return;
    switch (phase) {
    case TouchPhase::Began: view->touchesBegan(touches, event); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: view->touchesMoved(touches, event); break;
    case TouchPhase::Ended: view->touchesEnded(touches, event); break;
    case TouchPhase::Cancelled: view->touchesCancelled(touches, event); break;
    }
}

void TouchDispatcher::afterRecognizers(Active& a, const Event& event)
{
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(a.recognizers)) {
        // Only recognizers that report a new recognition act on the others.
        if (!g->consumeRecognizedTransition()) continue;
        for (auto& other : a.recognizers) {
            if (other == g || terminal(other->state())) continue;
            bool together = (g->shouldRecognizeSimultaneously && g->shouldRecognizeSimultaneously(*g, *other)) ||
                            (other->shouldRecognizeSimultaneously && other->shouldRecognizeSimultaneously(*other, *g));
            // A rival fails unless either side allows recognizing simultaneously.
            if (!together) other->fail();
        }
        if (g->cancelsTouchesInView && !a.viewCancelled) {
            a.viewCancelled = true;
            if (auto view = a.touch->viewPtr()) {
                TouchPhase saved = a.touch->phase();
                // The phase is Cancelled only for the view's callback, then restored so
                // recognizers keep seeing the real phase.
                a.touch->setPhase(TouchPhase::Cancelled);
                view->touchesCancelled({a.touch}, event);
                a.touch->setPhase(saved);
            }
        }
    }
}

void TouchDispatcher::finish(int id)
{
    auto it = active_.find(id);
    if (it == active_.end()) return;
    // Moved out before erasing, so the list survives for the reset loop.
    auto recognizers = std::move(it->second.recognizers);
    active_.erase(it);
    for (auto& g : recognizers) {
        bool stillUsed = false;
        for (auto& [otherId, other] : active_) {
            if (std::find(other.recognizers.begin(), other.recognizers.end(), g) != other.recognizers.end()) stillUsed = true;
        }
        // A recognizer shared by several touches is reset only when its last touch ends.
        if (!stillUsed) g->reset();
    }
}

} // namespace UI
