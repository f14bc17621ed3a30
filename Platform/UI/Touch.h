#pragma once
// Touches and touch events. A touch follows one finger (or the mouse) from touch-down to lift.
#include "Platform/UI/Geometry.h"

#include <memory>
#include <vector>

namespace UI {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    TouchPhase phase() const { return phase_; }
    // Where the touch is / was at the previous event, in `view`'s coordinates (null: the window's).
    Point locationIn(const View* view) const;
    Point previousLocationIn(const View* view) const;
    // The view hit at touch-down (it keeps the touch until the lift).
    View* view() const;
    std::shared_ptr<View> viewPtr() const { return view_.lock(); }
    Window* window() const;
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }

    // Used by the event dispatcher.
    Touch(const std::shared_ptr<View>& root, const std::shared_ptr<View>& view, Point rootLocation, double timestamp,
          int tapCount);
    void update(TouchPhase phase, Point rootLocation, double timestamp);
    void setPhase(TouchPhase phase) { phase_ = phase; }
    Point rootLocation() const { return location_; }
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;

private:
    std::weak_ptr<View> root_;
    std::weak_ptr<View> view_;
    Point location_;
    Point previous_;
    double timestamp_ = 0;
    int tapCount_ = 1;
    TouchPhase phase_ = TouchPhase::Began;
};

// One touch event: the touches that changed, and all touches down at that time.
class Event {
public:
    enum class Type { Touches, Presses };
    Type type() const { return Type::Touches; }
    double timestamp() const { return timestamp_; }
    const std::vector<std::shared_ptr<Touch>>& allTouches() const { return allTouches_; }
    // Touches of the event that belong to `view`.
    std::vector<std::shared_ptr<Touch>> touchesFor(const View* view) const;

    Event(double timestamp, std::vector<std::shared_ptr<Touch>> touches)
        : timestamp_(timestamp), allTouches_(std::move(touches)) {}

private:
    double timestamp_;
    std::vector<std::shared_ptr<Touch>> allTouches_;
};

} // namespace UI
