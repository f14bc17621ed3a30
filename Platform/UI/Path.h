#pragma once
// A vector path (lines, curves, arcs, rectangles, rounded rectangles, ellipses) in points.
#include "Platform/UI/Geometry.h"

#include <memory>

class QPainterPath;

namespace UI {

class Path {
public:
    Path();
    Path(const Path& other);
    Path& operator=(const Path& other);
    Path(Path&&) noexcept;
    Path& operator=(Path&&) noexcept;
    ~Path();

    static Path rect(const Rect& rect);
    static Path ellipse(const Rect& rect);
    static Path roundedRect(const Rect& rect, double cornerRadius);
    // Rounds only the corners in `corners` (UI::Corner bits).
    static Path roundedRect(const Rect& rect, double cornerRadius, unsigned corners);

    void moveTo(const Point& p);
    void lineTo(const Point& p);
    void quadCurveTo(const Point& end, const Point& control);
    void curveTo(const Point& end, const Point& control1, const Point& control2);
    // Arc around `center` from `startAngle` to `endAngle` (radians, 0 = +x, clockwise on screen
    // when `clockwise`); joins the current point with a line.
    void addArc(const Point& center, double radius, double startAngle, double endAngle, bool clockwise);
    void append(const Path& other);
    void close();

    bool isEmpty() const;
    Rect boundingRect() const;
    bool contains(const Point& p) const;
    Path transformed(const AffineTransform& t) const;

    const QPainterPath& qpath() const;
    explicit Path(const QPainterPath& path);

private:
    std::unique_ptr<QPainterPath> path_;
};

} // namespace UI
