#pragma once
// A drawing surface for custom drawing (View::draw, Layer::drawContents) and for drawing into
// images. Coordinates are points; the context carries fill and stroke state like a pen.
#include "Platform/UI/Color.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Path.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace UI {

class Image;
class Font;
class AttributedString;

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

class GraphicsContext {
public:
    explicit GraphicsContext(QPainter& painter);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    void clipTo(const Rect& rect);
    void clipTo(const Path& path);
    // Multiplies everything drawn from now on by `alpha` (until restore()).
    void setAlpha(double alpha);

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    // Dash lengths in points (line, gap, ...). A pattern that sums to 0 (or empty) draws solid.
    void setLineDash(double phase, const std::vector<double>& lengths);

    void fill(const Rect& rect);
    void fill(const Path& path);
    void stroke(const Rect& rect);
    void stroke(const Path& path);
    void strokeLine(const Point& from, const Point& to);
    void clear(const Rect& rect);
    // Linear gradient through `colors` at `locations` (0...1; empty: evenly spread) from `start` to
    // `end` (points), padded with the end colours beyond them, filling `rect`.
    void fillLinearGradient(const Rect& rect, const std::vector<Color>& colors, const std::vector<double>& locations,
                            const Point& start, const Point& end);

    void drawImage(const Image& image, const Rect& rect, double alpha = 1.0);
    // Draws a template image tinted with `tint`.
    void drawImageTinted(const Image& image, const Rect& rect, const Color& tint);
    // Draws `text` wrapped into `rect`.
    void drawText(const std::string& text, const Rect& rect, const Font& font, const Color& color,
                  TextAlignment alignment = TextAlignment::Left);
    void drawText(const AttributedString& text, const Rect& rect, TextAlignment alignment = TextAlignment::Left,
                  int numberOfLines = 0);

    QPainter& painter() { return painter_; }

private:
    struct State;
    QPainter& painter_;
    std::unique_ptr<State> state_;
};

// Draws into a new image: `size` in points at `scale` (0: the main screen's scale). Returns no
// image for an empty size.
std::shared_ptr<Image> drawImage(const Size& size, bool opaque, double scale,
                                 const std::function<void(GraphicsContext&)>& draw);

} // namespace UI
