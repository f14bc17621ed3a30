#pragma once
// An axial gradient filling the layer's bounds. Start and end points are in the unit space of
// the layer ((0,0) top left, (1,1) bottom right) and may lie outside 0...1; beyond them the end
// colours continue. Locations (0...1, one per colour) place the colours; without them the colours
// are spread evenly.
#include "Platform/UI/Layer.h"

namespace UI {

class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make() { return std::make_shared<GradientLayer>(); }

    enum class Type { Axial };
    Type type() const { return Type::Axial; }
    void setType(Type) {}

    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors);
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations);
    Point startPoint() const { return start_; }
    void setStartPoint(const Point& p);
    Point endPoint() const { return end_; }
    void setEndPoint(const Point& p);

    std::optional<AnimatableValue> modelValue(const std::string& keyPath) const override;
    void drawContents(GraphicsContext& context) const override;

private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
    Point start_{0.5, 0};
    Point end_{0.5, 1};
};

} // namespace UI
