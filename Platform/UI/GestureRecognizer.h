#pragma once
// Gesture recognisers: tap, pan (drag), swipe and long press. A recogniser attached to a view
// sees the touches that start in that view or its subviews before the view does; once it
// recognises, the view's own touches are cancelled (cancelsTouchesInView) and other recognisers
// of those touches fail unless told to recognise simultaneously. Actions run on the main thread,
// inside the touch handling.
#include "Platform/UI/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace UI {

class View;
class Touch;
class Event;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addTarget(std::move(action)); }
    virtual ~GestureRecognizer() = default;

    // Actions run for Began, Changed, Ended (recognised) and Cancelled.
    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    // Target/action form: the target is held weakly.
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(GestureRecognizer&))
    {
        std::weak_ptr<T> weak = target;
        actions_.push_back([weak, action](GestureRecognizer& g) {
            if (auto t = weak.lock()) ((*t).*action)(g);
        });
    }
    void removeAllTargets() { actions_.clear(); }

    GestureState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView = true;

    // Centroid of the recogniser's touches (or where they were last) in `view` (null: window).
    Point locationIn(const View* view) const;
    std::size_t numberOfTouches() const { return touches_.size(); }

    // Delegate decisions (unset: yes, no, yes).
    std::function<bool(GestureRecognizer&)> shouldBegin;
    std::function<bool(GestureRecognizer&, GestureRecognizer&)> shouldRecognizeSimultaneously;
    std::function<bool(GestureRecognizer&, Touch&)> shouldReceiveTouch;

    // ---- Called by the touch dispatcher ----
    virtual void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);
    virtual void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);
    virtual void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);
    virtual void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);
    // Back to Possible once every touch has lifted.
    virtual void reset();
    // Forces the recogniser to fail (another one recognised first).
    void fail();
    void setView(View* view) { view_ = view; }
    // True after a transition to Began or Ended (recognised) that the dispatcher has not yet seen.
    bool consumeRecognizedTransition();

protected:
    // Moves to `state`, asking shouldBegin before Began/Ended-from-Possible, and runs the actions.
    void setState(GestureState state);
    const std::vector<std::shared_ptr<Touch>>& touches() const { return touches_; }
    void addTouches(const std::vector<std::shared_ptr<Touch>>& touches);
    void removeTouches(const std::vector<std::shared_ptr<Touch>>& touches);
    Point lastLocation_;

private:
    std::vector<Action> actions_;
    std::vector<std::shared_ptr<Touch>> touches_;
    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool recognizedTransition_ = false;
};

// Recognised when the required number of touches lift near where they went down.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    // A touch that moves further than this fails the tap.
    double allowableMovement = 10;

    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;

private:
    Point start_;
    int maxTouches_ = 0;
};

// A drag: begins once the finger has moved minimumDistance from where it went down (at once when
// 0), then reports Changed on each move and Ended at the lift. translation is measured from the
// touch-down point.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumDistance = 10;
    int minimumNumberOfTouches = 1;
    int maximumNumberOfTouches = 1 << 30;

    Point translationIn(const View* view) const;
    // Resets the reference so that translationIn(view) is `translation` now.
    void setTranslation(const Point& translation, const View* view);
    // Points per second in `view`'s coordinates, from the last moves.
    Point velocityIn(const View* view) const;

    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;

private:
    Point startRoot_;   // reference point in window coordinates
    Point currentRoot_;
    Point velocityRoot_;
    double lastTime_ = 0;
};

// A quick straight movement of at least minimumDistance in one of `direction`'s directions.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };
    using GestureRecognizer::GestureRecognizer;
    unsigned direction = Right;
    double minimumDistance = 50;
    double maximumDuration = 0.5;

    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;

private:
    bool check(const Touch& touch, double now);
    Point startRoot_;
    double startTime_ = 0;
};

// Begins after the finger stayed down minimumPressDuration (main loop clock) within
// allowableMovement; then Changed on moves and Ended at the lift.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;

    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void reset() override;

private:
    Point startRoot_;
    std::uint64_t timer_ = 0;
};

} // namespace UI
