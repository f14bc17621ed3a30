// Gradient, shape and image layers.
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/ImageLayer.h"
#include "Platform/UI/ShapeLayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

namespace UI {

// ---- Gradient ----

void GradientLayer::setColors(std::vector<Color> colors)
{
    colors_ = std::move(colors);
    changed();
}

void GradientLayer::setLocations(std::vector<double> locations)
{
    locations_ = std::move(locations);
    changed();
}

void GradientLayer::setStartPoint(const Point& p)
{
    start_ = p;
    changed();
}

void GradientLayer::setEndPoint(const Point& p)
{
    end_ = p;
    changed();
}

// Gives the model values of the four gradient keys and passes any other key to Layer::modelValue;
// drawContents reads the same keys through presented().
std::optional<AnimatableValue> GradientLayer::modelValue(const std::string& key) const
{
    if (key == "startPoint") return start_;
    if (key == "endPoint") return end_;
    if (key == "colors") return colors_;
    if (key == "locations") return locations_;
    return Layer::modelValue(key);
}

void GradientLayer::drawContents(GraphicsContext& ctx) const
{
    // With no colours there is nothing to draw.
    auto colors = presented("colors", colors_);
    if (colors.empty()) return;
    Rect b = presented("bounds", bounds());
    Point s = presented("startPoint", start_), e = presented("endPoint", end_);
    auto locations = presented("locations", locations_);
    // The start and end points are unit fractions of the bounds: startPoint (0, 0.5) in bounds
    // (10, 0, 200, 40) lands at (10, 20).
    Point start{b.x() + s.x * b.width(), b.y() + s.y * b.height()};
    Point end{b.x() + e.x * b.width(), b.y() + e.y * b.height()};
    ctx.fillLinearGradient(b, colors, locations, start, end);
}

// ---- Shape ----

void ShapeLayer::setPath(std::optional<Path> p)
{
    changed();
    path_ = std::move(p);
    changed();
}
void ShapeLayer::setFillColor(std::optional<Color> c)
{
    fill_ = std::move(c);
    changed();
}
void ShapeLayer::setStrokeColor(std::optional<Color> c)
{
    stroke_ = std::move(c);
    changed();
}
void ShapeLayer::setLineWidth(double w)
{
    // A negative width is stored as 0, and drawContents draws no stroke for a width of 0.
    lineWidth_ = std::max(0.0, w);
    changed();
}
void ShapeLayer::setLineDashPattern(std::vector<double> p)
{
    dashes_ = std::move(p);
    changed();
}
void ShapeLayer::setLineDashPhase(double p)
{
    dashPhase_ = p;
    changed();
}
void ShapeLayer::setLineCap(LineCap c)
{
    cap_ = c;
    changed();
}
void ShapeLayer::setLineJoin(LineJoin j)
{
    join_ = j;
    changed();
}
void ShapeLayer::setStrokeStart(double v)
{
    // Both ends are clamped to 0...1. A start at or past the end leaves nothing stroked, because
    // trimmed returns an empty path.
    strokeStart_ = std::clamp(v, 0.0, 1.0);
    changed();
}
void ShapeLayer::setStrokeEnd(double v)
{
    strokeEnd_ = std::clamp(v, 0.0, 1.0);
    changed();
}

std::optional<AnimatableValue> ShapeLayer::modelValue(const std::string& key) const
{
    if (key == "strokeStart") return strokeStart_;
    if (key == "strokeEnd") return strokeEnd_;
    if (key == "lineWidth") return lineWidth_;
    if (key == "lineDashPhase") return dashPhase_;
    // An absent colour is reported as clear, so the key always has a value. drawContents still
    // tests the optional itself.
    if (key == "strokeColor") return stroke_.value_or(Color::clearColor());
    if (key == "fillColor") return fill_.value_or(Color::clearColor());
    return Layer::modelValue(key);
}

namespace {

// The part of `path` between fractions a and b of its length.
QPainterPath trimmed(const QPainterPath& path, double a, double b)
{
    // The full range returns the path unchanged. An empty or reversed range, or a path of zero
    // length, gives an empty path.
    if (a <= 0 && b >= 1) return path;
    QPainterPath out;
    if (b <= a) return out;
    const int steps = 256;
    double length = path.length();
    if (length <= 0) return out;
    bool started = false;
    // Takes steps + 1 = 257 evenly spaced lengths and joins them with straight lines, so curves
    // come out as a polyline. For a = 0.25 and b = 0.75, the middle sample i = 128 lies at half
    // the length.
    for (int i = 0; i <= steps; ++i) {
        double f = a + (b - a) * i / steps;
        // percentAtLength turns the sampled length into the percent that pointAtPercent takes, and
        // the clamp keeps that percent within 0...1.
        QPointF p = path.pointAtPercent(std::clamp(path.percentAtLength(f * length), 0.0, 1.0));
        if (!started) {
            out.moveTo(p);
            started = true;
        } else {
            out.lineTo(p);
        }
    }
    return out;
}

} // namespace

void ShapeLayer::drawContents(GraphicsContext& ctx) const
{
    if (!path_) return;
    std::optional<Color> fill = fill_;
    if (fill) fill = presented("fillColor", *fill);
    // The fill needs a colour whose presented alpha is above zero. It is drawn before the stroke,
    // so the stroke lies on top of it.
    if (fill && fill->alpha() > 0) {
        ctx.setFillColor(*fill);
        ctx.fill(*path_);
    }
    std::optional<Color> stroke = stroke_;
    if (stroke) stroke = presented("strokeColor", *stroke);
    double width = presented("lineWidth", lineWidth_);
    // No stroke is drawn without a colour of visible alpha and a positive presented width.
    if (!stroke || stroke->alpha() <= 0 || width <= 0) return;
    // The stroke settings sit between save and restore, so the width, cap, join and dash do not
    // carry over to later drawing on the context.
    ctx.save();
    ctx.setStrokeColor(*stroke);
    ctx.setLineWidth(width);
    ctx.setLineCap(cap_);
    ctx.setLineJoin(join_);
    ctx.setLineDash(presented("lineDashPhase", dashPhase_), dashes_);
    double s = presented("strokeStart", strokeStart_), e = presented("strokeEnd", strokeEnd_);
    // Only the full range strokes the original path. Any other range strokes the polyline from
    // trimmed, so the dash pattern then follows that polyline.
    if (s <= 0 && e >= 1) {
        ctx.stroke(*path_);
    } else {
        ctx.stroke(Path(trimmed(path_->qpath(), s, e)));
    }
    ctx.restore();
}

// ---- Image ----

Rect imageRectFor(ContentMode mode, const Size& s, const Rect& b)
{
    // An image with no area fills the bounds. Example, a 200 × 100 image in 100 × 100 bounds:
    // aspect fit takes k = min(0.5, 1) = 0.5, giving 100 × 50 at y 25. Aspect fill takes k = 1,
    // giving 200 × 100 at x −50, which overflows both sides.
    if (s.width <= 0 || s.height <= 0) return b;
    switch (mode) {
    case ContentMode::ScaleToFill: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = b.width() / s.width, sy = b.height() / s.height;
        double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    }
    // Center keeps the image's own size, centred, even when that is larger than the bounds.
    case ContentMode::Center: return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
    }
    return b;
}

void ImageLayer::setContents(std::shared_ptr<Image> image)
{
    image_ = std::move(image);
    changed();
}

void ImageLayer::setContentsGravity(ContentMode mode)
{
    mode_ = mode;
    changed();
}

void ImageLayer::drawContents(GraphicsContext& ctx) const
{
    if (!image_) return;
    // Like any content, the image may spill out of the bounds unless the layer masks to them.
    Rect b = presented("bounds", bounds());
    // The image's size in points and the contents gravity choose the rectangle within the
    // presented bounds.
    ctx.drawImage(*image_, imageRectFor(mode_, image_->size(), b));
}

} // namespace UI
