/*
 * Registers for its own text-change notifications at construction and removes them in the
 * destructor. Each text change, and each placeholder or colour setter, marks the view for redraw.
 * draw paints the placeholder over the base drawing whenever the text is empty.
 */
#include "Toolkit/PlaceholderTextView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/GraphicsContext.h"

namespace {
constexpr double kPlaceholderIndent = 5;
constexpr double kFallbackFontSize = 12;
} // namespace

PlaceholderTextView::PlaceholderTextView() { observeTextChanges(); }

PlaceholderTextView::PlaceholderTextView(const UI::Rect& frame) : UI::TextView(frame) { observeTextChanges(); }

PlaceholderTextView::~PlaceholderTextView()
{
    // Removed before the view is gone, because the registered block captures this and would
    // otherwise call into a destroyed view.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this, UI::TextView::textDidChangeNotification);
}

void PlaceholderTextView::observeTextChanges()
{
    // Registered under this view as owner, for its own notifications only; removed at its end.
    Foundation::NotificationCenter::defaultCenter().addObserverFor(
        this, UI::TextView::textDidChangeNotification, this,
        [this](const Foundation::Notification&) { textDidChange(); });
}

void PlaceholderTextView::setPlaceholder(const std::string& placeholder)
{
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void PlaceholderTextView::setPlaceholderColor(const UI::Color& color)
{
    placeholderColor_ = color;
    setNeedsDisplay();
}

void PlaceholderTextView::textDidChange() { setNeedsDisplay(); }

void PlaceholderTextView::draw(const UI::Rect& rect, UI::GraphicsContext& context)
{
    UI::TextView::draw(rect, context);
    // The base drawing always runs first; with any text present nothing else is drawn.
    if (!text().empty()) return;
    // The area is built at origin 0, 0 from the passed rect's size. Example: a 300 by 100 rect
    // with an inset of 8 all round gives (8, 8, 284, 84); the indent moves it to (13, 8) with the
    // width unchanged.
    const UI::Rect area =
        UI::Rect(0, 0, rect.width(), rect.height()).insetBy(textContainerInset()).offsetBy(kPlaceholderIndent, 0);
    const UI::TextAttributes attributes = UI::TextAttributes()
                                              .withForegroundColor(placeholderColor_)
                                              .withFont(font().value_or(UI::Font::systemFont(kFallbackFontSize)));
    context.drawText(UI::AttributedString(placeholder_, attributes), area);
}
