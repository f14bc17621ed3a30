/*
 * Wraps a QPainter and keeps fill, stroke, line width, cap, join and dash settings in a side State
 * struct instead of the painter's pen, building a QPen from it on each stroke. save() pushes both
 * the painter's state and a snapshot of State, and restore() pops both together. The destructor
 * unwinds any saves still open, so the painter is left balanced. The free drawImage() makes a
 * QImage, puts a GraphicsContext on a QPainter over it, and hands that context to a callback.
 */
#include "Platform/UI/GraphicsContext.h"

#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextLayout.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numeric>

namespace UI {

// Snapshots pushed by save() live in `saved`, and each snapshot's own `saved` is empty, so the
// stack stays flat.
struct GraphicsContext::State {
    QColor fill = Qt::black;
    QColor stroke = Qt::black;
    double lineWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    std::vector<double> dashes;
    double dashPhase = 0;
    std::vector<State> saved;
};

GraphicsContext::GraphicsContext(QPainter& painter) : painter_(painter), state_(std::make_unique<State>()) {}
GraphicsContext::~GraphicsContext()
{
    while (!state_->saved.empty()) restore();
}

void GraphicsContext::save()
{
    painter_.save();
    // The snapshot's stack is cleared so snapshots do not carry copies of the whole stack.
    State copy = *state_;
    copy.saved.clear();
    state_->saved.push_back(std::move(copy));
}

void GraphicsContext::restore()
{
    // An unmatched restore() does nothing, and it also skips painter_.restore(), so the painter
    // and this stack stay in step.
    if (state_->saved.empty()) return;
    painter_.restore();
    State s = std::move(state_->saved.back());
    state_->saved.pop_back();
    // The popped snapshot has an empty stack, so it takes over the remaining stack before it
    // replaces the current state.
    s.saved = std::move(state_->saved);
    *state_ = std::move(s);
}

void GraphicsContext::translate(double dx, double dy) { painter_.translate(dx, dy); }
void GraphicsContext::scale(double sx, double sy) { painter_.scale(sx, sy); }
// QPainter rotates in degrees: π/2 becomes 90.
void GraphicsContext::rotate(double radians) { painter_.rotate(radians * 180.0 / M_PI); }
void GraphicsContext::concat(const AffineTransform& t)
{
    // The `true` argument combines `t` with the current world transform instead of replacing it.
    painter_.setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}
void GraphicsContext::clipTo(const Rect& r)
{
    painter_.setClipRect(QRectF(r.x(), r.y(), r.width(), r.height()), Qt::IntersectClip);
}
void GraphicsContext::clipTo(const Path& p) { painter_.setClipPath(p.qpath(), Qt::IntersectClip); }
// Opacity compounds: setAlpha(0.5) twice gives 0.25. painter_.save()/restore() inside
// save()/restore() undo it.
void GraphicsContext::setAlpha(double alpha) { painter_.setOpacity(painter_.opacity() * std::clamp(alpha, 0.0, 1.0)); }

void GraphicsContext::setFillColor(const Color& c) { state_->fill = c.toQColor(); }
void GraphicsContext::setStrokeColor(const Color& c) { state_->stroke = c.toQColor(); }
// A negative width becomes 0, which stroke() treats as drawing nothing.
void GraphicsContext::setLineWidth(double w) { state_->lineWidth = std::max(0.0, w); }
void GraphicsContext::setLineCap(LineCap c)
{
    // Anything other than Round or Square, Butt included, maps to FlatCap.
    state_->cap = c == LineCap::Round ? Qt::RoundCap : c == LineCap::Square ? Qt::SquareCap : Qt::FlatCap;
}
void GraphicsContext::setLineJoin(LineJoin j)
{
    state_->join = j == LineJoin::Round ? Qt::RoundJoin : j == LineJoin::Bevel ? Qt::BevelJoin : Qt::MiterJoin;
}
void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths)
{
    state_->dashPhase = phase;
    state_->dashes = lengths;
}

namespace {

QPen makePen(const QColor& color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join,
             const std::vector<double>& dashes, double phase)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    // Dashes are used only when the pattern sums above 0 and the width is above 0, which also
    // avoids dividing by zero. Width 2 with {4, 2} gives the Qt pattern {2, 1}. Width 1 with the
    // odd {3} is doubled to {3, 3}. The phase is divided by the width too.
    double sum = std::accumulate(dashes.begin(), dashes.end(), 0.0);
    if (!dashes.empty() && sum > 0 && width > 0) {
        // Qt's dash lengths are in units of the pen width, and a pattern needs pairs.
        QList<qreal> pattern;
        for (double d : dashes) pattern.append(std::max(d, 0.0) / width);
        if (pattern.size() % 2 == 1) pattern.append(pattern);
        // A zero-length dash would vanish with flat caps: keep a hair of it.
        for (auto& v : pattern) v = std::max(v, 1e-4);
        pen.setDashPattern(pattern);
        pen.setDashOffset(phase / width);
    }
    return pen;
}

} // namespace

void GraphicsContext::fill(const Rect& r)
{
    painter_.fillRect(QRectF(r.x(), r.y(), r.width(), r.height()), state_->fill);
}

void GraphicsContext::fill(const Path& p) { painter_.fillPath(p.qpath(), state_->fill); }

void GraphicsContext::stroke(const Rect& r)
{
    // Rectangles go through the path overload, so they get the same one-pixel floor and dash
    // handling.
    Path p = Path::rect(r);
    stroke(p);
}

