/*
 * Builds the section card's look. Both constructors run setUp, which sets the layer's corner
 * radius, the card colour, clipping to bounds and a 1-point hairline border.
 */
#include "AppShell/Options/OptionSectionDecorationView.h"

#include "Platform/UI/Layer.h"
#include "Toolkit/Theme.h"

OptionSectionDecorationView::OptionSectionDecorationView() : UI::CollectionReusableView()
{
    setUp();
}

OptionSectionDecorationView::OptionSectionDecorationView(const UI::Rect& frame) : UI::CollectionReusableView(frame)
{
    setUp();
}

UI::Color OptionSectionDecorationView::cardColor()
{
    return UI::Color::rgb(12 / 255.0, 12 / 255.0, 15 / 255.0, 1);
}

void OptionSectionDecorationView::setUp()
{
    layer().setCornerRadius(kCornerRadius);
    layer().setBackgroundColor(cardColor());
    setClipsToBounds(true);
    layer().setBorderWidth(1);
    layer().setBorderColor(Theme::hairline());
}
