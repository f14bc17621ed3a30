#pragma once
// A view whose border is a dashed line coloured by a diagonal two-colour gradient (start colour
// at the top left, end colour at the bottom right). Interface files place it and set its
// settings; both layers are rebuilt on every layout pass, so the border follows the bounds.
#include "Platform/UI/Color.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/ShapeLayer.h"
#include "Platform/UI/View.h"

#include <memory>

class DashedBorderView : public UI::View {
public:
    DashedBorderView();
    explicit DashedBorderView(const UI::Rect& frame);

    // Rounds the layer's corners at once and clips the content to them when above 0.
    double dashedCornerRadius() const { return dashedCornerRadius_; }
    void setDashedCornerRadius(double radius);
    // Stored only; they show after the next layout pass.
    double dashWidth() const { return dashWidth_; }
    void setDashWidth(double width) { dashWidth_ = width; }
    double dashLength() const { return dashLength_; }
    void setDashLength(double length) { dashLength_ = length; }
    double betweenDashesSpace() const { return betweenDashesSpace_; }
    void setBetweenDashesSpace(double space) { betweenDashesSpace_ = space; }
    const UI::Color& startColor() const { return startColor_; }
    void setStartColor(const UI::Color& color) { startColor_ = color; }
    const UI::Color& endColor() const { return endColor_; }
    void setEndColor(const UI::Color& color) { endColor_ = color; }

    // The layers built by the last layout pass (none before the first).
    const std::shared_ptr<UI::ShapeLayer>& dashBorder() const { return dashBorder_; }
    const std::shared_ptr<UI::GradientLayer>& gradientLayer() const { return gradientLayer_; }

    void layoutSubviews() override;

private:
    double dashedCornerRadius_ = 0;
    double dashWidth_ = 0;
    double dashLength_ = 0;
    double betweenDashesSpace_ = 0;
    UI::Color startColor_ = UI::Color::clearColor();
    UI::Color endColor_ = UI::Color::clearColor();
    std::shared_ptr<UI::ShapeLayer> dashBorder_;
    std::shared_ptr<UI::GradientLayer> gradientLayer_;
};
