#pragma once
// Layer animations: a value of a layer property (named by a key path) drawn as a function of the
// main loop's clock, while the property's model value stays what it was set to.
//
// Key paths: "opacity", "position", "bounds", "transform", "backgroundColor", "cornerRadius",
// "borderWidth", "borderColor", "shadowOpacity", "shadowRadius", "shadowOffset"; gradient layers
// add "startPoint", "endPoint", "colors", "locations"; shape layers "strokeStart", "strokeEnd",
// "lineWidth", "lineDashPhase", "strokeColor", "fillColor".
#include "Platform/UI/Color.h"
#include "Platform/UI/Geometry.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace UI {

using AnimatableValue =
    std::variant<double, Point, Size, Rect, AffineTransform, Color, std::vector<Color>, std::vector<double>>;

// Blends two values of the same kind (t may leave 0...1 for springs); lists of different lengths
// and values of different kinds jump at t = 0.5.
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);

// Maps the fraction of time elapsed (0...1) to the fraction of the change shown.
class TimingFunction {
public:
    // A cubic Bezier through (0,0), (x1,y1), (x2,y2), (1,1).
    TimingFunction(double x1, double y1, double x2, double y2);
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The curve of implicit changes (layer animations without a timing function run linearly).
    static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }
    // A damped spring settling over the duration: `dampingRatio` 1 settles without overshoot,
    // smaller values overshoot and bounce; `initialVelocity` is in changes per unit time.
    static TimingFunction spring(double dampingRatio, double initialVelocity);

    double evaluate(double fraction) const;
    bool isSpring() const { return spring_; }

private:
    TimingFunction() = default;
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
    bool spring_ = false;
    double damping_ = 1, velocity_ = 0;
};

class Layer;

// Base of every layer animation. Times are seconds on the main loop's clock.
class Animation : public std::enable_shared_from_this<Animation> {
public:
    virtual ~Animation() = default;

    // 0 takes the default of 0.25 s (children of a group: the group's duration).
    double duration = 0;
    // Absolute start on the clock; 0 starts when the animation is added to a layer.
    double beginTime = 0;
    std::optional<TimingFunction> timingFunction;
    // Number of cycles; std::numeric_limits<double>::infinity() repeats for ever.
    double repeatCount = 1;
    bool autoreverses = false;
    // Taken off the layer when it ends (the property is then drawn at its model value).
    bool removedOnCompletion = true;
    // What is drawn outside the active time: Removed (model value), Forwards (the final value after
    // the end), Backwards (the first value before the start), Both.
    enum class Fill { Removed, Forwards, Backwards, Both };
    Fill fillMode = Fill::Removed;
    // Called once when the animation starts / stops (finished false when removed before its end).
    std::function<void()> onStart;
    std::function<void(bool finished)> onStop;

    static constexpr double kDefaultDuration = 0.25;
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    // `inherited`: the duration a group gives children without one of their own (0: none).
    double effectiveDuration(double inherited = 0) const
    {
        return duration > 0 ? duration : (inherited > 0 ? inherited : kDefaultDuration);
    }
    // Duration of all cycles (infinite for ever-repeating animations).
    double activeDuration(double inherited = 0) const;
    // Local progress of the current cycle at `localTime` seconds after the start, with the timing
    // function applied (0...1, springs may overshoot); none when nothing is to be drawn then.
    std::optional<double> progressAt(double localTime, double inherited = 0) const;

    // Writes the drawn values of the properties this animation touches at `localTime` into
    // `values` (key path -> value); `model` gives the model value of a key path.
    using ModelLookup = std::function<std::optional<AnimatableValue>(const std::string&)>;
    using Values = std::vector<std::pair<std::string, AnimatableValue>>;
    virtual void apply(double localTime, const ModelLookup& model, Values& values, double inherited = 0) const = 0;
    // Whether the animation touches `keyPath`.
    virtual bool affects(const std::string& keyPath) const = 0;
    virtual std::shared_ptr<Animation> clone() const = 0;
};

// From one value to another along one key path. A missing fromValue starts at the model value at
// the time it is drawn; a missing toValue ends at the model value.
class BasicAnimation : public Animation {
public:
    explicit BasicAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
    static std::shared_ptr<BasicAnimation> make(std::string keyPath) { return std::make_shared<BasicAnimation>(std::move(keyPath)); }

    std::string keyPath;
    std::optional<AnimatableValue> fromValue;
    std::optional<AnimatableValue> toValue;

    void apply(double localTime, const ModelLookup& model, Values& values, double inherited = 0) const override;
    bool affects(const std::string& path) const override { return path == keyPath; }
    std::shared_ptr<Animation> clone() const override { return std::make_shared<BasicAnimation>(*this); }

    // Set by block animations: the view ignores touches while this runs.
    bool blocksInteraction = false;
};

// Runs its children together on the group's time line. A child without its own duration spans
// the group's duration; a child's beginTime is relative to the group's start.
class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> make() { return std::make_shared<AnimationGroup>(); }
    std::vector<std::shared_ptr<Animation>> animations;

    void apply(double localTime, const ModelLookup& model, Values& values, double inherited = 0) const override;
    bool affects(const std::string& path) const override;
    std::shared_ptr<Animation> clone() const override;
};

} // namespace UI
