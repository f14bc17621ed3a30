#pragma once
// The base of controls: a state bit set (normal 0, highlighted, disabled, selected), touch
// tracking, and target/actions per control event. Targets are held weakly: an action of a target
// that is gone is skipped.
//
// Tracking a touch: touch-down highlights and sends TouchDown; moving sends the drag events and
// highlights only while the finger is inside (the bounds grown by 70 points); at the lift the
// control stops tracking, sends TouchUpInside (still highlighted) or TouchUpOutside, and then
// clears the highlight. A cancelled touch clears it and sends TouchCancel.
#include "Platform/UI/Touch.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace UI {

namespace ControlState {
enum : unsigned { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
}

// Values a control keeps per state (titles, colours, images), by state bit set.
// The value for `state`; failing that, the one for the first of its Disabled, Selected and
// Highlighted bits that has one; failing that, the normal one.
template <class T> std::optional<T> valueForControlState(const std::map<unsigned, T>& values, unsigned state)
{
    if (auto it = values.find(state); it != values.end()) return it->second;
    for (unsigned bit : {unsigned(ControlState::Disabled), unsigned(ControlState::Selected),
                         unsigned(ControlState::Highlighted)}) {
        if (state & bit) {
            if (auto it = values.find(bit); it != values.end()) return it->second;
        }
    }
    if (auto it = values.find(ControlState::Normal); it != values.end()) return it->second;
    return std::nullopt;
}

// Keeps `value` for `state`; none forgets the state's value.
template <class T> void setValueForControlState(std::map<unsigned, T>& values, unsigned state, std::optional<T> value)
{
    if (value) {
        values[state] = std::move(*value);
    } else {
        values.erase(state);
    }
}

// The same for shared objects, where null is none.
template <class T>
void setValueForControlState(std::map<unsigned, std::shared_ptr<T>>& values, unsigned state, std::shared_ptr<T> value)
{
    if (value) {
        values[state] = std::move(value);
    } else {
        values.erase(state);
    }
}

namespace ControlEvent {
enum : unsigned {
    TouchDown = 1 << 0,
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchDragEnter = 1 << 4,
    TouchDragExit = 1 << 5,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    PrimaryActionTriggered = 1 << 13,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    AllTouchEvents = 0x0FFF,
    AllEditingEvents = 0xF0000,
    AllEvents = 0xFFFFFFFF,
};
}

class Control : public View {
public:
    using View::View;
    // sender, and the touch event that caused the action (null when sent from code).
    using Action = std::function<void(Control& sender, const Event* event)>;

    bool isEnabled() const { return !(state_ & ControlState::Disabled); }
    void setEnabled(bool enabled);
    bool isSelected() const { return state_ & ControlState::Selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return state_ & ControlState::Highlighted; }
    void setHighlighted(bool highlighted);
    // The exact bit set: 0 is normal; highlighted alone is ControlState::Highlighted.
    unsigned state() const { return state_; }
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Target/action: `target` is held weakly.
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(Control&, const Event*), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addEntry(target.get(), events, [weak, action](Control& c, const Event* e) {
            if (auto t = weak.lock()) ((*t).*action)(c, e);
        }, true, [weak] { return !weak.expired(); });
    }
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(Control&), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addEntry(target.get(), events, [weak, action](Control& c, const Event*) {
            if (auto t = weak.lock()) ((*t).*action)(c);
        }, true, [weak] { return !weak.expired(); });
    }
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addEntry(target.get(), events, [weak, action](Control&, const Event*) {
            if (auto t = weak.lock()) ((*t).*action)();
        }, true, [weak] { return !weak.expired(); });
    }
    // A block action (it owns what it captures). Returns an id for removeAction.
    std::uint64_t addAction(Action action, unsigned events);
    void removeAction(std::uint64_t id);
    // Removes the target's actions for `events` (null target: every action for them).
    void removeTarget(const void* target, unsigned events = ControlEvent::AllEvents);
    // Whether any live target or block is registered for one of `events`.
    bool hasActions(unsigned events) const;
    // Sends the actions registered for any of `events`, in the order they were added.
    virtual void sendActions(unsigned events, const Event* event = nullptr);

    // Tracking hooks for subclasses (touch in this control's coordinates through touch.locationIn).
    virtual bool beginTracking(const Touch& touch, const Event& event);
    virtual bool continueTracking(const Touch& touch, const Event& event);
    virtual void endTracking(const Touch* touch, const Event* event);
    virtual void cancelTracking(const Event* event);
    // Called when the state bits change.
    virtual void stateDidChange() {}

    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    bool preventsGestureOfAncestor(const GestureRecognizer& recognizer) const override;

protected:
    void setStateBit(unsigned bit, bool on);
    bool isInsideForTracking(const Touch& touch) const;
    bool tracking_ = false;
    bool touchInside_ = false;

private:
    struct Entry {
        const void* target;
        unsigned events;
        Action action;
        bool weakTarget;
        std::function<bool()> alive;
        std::uint64_t id;
    };
    void addEntry(const void* target, unsigned events, Action action, bool weakTarget, std::function<bool()> alive);
    std::vector<Entry> entries_;
    unsigned state_ = ControlState::Normal;
    std::uint64_t nextId_ = 0;
};

} // namespace UI
