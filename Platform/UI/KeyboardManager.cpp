/*
 * A single shared instance turns editing and caret events into calls to reveal. reveal scrolls
 * each enabled scroll view among the view's ancestors so that the rectangle, padded by the margin,
 * is visible.
 */
#include "Platform/UI/KeyboardManager.h"

#include "Platform/UI/Geometry.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"

namespace UI {

KeyboardManager& KeyboardManager::shared()
{
    static KeyboardManager instance;
    return instance;
}

void KeyboardManager::editingDidBegin(View& view)
{
    if (!enabled_) return;
    reveal(view, view.bounds());
}

void KeyboardManager::caretDidMove(View& view, const Rect& caretRect)
{
    if (!enabled_) return;
    // The whole view is used only when the caret rect has both width and height at most zero; a
    // thin caret with a height is revealed as it is.
    reveal(view, caretRect.isEmpty() && caretRect.width() <= 0 && caretRect.height() <= 0 ? view.bounds() : caretRect);
}

void KeyboardManager::reveal(View& view, const Rect& rect)
{
    double margin = keyboardDistanceFromTextField;
    // Innermost scroll view first: each one shows the rectangle as it lies in its content.
    for (View* v = view.superview(); v; v = v->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(v);
        if (!scroll || !scroll->isScrollEnabled()) continue;
        // A negative inset grows the rect: a margin of 10 adds 10 above and below and nothing at
        // the sides.
        Rect inScroll = view.convertRectTo(rect, scroll).insetBy(0, -margin);
        scroll->scrollRectToVisible(inScroll, true);
    }
}

} // namespace UI
