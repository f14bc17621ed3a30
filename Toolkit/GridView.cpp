/*
 * Strokes only the inner grid lines, never the outer edges. For 3 columns the lines sit at width/3
 * × 1 and × 2, so a width of 300 gives lines at x = 100 and x = 200.
 */
#include "Toolkit/GridView.h"

#include "Platform/UI/Color.h"
#include "Platform/UI/GraphicsContext.h"

void GridView::draw(const UI::Rect& /*dirtyRect*/, UI::GraphicsContext& context)
{
    context.setLineWidth(gridWidth_);
    context.setStrokeColor(UI::Color::white(1, 0.3));
    const UI::Rect f = frame();
    for (int i = 1; i < columns_; ++i) {
        double x = f.width() / columns_ * i;
        context.strokeLine({x, 0}, {x, f.height()});
    }
    for (int i = 1; i < rows_; ++i) {
        double y = f.height() / rows_ * i;
        context.strokeLine({0, y}, {f.width(), y});
    }
}
