/*
 * Wraps a heap-allocated QPainterPath in a value type that uses UI points. Copies deep-copy the Qt
 * path, and moves swap the pointers so that a moved-from Path still holds a valid path; builders
 * and queries forward to Qt. Rounded rectangles are traced edge by edge, clockwise on screen, with
 * a quarter-circle arc only at the chosen corners. addArc turns radians on a y-down screen into
 * the degrees Qt's arcTo expects.
 */
#include "Platform/UI/Path.h"

#include "Platform/UI/Layer.h"

#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <numbers>

namespace UI {

Path::Path() : path_(std::make_unique<QPainterPath>()) {}
Path::Path(const Path& other) : path_(std::make_unique<QPainterPath>(*other.path_)) {}
Path& Path::operator=(const Path& other)
{
    if (this != &other) *path_ = *other.path_;
    return *this;
}
// Allocates an empty path before swapping, so the source is left with a valid empty path and never
// a null pointer.
Path::Path(Path&& other) noexcept : path_(std::make_unique<QPainterPath>()) { path_.swap(other.path_); }
Path& Path::operator=(Path&& other) noexcept
{
    // Swapping hands this object's old path to the source, which stays valid until the source is
    // destroyed.
    path_.swap(other.path_);
    return *this;
}
Path::~Path() = default;
Path::Path(const QPainterPath& path) : path_(std::make_unique<QPainterPath>(path)) {}

Path Path::rect(const Rect& r)
{
    Path p;
    p.path_->addRect(QRectF(r.x(), r.y(), r.width(), r.height()));
    return p;
}

Path Path::ellipse(const Rect& r)
{
    Path p;
    p.path_->addEllipse(QRectF(r.x(), r.y(), r.width(), r.height()));
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) { return roundedRect(r, radius, Corner::All); }

Path Path::roundedRect(const Rect& r, double radius, unsigned corners)
{
    // The radius is capped at half the shorter side, so opposite arcs never overlap. For example,
    // a 100x40 rectangle with radius 30 is drawn with radius 20.
    double maxRadius = std::min(std::abs(r.width()), std::abs(r.height())) / 2;
    radius = std::clamp(radius, 0.0, maxRadius);
    // A zero radius or an empty corner mask gives the plain rectangle.
    if (radius <= 0 || corners == 0) return rect(r);
    Path p;
    QPainterPath& q = *p.path_;
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY(), d = 2 * radius;
    auto rTL = corners & Corner::MinXMinY, rTR = corners & Corner::MaxXMinY;
    auto rBL = corners & Corner::MinXMaxY, rBR = corners & Corner::MaxXMaxY;
    // Starts on the top edge, just past the top-left arc when that corner is rounded, then runs
    // top, right, bottom and left edges; each rounded corner adds a line to the arc's start and a
    // -90 degree sweep.
    q.moveTo(rTL ? x0 + radius : x0, y0);
    if (rTR) {
        q.lineTo(x1 - radius, y0);
        // In Qt degrees, 90 is the top of the corner box and 0 its right side, so a -90 sweep
        // turns clockwise on screen into the right edge.
        q.arcTo(QRectF(x1 - d, y0, d, d), 90, -90);
    } else {
        q.lineTo(x1, y0);
    }
    if (rBR) {
        q.lineTo(x1, y1 - radius);
        q.arcTo(QRectF(x1 - d, y1 - d, d, d), 0, -90);
    } else {
        q.lineTo(x1, y1);
    }
    if (rBL) {
        q.lineTo(x0 + radius, y1);
        q.arcTo(QRectF(x0, y1 - d, d, d), 270, -90);
    } else {
        q.lineTo(x0, y1);
    }
    if (rTL) {
        q.lineTo(x0, y0 + radius);
        q.arcTo(QRectF(x0, y0, d, d), 180, -90);
    } else {
        q.lineTo(x0, y0);
    }
    q.closeSubpath();
    return p;
}

void Path::moveTo(const Point& p) { path_->moveTo(p.x, p.y); }
void Path::lineTo(const Point& p) { path_->lineTo(p.x, p.y); }
void Path::quadCurveTo(const Point& e, const Point& c) { path_->quadTo(c.x, c.y, e.x, e.y); }
void Path::curveTo(const Point& e, const Point& c1, const Point& c2) { path_->cubicTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y); }

void Path::addArc(const Point& c, double radius, double start, double end, bool clockwise)
{
    // Screen coordinates: y grows downward, so a positive angle turns clockwise on screen. Qt's
    // arcTo measures angles counter-clockwise in degrees with y up, hence the negations.
    constexpr double toDeg = 180.0 / std::numbers::pi;
    double sweep = end - start;
    // Forces the sweep sign to match the direction. For example, start 0 and end -pi/2 clockwise
    // becomes 3pi/2 (three quarters of a turn), and start 0 and end pi/2 counter-clockwise becomes
    // -3pi/2. An equal start and end stays at zero sweep.
    if (clockwise) {
        while (sweep < 0) sweep += 2 * std::numbers::pi;
    } else {
        while (sweep > 0) sweep -= 2 * std::numbers::pi;
    }
    QRectF box(c.x - radius, c.y - radius, 2 * radius, 2 * radius);
    Point startPoint{c.x + radius * std::cos(start), c.y + radius * std::sin(start)};
    // On an empty path the start point becomes the first element; otherwise arcTo joins the
    // current point to the arc's start with a line.
    if (path_->elementCount() == 0) {
        path_->moveTo(startPoint.x, startPoint.y);
    }
    // Both angles are negated because a positive angle on a y-down screen is clockwise, which is
    // Qt's negative direction.
    path_->arcTo(box, -start * toDeg, -sweep * toDeg);
}

void Path::append(const Path& other) { path_->addPath(*other.path_); }
void Path::close() { path_->closeSubpath(); }
bool Path::isEmpty() const { return path_->isEmpty(); }

Rect Path::boundingRect() const
{
    QRectF r = path_->boundingRect();
    return {r.x(), r.y(), r.width(), r.height()};
}

bool Path::contains(const Point& p) const { return path_->contains(QPointF(p.x, p.y)); }

Path Path::transformed(const AffineTransform& t) const
{
    QTransform q(t.a, t.b, t.c, t.d, t.tx, t.ty);
    // The affine fields map to QTransform's m11, m12, m21, m22, dx and dy in that order; the
    // result is a new Path, and this one is unchanged.
    return Path(q.map(*path_));
}

const QPainterPath& Path::qpath() const { return *path_; }

} // namespace UI
