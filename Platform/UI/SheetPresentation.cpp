/*
 * Sizes and decorates the sheets that BottomCardPresentationController presents. On a phone, page
 * and form sheets shrink to a card pinned to the bottom of the base frame, as tall as the
 * presented controller's preferred height plus the container's bottom safe-area inset. Tablets and
 * every other style keep the base frame. When the transition begins, the presented view gets
 * rounded corners, and popovers also get a hairline border.
 */
#include "Platform/UI/SheetPresentation.h"

#include "Platform/UI/Layer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/View.h"

#include <algorithm>

namespace UI {

Rect BottomCardPresentationController::frameOfPresentedViewInContainerView() const
{
    Rect sheet = PresentationController::frameOfPresentedViewInContainerView();
    if (Screen::main().profile().idiom == DeviceIdiom::Pad) return sheet;
    if (presentationStyle() != ModalPresentationStyle::PageSheet && presentationStyle() != ModalPresentationStyle::FormSheet)
        return sheet;
    auto vc = presentedViewController();
    double wanted = vc ? vc->preferredContentSize().height : 0;
    // A preferred height of zero or less, or no presented controller, keeps the full sheet.
    if (wanted <= 0) return sheet;
    View* container = containerView();
    double bottomInset = container ? container->safeAreaInsets().bottom : 0;
    // Example: a sheet 800 tall, a preferred height of 300 and an inset of 34 give h = 334, with
    // its top at maxY − 334. The min never lets the card grow past the sheet.
    double h = std::min(sheet.height(), wanted + bottomInset);
    return {sheet.x(), sheet.maxY() - h, sheet.width(), h};
}

void BottomCardPresentationController::presentationTransitionWillBegin()
{
    PresentationController::presentationTransitionWillBegin();
    auto v = presentedView();
    if (!v) return;
    v->layer().setCornerRadius(SheetTheme::kCardRadius);
    // A popover over the dark screen needs an edge to stand out from it.
    if (presentationStyle() == ModalPresentationStyle::Popover) {
        v->layer().setBorderWidth(1);
        v->layer().setBorderColor(SheetTheme::hairline());
    }
}

} // namespace UI
