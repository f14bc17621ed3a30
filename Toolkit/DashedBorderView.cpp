/*
 * Draws a gradient-coloured dashed border by masking a gradient layer with a stroked shape layer.
 * Both layers are rebuilt on every layout pass from the stored settings, and only the
 * corner-radius setter acts on the view's own layer at once.
 */
#include "Toolkit/DashedBorderView.h"

#include "Platform/UI/Path.h"

DashedBorderView::DashedBorderView() = default;

DashedBorderView::DashedBorderView(const UI::Rect& frame) : UI::View(frame) {}

void DashedBorderView::setDashedCornerRadius(double radius)
{
    dashedCornerRadius_ = radius;
    layer().setCornerRadius(radius);
    layer().setMasksToBounds(radius > 0);
}

void DashedBorderView::layoutSubviews()
{
    UI::View::layoutSubviews();
    // Removing the previous pass's layers first keeps a single border when layout runs repeatedly.
    if (dashBorder_) dashBorder_->removeFromSuperlayer();
    if (gradientLayer_) gradientLayer_->removeFromSuperlayer();

    const UI::Rect area = bounds();
    auto border = UI::ShapeLayer::make();
    border->setLineWidth(dashWidth_);
    // A pattern without length (the initial [0, 0]) strokes a solid line.
    border->setLineDashPattern({dashLength_, betweenDashesSpace_});
    border->setFrame(area);
    // With no fill, the interior stays out of the mask, so the gradient shows only along the
    // stroke; the black stroke supplies only opacity.
    border->setFillColor(std::nullopt);
    border->setStrokeColor(UI::Color::blackColor());
    border->setPath(dashedCornerRadius_ > 0 ? UI::Path::roundedRect(area, dashedCornerRadius_) : UI::Path::rect(area));

    auto gradient = UI::GradientLayer::make();
    gradient->setFrame(area);
    gradient->setColors({startColor_.resolved(), endColor_.resolved()});
    gradient->setStartPoint({0, 0});
    gradient->setEndPoint({1, 1});
    gradient->setMask(border);
    layer().addSublayer(gradient);

    dashBorder_ = std::move(border);
    gradientLayer_ = std::move(gradient);
}
