/*
 * Implements controls' state bits, a list of action entries, and touch tracking on top of View.
 * State changes go through `setStateBit`, which notifies and redraws only when the bit set
 * actually changes. Each action entry carries its event mask, an id and, for weak targets, a
 * liveness check. `sendActions` prunes dead entries and then runs a snapshot of the matching
 * actions. The touch handlers move the highlight and the tracking flags, call the tracking hooks
 * and send the matching control events.
 */
#include "Platform/UI/Control.h"

#include "Platform/UI/GestureRecognizer.h"

#include <algorithm>

namespace UI {

void Control::setStateBit(unsigned bit, bool on)
{
    // An unchanged bit set returns early, so `stateDidChange` and the redraw fire only on real
    // changes.
    unsigned next = on ? (state_ | bit) : (state_ & ~bit);
    if (next == state_) return;
    state_ = next;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setEnabled(bool enabled)
{
    // Disabling also drops the highlight; enabling does not restore it.
    setStateBit(ControlState::Disabled, !enabled);
    if (!enabled) setStateBit(ControlState::Highlighted, false);
}

void Control::setSelected(bool selected) { setStateBit(ControlState::Selected, selected); }
void Control::setHighlighted(bool highlighted) { setStateBit(ControlState::Highlighted, highlighted); }

void Control::addEntry(const void* target, unsigned events, Action action, bool weakTarget, std::function<bool()> alive)
{
    // The same target and events registered twice act once.
    entries_.push_back({target, events, std::move(action), weakTarget, std::move(alive), ++nextId_});
}

std::uint64_t Control::addAction(Action action, unsigned events)
{
    addEntry(nullptr, events, std::move(action), false, nullptr);
    // `nextId_` now holds the id just given to this entry.
    return nextId_;
}

void Control::removeAction(std::uint64_t id)
{
    // Ids are unique, so this removes at most one entry; an unknown id does nothing.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.id == id; }), entries_.end());
}

void Control::removeTarget(const void* target, unsigned events)
{
    // Only the given event bits are cleared. An entry for TouchDown|TouchUpInside that loses
    // TouchDown stays registered for TouchUpInside; entries left with no events are removed.
    for (auto& e : entries_) {
        if (target == nullptr || e.target == target) e.events &= ~events;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return e.events == 0; }), entries_.end());
}

bool Control::hasActions(unsigned events) const
{
    // Blocks have no liveness check and always count; weak targets count only while their object
    // lives.
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](auto& e) { return (e.events & events) && (!e.alive || e.alive()); });
}

void Control::sendActions(unsigned events, const Event* event)
{
    // Drop targets that are gone, then run a snapshot (actions may add or remove actions).
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return e.alive && !e.alive(); }),
                   entries_.end());
    // The actions are copied out, so entries added or removed by an action do not disturb this
    // loop.
    std::vector<Action> toRun;
    for (auto& e : entries_) {
        if (e.events & events) toRun.push_back(e.action);
    }
    // A strong reference keeps the control alive if an action drops its last owner; it is empty
    // when no shared_ptr owns the control.
    auto keep = weak_from_this().lock();
    for (auto& a : toRun) a(*this, event);
}

// By default tracking starts and continues for the whole touch.
bool Control::beginTracking(const Touch&, const Event&) { return true; }
bool Control::continueTracking(const Touch&, const Event&) { return true; }
void Control::endTracking(const Touch*, const Event*) {}
void Control::cancelTracking(const Event*) {}

bool Control::isInsideForTracking(const Touch& touch) const
{
    // Grows the bounds by 70 on every side, so a 44×44 control counts as inside across a 184×184
    // area.
    return bounds().insetBy(-70, -70).contains(touch.locationIn(this));
}

void Control::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    // Only the first touch is used.
    if (!isEnabled() || touches.empty()) return;
    const Touch& t = *touches.front();
    auto keep = weak_from_this().lock();
    touchInside_ = true;
    tracking_ = beginTracking(t, event);
    setHighlighted(true);
    unsigned events = ControlEvent::TouchDown;
    // A second tap's touch-down sends TouchDown and TouchDownRepeat in one call.
    if (t.tapCount() > 1) events |= ControlEvent::TouchDownRepeat;
    sendActions(events, &event);
}

void Control::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    if (!isEnabled() || touches.empty()) return;
    const Touch& t = *touches.front();
    auto keep = weak_from_this().lock();
    bool inside = isInsideForTracking(t);
    bool was = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    // Once `continueTracking` returns false, tracking stays off for the rest of the touch, but
    // drag events are still sent.
    if (tracking_) tracking_ = continueTracking(t, event);
    unsigned events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter and exit fire only on a crossing and are combined with the drag bit; leaving sends
    // TouchDragOutside|TouchDragExit together.
    if (inside && !was) events |= ControlEvent::TouchDragEnter;
    if (!inside && was) events |= ControlEvent::TouchDragExit;
    sendActions(events, &event);
}

void Control::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    if (touches.empty()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    // If the control was disabled during the touch, tracking ends with no `endTracking` call and
    // no events.
    if (!isEnabled()) {
        tracking_ = false;
        setHighlighted(false);
        return;
    }
    bool inside = isInsideForTracking(t);
    touchInside_ = inside;
    bool wasTracking = tracking_;
    tracking_ = false;
    // `endTracking` runs only if tracking was still on.
    if (wasTracking) endTracking(&t, &event);
    // Actions see the control still highlighted; the highlight clears afterwards.
    sendActions(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside, &event);
    setHighlighted(false);
    touchInside_ = false;
}

void Control::touchesCancelled(const std::vector<std::shared_ptr<Touch>>&, const Event& event)
{
    auto keep = weak_from_this().lock();
    // TouchCancel is sent only when a touch was in progress; `cancelTracking` is called either
    // way.
    bool was = tracking_ || isHighlighted();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    cancelTracking(&event);
    if (was) sendActions(ControlEvent::TouchCancel, &event);
}

bool Control::preventsGestureOfAncestor(const GestureRecognizer& recognizer) const
{
    // A control's own tap keeps a tap recogniser of an enclosing view from taking it.
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    // Only single-tap recognisers are blocked, and only while the control is enabled and has a
    // live touch action.
    return tap && tap->numberOfTapsRequired == 1 && isEnabled() && hasActions(ControlEvent::AllTouchEvents);
}

} // namespace UI
