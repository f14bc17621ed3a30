/*
 * Keeps the three track colours and redraws the minimum-track image at construction and after each
 * setter, through gradientTrackImage at the current bounds size. The free function renders a
 * horizontal gradient layer into an image of that size.
 */
#include "Toolkit/GradientSlider.h"

#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/GraphicsContext.h"

GradientSlider::GradientSlider() { updateTrackImage(); }

GradientSlider::GradientSlider(const UI::Rect& frame) : UI::Slider(frame) { updateTrackImage(); }

void GradientSlider::setStartColor(const UI::Color& color)
{
    startColor_ = color;
    updateTrackImage();
}

void GradientSlider::setMiddleColor(const UI::Color& color)
{
    middleColor_ = color;
    updateTrackImage();
}

void GradientSlider::setEndColor(const UI::Color& color)
{
    endColor_ = color;
    updateTrackImage();
}

void GradientSlider::updateTrackImage()
{
    // The image uses the bounds size at the moment of the call; a later resize leaves the old
    // image until a colour is set again.
    auto image = gradientTrackImage({startColor_, middleColor_, endColor_}, bounds().size);
    setMinimumTrackImage(std::move(image), UI::ControlState::Normal);
}

std::shared_ptr<UI::Image> gradientTrackImage(const std::vector<UI::Color>& colors, const UI::Size& size)
{
    auto layer = UI::GradientLayer::make();
    layer->setFrame({0, 0, size.width, size.height});
    std::vector<UI::Color> resolved;
    resolved.reserve(colors.size());
    // Colours are resolved first, so the image holds their values at drawing time and does not
    // change with them afterwards.
    for (const auto& c : colors) resolved.push_back(c.resolved());
    layer->setColors(std::move(resolved));
    // Start (0, 0.5) and end (1, 0.5) form a horizontal line through the middle; with three
    // colours the stops fall at 0, 0.5 and 1 of the width.
    layer->setStartPoint({0, 0.5});
    layer->setEndPoint({1, 0.5});
    // drawImage gives no image when there is nothing to draw into (an empty size).
    return UI::drawImage(size, false, 0, [&](UI::GraphicsContext& context) { layer->renderInContext(context); });
}
