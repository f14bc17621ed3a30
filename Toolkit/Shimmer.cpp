/*
 * Builds and removes a looping gradient shimmer on a view, and supplies its default colours.
 * startShimmering first removes any earlier shimmer, then builds a three-stop gradient layer. It
 * attaches a repeating group that animates the layer's start and end points along the chosen
 * GradientDirection and inserts the layer under the view's other sublayers. The layer's name is
 * how stopShimmering finds it again. The colour helpers combine fixed light and dark greys into
 * appearance-dependent base and highlight colours.
 */
#include "Toolkit/Shimmer.h"

#include "Platform/UI/Animation.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/Layer.h"

#include <memory>

namespace {
// The shimmer's own layer is found again by this name, so that nothing else is ever removed.
const char* const kShimmerLayerName = "Toolkit.shimmer";
// Key under which the animation group is added to the gradient layer.
const char* const kShimmerAnimationKey = "shimming";
} // namespace

GradientDirection GradientDirection::custom(PointPair startPoint, PointPair endPoint)
{
    GradientDirection d(Kind::custom);
    d.customStart_ = startPoint;
    d.customEnd_ = endPoint;
    return d;
}

// Built-in kinds move both points by one full layer span. For leftRight the start runs from x -1
// to 1 and the end from 0 to 2, so the band's centre (location 0.5) travels from x -0.5 to 1.5.
// The band therefore goes from fully off one side to fully off the other.
GradientDirection::PointPair GradientDirection::startPoint() const
{
    switch (kind_) {
    case Kind::custom: return customStart_;
    case Kind::leftRight: return {{-1, 0.5}, {1, 0.5}};
    case Kind::rightLeft: return {{1, 0.5}, {-1, 0.5}};
    case Kind::topBottom: return {{0.5, -1}, {0.5, 1}};
    case Kind::bottomTop: return {{0.5, 1}, {0.5, -1}};
    case Kind::topLeftBottomRight: return {{-1, -1}, {1, 1}};
    case Kind::bottomRightTopLeft: return {{1, 1}, {-1, -1}};
    }
    // Reached only for a kind value outside the enumeration; it returns a pair of default points.
    return {};
}

GradientDirection::PointPair GradientDirection::endPoint() const
{
    switch (kind_) {
    case Kind::custom: return customEnd_;
    case Kind::leftRight: return {{0, 0.5}, {2, 0.5}};
    case Kind::rightLeft: return {{2, 0.5}, {0, 0.5}};
    case Kind::topBottom: return {{0.5, 0}, {0.5, 2}};
    case Kind::bottomTop: return {{0.5, 2}, {0.5, 0}};
    case Kind::topLeftBottomRight: return {{0, 0}, {2, 2}};
    case Kind::bottomRightTopLeft: return {{2, 2}, {0, 0}};
    }
    return {};
}

void startShimmering(UI::View& view, const UI::Color& baseColor, const UI::Color& highlightColor,
                     const GradientDirection& direction, double duration)
{
    // Removing first keeps the view to a single shimmer when it is restarted.
    stopShimmering(view);

    auto gradient = UI::GradientLayer::make();
    gradient->setName(kShimmerLayerName);
    gradient->setFrame(view.bounds());
    const UI::Color base = baseColor.resolved();
    // Colours are resolved once here, so a later appearance change does not recolour a running
    // shimmer.
    gradient->setColors({base, highlightColor.resolved(), base});
    gradient->setLocations({0, 0.5, 1});
    gradient->setType(UI::GradientLayer::Type::Axial);
    // These static points are overridden while the group runs, because the group animates both
    // properties.
    gradient->setStartPoint({0.5, 0});
    gradient->setEndPoint({0.5, 1});

    auto start = UI::BasicAnimation::make("startPoint");
    start->fromValue = direction.startPoint().first;
    start->toValue = direction.startPoint().second;
    auto end = UI::BasicAnimation::make("endPoint");
    end->fromValue = direction.endPoint().first;
    end->toValue = direction.endPoint().second;

    auto group = UI::AnimationGroup::make();
    group->animations = {start, end};
    group->duration = duration;
    group->timingFunction = UI::TimingFunction::easeIn();
    group->repeatCount = UI::Animation::kForever;
    group->autoreverses = false;
    // Keeping the group after completion, together with endless repeats, leaves the sweep running
    // until the layer itself is removed.
    group->removedOnCompletion = false;
    gradient->addAnimation(group, kShimmerAnimationKey);

    // Index 0 places the gradient beneath all of the view layer's existing sublayers.
    view.layer().insertSublayer(gradient, 0);
}

void stopShimmering(UI::View& view) { view.layer().removeSublayersNamed(kShimmerLayerName); }

UI::Color adjustingBrightness(const UI::Color& color, double factor)
{
    const UI::Color::HSB c = color.hsba();
    // Only brightness is scaled, and the product is passed on as it is. For example, a brightness
    // of 0.5 with factor 1.35 gives 0.675.
    return UI::Color::hsb(c.hue, c.saturation, c.brightness * factor, c.alpha);
}

const UI::Color& shimmerLightColor()
{
    // Built once on the first call and returned by reference; the channels are given as fractions
    // of 255.
    static const UI::Color color(236.0 / 255, 240.0 / 255, 241.0 / 255, 1);
    return color;
}

const UI::Color& shimmerDarkColor()
{
    static const UI::Color color(28.0 / 255, 35.0 / 255, 37.0 / 255, 1);
    return color;
}

UI::Color shimmerBaseColor() { return UI::Color::dynamic(shimmerLightColor(), shimmerDarkColor()); }

UI::Color shimmerHighlightColor()
{
    // The highlight is the light grey at 94% brightness and the dark grey at 135%, chosen by
    // appearance just as the base colour is.
    return UI::Color::dynamic(adjustingBrightness(shimmerLightColor(), 0.94), adjustingBrightness(shimmerDarkColor(), 1.35));
}
