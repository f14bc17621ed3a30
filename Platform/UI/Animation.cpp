/*
 * Blends animatable values, shapes elapsed time with Bezier or spring curves, and turns a layer
 * animation's local time into drawn property values. Animation::progressAt works out where an
 * animation stands: before its start, inside its active time, or after its end, taking repeats,
 * autoreverse and the fill mode into account. It then passes that fraction through the timing
 * function. BasicAnimation::apply feeds the result to interpolate(). AnimationGroup::apply turns
 * it back into seconds on the group's time line and hands that time to each child, with the
 * group's duration as the child's inherited duration.
 */
#include "Platform/UI/Animation.h"

#include <algorithm>
#include <cmath>

namespace UI {

// ---- Interpolation ----

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

struct Decomposed {
    double sx, sy, rotation, tx, ty;
};

// Splits a transform into scale, rotation and translation. sx is the length of the first column,
// and sy comes from the determinant, so a reflection shows up as a negative sy. Example: a=2, b=0,
// c=0, d=3 gives sx 2, rotation 0 and sy 6/2 = 3. When sx is 0 the determinant would divide by
// zero, so sy falls back to the length of the second column.
Decomposed decompose(const AffineTransform& m)
{
    double sx = std::hypot(m.a, m.b);
    double rotation = std::atan2(m.b, m.a);
    double det = m.a * m.d - m.b * m.c;
    double sy = sx != 0 ? det / sx : std::hypot(m.c, m.d);
    return {sx, sy, rotation, m.tx, m.ty};
}

// Rebuilds the matrix as scale concatenated with rotation. The translation is written in directly
// afterwards rather than concatenated, so the scale and rotation don't move it.
AffineTransform compose(const Decomposed& d)
{
    AffineTransform t = AffineTransform::scale(d.sx, d.sy).concatenating(AffineTransform::rotation(d.rotation));
    t.tx = d.tx;
    t.ty = d.ty;
    return t;
}

struct Lerp {
    double t;
    double operator()(double a, double b) const { return lerp(a, b, t); }
    Point operator()(const Point& a, const Point& b) const { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
    Size operator()(const Size& a, const Size& b) const { return {lerp(a.width, b.width, t), lerp(a.height, b.height, t)}; }
    Rect operator()(const Rect& a, const Rect& b) const { return Rect((*this)(a.origin, b.origin), (*this)(a.size, b.size)); }
    AffineTransform operator()(const AffineTransform& a, const AffineTransform& b) const
    {
        // Blending the decomposed parts rather than the six matrix entries keeps a rotating
        // transform from shrinking through its midpoint.
        Decomposed x = decompose(a), y = decompose(b);
        // Example: going from 170° to -170° gives dr = -340°. The loops bring it to +20°, so the
        // blend crosses 180° instead of swinging back through 0°.
        double dr = y.rotation - x.rotation;
        // Turn the short way round.
        while (dr > M_PI) dr -= 2 * M_PI;
        while (dr < -M_PI) dr += 2 * M_PI;
        return compose({lerp(x.sx, y.sx, t), lerp(x.sy, y.sy, t), x.rotation + dr * t, lerp(x.tx, y.tx, t),
                        lerp(x.ty, y.ty, t)});
    }
    Color operator()(const Color& a, const Color& b) const { return a.interpolated(b, t); }
    std::vector<Color> operator()(const std::vector<Color>& a, const std::vector<Color>& b) const
    {
        // Lists of different lengths can't be blended element by element, so they jump at the
        // halfway point, as interpolate() does for values of different kinds.
        if (a.size() != b.size()) return t < 0.5 ? a : b;
        std::vector<Color> out(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i].interpolated(b[i], t);
        return out;
    }
    std::vector<double> operator()(const std::vector<double>& a, const std::vector<double>& b) const
    {
        if (a.size() != b.size()) return t < 0.5 ? a : b;
        std::vector<double> out(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = lerp(a[i], b[i], t);
        return out;
    }
};

} // namespace

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t)
{
    // When the indices match, both values hold the same type T, so std::get<T>(to) finds the
    // alternative that Lerp is called with.
    if (from.index() != to.index()) return t < 0.5 ? from : to;
    return std::visit(
        [&](const auto& a) -> AnimatableValue {
            using T = std::decay_t<decltype(a)>;
            return Lerp{t}(a, std::get<T>(to));
        },
        from);
}

// ---- Timing ----

TimingFunction::TimingFunction(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

TimingFunction TimingFunction::spring(double dampingRatio, double initialVelocity)
{
    TimingFunction f;
    f.spring_ = true;
    // The ratio is floored at 0.01 because evaluate() divides by it in 7 / zeta.
    f.damping_ = std::max(0.01, dampingRatio);
    f.velocity_ = initialVelocity;
    return f;
}

double TimingFunction::evaluate(double x) const
{
    // The ends are pinned, so a spring returns exactly 0 and 1 at the ends of its duration even
    // though its curve only approaches 1.
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (spring_) {
        // Displacement from the target of a damped spring released at 1 with velocity v towards
        // the target, on a time scale chosen so that it has settled by x = 1.
        double zeta = std::min(damping_, 1.0);
        // zeta * w0 works out to max(10·zeta, 7), which is at least 7. That makes the decay
        // envelope about e^-7 ≈ 0.0009 at x = 1, which is why the motion has settled by the end.
        // Example: zeta 1 gives w0 = 10; zeta 0.5 gives w0 = 14.
        double w0 = std::max(10.0, 7.0 / zeta);
        double v0 = velocity_;
        double d;
        if (zeta < 1) {
            double wd = w0 * std::sqrt(1 - zeta * zeta);
            // Underdamped case: d(0) = 1, and the derivative at 0 is -zeta·w0 + (zeta·w0 - v0) =
            // -v0. So the spring starts at full displacement, moving towards the target at v0.
            d = std::exp(-zeta * w0 * x) * (std::cos(wd * x) + ((zeta * w0 - v0) / wd) * std::sin(wd * x));
        } else {
            // Critically damped form with the same start conditions. Ratios above 1 were clamped
            // to 1 above, so they take this branch too.
            d = (1 + (w0 - v0) * x) * std::exp(-w0 * x);
        }
        return 1 - d;
    }
    // When both control points lie on the diagonal, the y curve equals the x curve and the result
    // is x itself, so the solver is skipped.
    if (x1_ == y1_ && x2_ == y2_) return x; // linear
    auto bez = [](double p1, double p2, double t) {
        double u = 1 - t;
        // Cubic Bernstein form with fixed end points 0 and 1; p1 and p2 are the two control
        // coordinates.
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto dbez = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    // Solve bez_x(t) = x: Newton first, bisection when it stalls.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double err = bez(x1_, x2_, t) - x;
        if (std::abs(err) < 1e-7) return bez(y1_, y2_, t);
        double d = dbez(x1_, x2_, t);
        // A near-flat slope would make the Newton step huge and throw t outside 0...1, so the loop
        // gives up and bisection takes over.
        if (std::abs(d) < 1e-6) break;
        t -= err / d;
    }
    // Bisection restarts from t = x on [0, 1] and assumes the x curve rises with t. Sixty halvings
    // bring the bracket far below the 1e-7 tolerance.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        double v = bez(x1_, x2_, t);
        if (std::abs(v - x) < 1e-7) break;
        if (v < x) {
            lo = t;
        } else {
            hi = t;
        }
        t = (lo + hi) / 2;
    }
    return bez(y1_, y2_, t);
}

// ---- Animation ----

double Animation::activeDuration(double inherited) const
{
    // A repeatCount of 0 or less counts as a single cycle. kForever makes the active duration
    // infinite, so the end branch in progressAt never runs.
    double cycles = repeatCount > 0 ? repeatCount : 1;
    return effectiveDuration(inherited) * cycles * (autoreverses ? 2 : 1);
}

std::optional<double> Animation::progressAt(double local, double inherited) const
{
    const TimingFunction timing = timingFunction.value_or(TimingFunction::linear());
    double d = effectiveDuration(inherited);
    double active = activeDuration(inherited);
    // Where in its cycle the animation stands after `cycles` cycles (running back on odd ones when
    // it autoreverses).
    auto phase = [this](double cycles) {
        // Example with autoreverses: 1.25 cycles gives fmod 1.25, which is over 1, so the
        // animation stands at 0.75 on its way back.
        if (!autoreverses) return cycles - std::floor(cycles);
        double c = std::fmod(cycles, 2.0);
        return c <= 1 ? c : 2 - c;
    };
    if (local < 0) {
        // Before the start, a backwards fill draws the first value; every other fill mode draws
        // nothing.
        if (fillMode == Fill::Backwards || fillMode == Fill::Both) return timing.evaluate(0);
        return std::nullopt;
    }
    if (local >= active) {
        if (fillMode != Fill::Forwards && fillMode != Fill::Both) return std::nullopt;
        // Example: repeatCount 2.5 without autoreverse ends at phase 0.5. With autoreverses and 2
        // cycles, fmod gives 0, so the animation holds its start value, where the reverse run
        // ended.
        double frac = phase(active / d);
        // A forward animation that ended on a whole cycle holds its end value.
        if (!autoreverses && frac == 0) frac = 1;
        return timing.evaluate(frac);
    }
    return timing.evaluate(phase(local / d));
}

void BasicAnimation::apply(double local, const ModelLookup& model, Values& values, double inherited) const
{
    auto p = progressAt(local, inherited);
    if (!p) return;
    std::optional<AnimatableValue> from = fromValue, to = toValue;
    // A missing end reads the model value each time the animation is drawn, so it follows model
    // changes made while it runs.
    if (!from) from = model(keyPath);
    if (!to) to = model(keyPath);
    // A key path with no model value and no explicit value draws nothing.
    if (!from || !to) return;
    values.emplace_back(keyPath, interpolate(*from, *to, *p));
}

void AnimationGroup::apply(double local, const ModelLookup& model, Values& values, double inherited) const
{
    auto p = progressAt(local, inherited);
    if (!p) return;
    // The children run on the group's own time line (one cycle), shaped by the group's timing.
    double d = effectiveDuration(inherited);
    // The group's shaped progress times its duration gives the time on its single cycle. Children
    // see this time, not raw clock time, so the group's timing function bends them all.
    double groupTime = *p * d;
    for (const auto& child : animations) {
        if (!child) continue;
        // d becomes the inherited duration, so a child with duration 0 spans the whole group.
        child->apply(groupTime - child->beginTime, model, values, d);
    }
}

bool AnimationGroup::affects(const std::string& path) const
{
    return std::any_of(animations.begin(), animations.end(), [&](auto& a) { return a && a->affects(path); });
}

std::shared_ptr<Animation> AnimationGroup::clone() const
{
    // Copying the group alone would share its child animations, so each child is cloned in turn.
    auto copy = std::make_shared<AnimationGroup>(*this);
    for (auto& a : copy->animations) {
        if (a) a = a->clone();
    }
    return copy;
}

} // namespace UI