void GraphicsContext::stroke(const Path& p)
{
    if (state_->lineWidth <= 0) return;
    // A line thinner than one device pixel is drawn one pixel wide, so it never vanishes.
    const QTransform device = painter_.deviceTransform();
    // The smaller of the two axis scales is used. At a device scale of 2, a 0.25 pt line would be
    // 0.5 px, so it is widened to 0.5 pt, which is 1 px.
    const double pixelsPerPoint = std::min(std::hypot(device.m11(), device.m12()), std::hypot(device.m21(), device.m22()));
    double width = state_->lineWidth;
    if (pixelsPerPoint > 0 && width * pixelsPerPoint < 1) width = 1 / pixelsPerPoint;
    painter_.strokePath(p.qpath(), makePen(state_->stroke, width, state_->cap, state_->join, state_->dashes,
                                           state_->dashPhase));
}

void GraphicsContext::strokeLine(const Point& a, const Point& b)
{
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    stroke(p);
}

void GraphicsContext::clear(const Rect& r)
{
    auto mode = painter_.compositionMode();
    // Clear mode zeroes the pixels whatever the brush is, within the current clip. The previous
    // mode is put back afterwards.
    painter_.setCompositionMode(QPainter::CompositionMode_Clear);
    painter_.fillRect(QRectF(r.x(), r.y(), r.width(), r.height()), Qt::transparent);
    painter_.setCompositionMode(mode);
}

void GraphicsContext::fillLinearGradient(const Rect& rect, const std::vector<Color>& colors,
                                         const std::vector<double>& locations, const Point& start, const Point& end)
{
    if (colors.empty()) return;
    QLinearGradient g(QPointF(start.x, start.y), QPointF(end.x, end.y));
    // PadSpread continues the first and last colours beyond start and end.
    g.setSpread(QGradient::PadSpread);
    // One colour gets stops at 0 and 1, so the fill is solid.
    if (colors.size() == 1) {
        g.setColorAt(0, colors[0].toQColor());
        g.setColorAt(1, colors[0].toQColor());
    } else {
        // Locations are used only when there is exactly one per colour. Otherwise stops are spread
        // evenly: three colours give 0, 0.5 and 1.
        bool useLocations = locations.size() == colors.size();
        double last = 0;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            // After the clamp below, locations {0.6, 0.3, 1} become 0.6, 0.6, 1, and a negative
            // first location becomes 0.
            double at = useLocations ? locations[i] : double(i) / double(colors.size() - 1);
            at = std::clamp(at, last, 1.0); // stops must not go backwards
            last = at;
            g.setColorAt(at, colors[i].toQColor());
        }
    }
    if (start.x == end.x && start.y == end.y) {
        // A degenerate axis: the last colour (what lies "beyond" the end) fills.
        painter_.fillRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), colors.back().toQColor());
        return;
    }
    painter_.fillRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), QBrush(g));
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha)
{
    double saved = painter_.opacity();
    // Opacity is changed only for alpha below 1, and the saved value is put back after drawing.
    if (alpha < 1) painter_.setOpacity(saved * alpha);
    painter_.drawImage(QRectF(r.x(), r.y(), r.width(), r.height()), image.qimage());
    if (alpha < 1) painter_.setOpacity(saved);
}

void GraphicsContext::drawImageTinted(const Image& image, const Rect& r, const Color& tint)
{
    // SourceIn keeps the drawn image's alpha and takes the tint's colour, so only the shape of the
    // template survives. The inner QPainter ends at the closing brace, before `tinted` is drawn.
    QImage tinted(image.qimage().size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, image.qimage());
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), tint.toQColor());
    }
    painter_.drawImage(QRectF(r.x(), r.y(), r.width(), r.height()), tinted);
}

void GraphicsContext::drawText(const std::string& text, const Rect& rect, const Font& font, const Color& color,
                               TextAlignment alignment)
{
    TextLayout::Options o;
    o.width = rect.width();
    o.numberOfLines = 0;
    o.alignment = alignment;
    o.font = font;
    o.color = color;
    TextLayout layout(AttributedString(text), o);
    // The painter's own save/restore limits the clip to this call without touching the State
    // stack. Text that lays out taller than `rect` is clipped off.
    painter_.save();
    painter_.setClipRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), Qt::IntersectClip);
    layout.draw(painter_, rect.origin);
    painter_.restore();
}

void GraphicsContext::drawText(const AttributedString& text, const Rect& rect, TextAlignment alignment, int numberOfLines)
{
    // No font or colour is set here, because the attributed string carries its own.
    TextLayout::Options o;
    o.width = rect.width();
    o.numberOfLines = numberOfLines;
    o.alignment = alignment;
    TextLayout layout(text, o);
    painter_.save();
    painter_.setClipRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), Qt::IntersectClip);
    layout.draw(painter_, rect.origin);
    painter_.restore();
}

std::shared_ptr<Image> drawImage(const Size& size, bool opaque, double scale,
                                 const std::function<void(GraphicsContext&)>& draw)
{
    // An empty or negative size returns nullptr, and a scale of 0 or less falls back to the main
    // screen's scale.
    if (size.width <= 0 || size.height <= 0) return nullptr;
    if (scale <= 0) scale = Screen::main().scale();
    // Pixel dimensions round up: 10.3 pt at scale 2 is 20.6, which gives 21 px. An opaque image
    // has no alpha channel and starts white.
    QImage img(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)),
               opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    img.fill(opaque ? Qt::white : Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling the painter lets the callback draw in points.
        p.scale(scale, scale);
        GraphicsContext ctx(p);
        if (draw) draw(ctx);
    }
    // The painter has ended at the brace above. Passing `scale` makes the image report its size in
    // points.
    return Image::fromQImage(img, scale);
}

} // namespace UI
