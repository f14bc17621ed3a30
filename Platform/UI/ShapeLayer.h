#pragma once
// A layer that draws a path: filled (non-zero winding) and stroked, with a dash pattern, caps,
// joins and a stroked portion (strokeStart ... strokeEnd). A dash pattern that sums to 0 strokes
// a solid line.
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/Layer.h"

namespace UI {

class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make() { return std::make_shared<ShapeLayer>(); }

    const std::optional<Path>& path() const { return path_; }
    void setPath(std::optional<Path> path);
    // Default: opaque black fill, no stroke.
    const std::optional<Color>& fillColor() const { return fill_; }
    void setFillColor(std::optional<Color> color);
    const std::optional<Color>& strokeColor() const { return stroke_; }
    void setStrokeColor(std::optional<Color> color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    const std::vector<double>& lineDashPattern() const { return dashes_; }
    void setLineDashPattern(std::vector<double> pattern);
    double lineDashPhase() const { return dashPhase_; }
    void setLineDashPhase(double phase);
    LineCap lineCap() const { return cap_; }
    void setLineCap(LineCap cap);
    LineJoin lineJoin() const { return join_; }
    void setLineJoin(LineJoin join);
    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double v);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double v);

    std::optional<AnimatableValue> modelValue(const std::string& keyPath) const override;
    void drawContents(GraphicsContext& context) const override;

private:
    std::optional<Path> path_;
    std::optional<Color> fill_ = Color::blackColor();
    std::optional<Color> stroke_;
    double lineWidth_ = 1;
    std::vector<double> dashes_;
    double dashPhase_ = 0;
    LineCap cap_ = LineCap::Butt;
    LineJoin join_ = LineJoin::Miter;
    double strokeStart_ = 0;
    double strokeEnd_ = 1;
};

} // namespace UI
