#pragma once
// A view that draws a 3 by 3 grid of 3-point translucent white lines over its area. Interface
// files place it (made with the decoding initialiser only; there is no frame initialiser).
#include "Platform/UI/View.h"

class GridView : public UI::View {
public:
    GridView() = default;

    double gridWidth() const { return gridWidth_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    void draw(const UI::Rect& dirtyRect, UI::GraphicsContext& context) override;

private:
    const double gridWidth_ = 3;
    const int columns_ = 3;
    const int rows_ = 3;
};
