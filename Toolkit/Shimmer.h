#pragma once
// The loading shimmer: a band of a highlight colour that sweeps over a view again and again
// (a gradient layer under the view's content whose start and end points are animated), and the
// colours the app passes to it.
#include "Platform/UI/Color.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/View.h"

#include <utility>

// The direction of the sweep: which values the gradient's start and end points run between, in
// the layer's unit space ((0, 0) top left, (1, 1) bottom right).
class GradientDirection {
public:
    enum class Kind { custom, leftRight, rightLeft, topBottom, bottomTop, topLeftBottomRight, bottomRightTopLeft };
    // A pair of points: (from, to).
    using PointPair = std::pair<UI::Point, UI::Point>;

    static GradientDirection custom(PointPair startPoint, PointPair endPoint);
    static GradientDirection leftRight() { return GradientDirection(Kind::leftRight); }
    static GradientDirection rightLeft() { return GradientDirection(Kind::rightLeft); }
    static GradientDirection topBottom() { return GradientDirection(Kind::topBottom); }
    static GradientDirection bottomTop() { return GradientDirection(Kind::bottomTop); }
    static GradientDirection topLeftBottomRight() { return GradientDirection(Kind::topLeftBottomRight); }
    static GradientDirection bottomRightTopLeft() { return GradientDirection(Kind::bottomRightTopLeft); }

    Kind kind() const { return kind_; }
    // From and to of the animated start point and end point.
    PointPair startPoint() const;
    PointPair endPoint() const;

private:
    explicit GradientDirection(Kind kind) : kind_(kind) {}
    Kind kind_;
    PointPair customStart_;
    PointPair customEnd_;
};

// Lays a gradient of base, highlight, base under the view's content (the view's bounds as they
// are now, the colours resolved for the current appearance) and sweeps it in `direction` once
// every `duration` seconds (ease-in), for ever. A view that already shimmers starts over with the
// new settings: it never carries more than one shimmer.
void startShimmering(UI::View& view, const UI::Color& baseColor, const UI::Color& highlightColor,
                     const GradientDirection& direction, double duration);
// Removes the shimmer the view carries; a view without one is left alone.
void stopShimmering(UI::View& view);

// The colour with its brightness multiplied by `factor` (hue, saturation and alpha kept; not
// clamped).
UI::Color adjustingBrightness(const UI::Color& color, double factor);

// The light and dark greys of the shimmer.
const UI::Color& shimmerLightColor();
const UI::Color& shimmerDarkColor();
// Appearance-dependent: the dark grey under the dark appearance, the light grey otherwise.
UI::Color shimmerBaseColor();
// Appearance-dependent: the dark grey brightened by 1.35, or the light grey darkened to 0.94.
UI::Color shimmerHighlightColor();
