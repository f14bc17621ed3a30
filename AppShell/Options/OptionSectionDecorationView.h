#pragma once
// The rounded card behind each section of the options grid: corner radius 20, background
// RGB 12/12/15, clipping its content, with a hairline outline so the card reads on the screen's
// background of the same colour.
#include "Platform/UI/CollectionViewCell.h"

class OptionSectionDecorationView : public UI::CollectionReusableView {
public:
    // The element kind it is registered and used under.
    static constexpr const char* kind = "OptionSectionDecorationView";
    static constexpr double kCornerRadius = 20;

    OptionSectionDecorationView();
    explicit OptionSectionDecorationView(const UI::Rect& frame);

    // The card's colour: red 12/255, green 12/255, blue 15/255, opaque.
    static UI::Color cardColor();

private:
    void setUp();
};
