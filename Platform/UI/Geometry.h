/*
 * Value types for plane geometry in points. Rect keeps its origin and size as given, so a width or
 * height may be negative; the min/max accessors normalise this, and containment, intersection and
 * union work on those normalised edges. AffineTransform holds a 2×3 matrix that maps points as
 * (a*x + c*y + tx, b*x + d*y + ty). Transforms compose with concatenating, and a rectangle maps to
 * the bounding box of its four transformed corners.
 */
#pragma once
// Plane geometry in points: points, sizes, rectangles, edge insets and affine transforms.
#include <algorithm>
#include <cmath>

namespace UI {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    Point operator*(double s) const { return {x * s, y * s}; }
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    friend bool operator==(const Rect&, const Rect&) = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // A negative size is normalised here: Rect(10, 0, -4, 1) gives minX 6 and maxX 10.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    // Uses the raw size, which gives the same centre either way: origin 10 with width −4 gives 8.
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    // Checks the raw size, so a rectangle with a negative width is empty even though its min/max
    // edges span a range.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open on the max edges: Rect(0, 0, 10, 10) contains (0, 0) but not (10, 5).
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const
    {
        // Empty rectangles never intersect, and rectangles that only share an edge do not either,
        // because the comparisons are strict.
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
    Rect intersection(const Rect& o) const
    {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // No overlap, including edges that only touch, yields the default zero rectangle at the
        // origin.
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // Smallest rectangle holding both; an empty rectangle adds nothing.
    Rect united(const Rect& o) const
    {
        // When both rectangles are empty, `o` is returned.
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
        double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect insetBy(double dx, double dy) const
    {
        // A positive inset shrinks each side: (0, 0, 10, 10) inset by 2, 2 gives (2, 2, 6, 6). A
        // negative inset grows the rectangle, and an inset larger than half the size leaves a
        // negative size that isEmpty reports.
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect insetBy(const EdgeInsets& i) const
    {
        return {origin.x + i.left, origin.y + i.top, size.width - i.left - i.right, size.height - i.top - i.bottom};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    // The defaults form the identity, so a default-constructed transform leaves every point
    // unchanged.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static AffineTransform rotation(double radians)
    {
        double cs = std::cos(radians), sn = std::sin(radians);
        // rotation(π/2) maps (1, 0) to (0, 1), up to rounding.
        return {cs, sn, -sn, cs, 0, 0};
    }

    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

    // This transform, then `t` (point -> this -> t).
    AffineTransform concatenating(const AffineTransform& t) const
    {
        // Applies this transform first and `t` second: translation(5, 0).concatenating(scale(2,
        // 2)) maps (1, 0) to (6, 0) and then to (12, 0).
        return {a * t.a + b * t.c,          a * t.b + b * t.d,          c * t.a + d * t.c,
                c * t.b + d * t.d,          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    // These helpers apply the new step before this transform: translation(5, 0).scaledBy(2, 2)
    // maps (1, 0) to (2, 0) and then to (7, 0).
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }
    AffineTransform rotatedBy(double radians) const { return rotation(radians).concatenating(*this); }
    AffineTransform translatedBy(double dx, double dy) const { return translation(dx, dy).concatenating(*this); }
    AffineTransform inverted() const
    {
        double det = a * d - b * c;
        // A singular matrix (determinant 0) has no inverse, so the transform comes back unchanged.
        if (det == 0) return *this;
        // scale(2, 4) inverts to scale(0.5, 0.25), and translation(3, -1) inverts to
        // translation(-3, 1).
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const
    {
        // All four corners are transformed because a rotation or shear can move any of them to an
        // extreme.
        Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                      apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const auto& q : p) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

} // namespace UI
