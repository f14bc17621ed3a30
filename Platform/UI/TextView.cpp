/*
 * Implements the editable, scrolling text view on top of ScrollView: a TextInputModel holds the
 * text and selection, and a TextInputLayout wraps and draws it. Content setters only mark the
 * layout dirty through relayout(). ensureLayout() re-wraps lazily, when dirty or when the
 * available width changed, and then resets the content height, and every method that needs
 * geometry calls it first. User edits go through userEdit(), which asks the delegate, applies the
 * change, lays out, moves the caret, then notifies the delegate and posts
 * textDidChangeNotification. Focus changes switch editing_, the caret blink and the begin/end
 * notifications.
 */
#include "Platform/UI/TextView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/KeyboardManager.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>

namespace UI {

const std::string TextView::textDidChangeNotification = "TextViewTextDidChange";
const std::string TextView::textDidBeginEditingNotification = "TextViewTextDidBeginEditing";
const std::string TextView::textDidEndEditingNotification = "TextViewTextDidEndEditing";

// Default frame of 240 by 128 points.
TextView::TextView() : TextView(Rect(0, 0, 240, 128)) {}

TextView::TextView(const Rect& frame) : ScrollView(frame)
{
    setBackgroundColor(Color::systemBackground());
    alwaysBounceVertical = false;
}

TextView::~TextView() = default;

// ---- Content ----

void TextView::setText(const std::string& text)
{
    // Bypasses userEdit, so there is no delegate query and no notification.
    model_.setText(text);
    relayout();
}

void TextView::setFont(std::optional<Font> font)
{
    font_ = std::move(font);
    relayout();
}

void TextView::setTextColor(const Color& color)
{
    textColor_ = color;
    // Colour only affects drawing, so no re-wrap is needed.
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    relayout();
}

void TextView::setTextContainerInset(const EdgeInsets& inset)
{
    inset_ = inset;
    relayout();
}

void TextView::setLineFragmentPadding(double padding)
{
    padding_ = padding;
    relayout();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    delegate_ = delegate;
    // The same delegate also receives the scroll callbacks; if it is already gone, the scroll view
    // gets an empty pointer.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TextView::relayout()
{
    // Only marks the layout; the wrap itself happens in ensureLayout, at the next layout pass or
    // the first geometry query.
    layoutDirty_ = true;
    setNeedsLayout();
    setNeedsDisplay();
}

Point TextView::textOrigin() const { return {inset_.left + padding_, inset_.top}; }

// Example: a 240-wide view with no side insets and padding 5 gives 240 - 0 - 0 - 10 = 230. This
// can go negative in a narrow view.
double TextView::unclampedTextWidth() const { return bounds().width() - inset_.left - inset_.right - 2 * padding_; }

Rect TextView::textContainerRect() const
{
    Point origin = textOrigin();
    // The height comes from the content size, so it spans the whole laid-out text, not just the
    // visible part.
    return {origin.x, origin.y, std::max(0.0, unclampedTextWidth()),
            std::max(0.0, contentSize().height - inset_.top - inset_.bottom)};
}

void TextView::ensureLayout()
{
    // Clamped to at least 1, so a view narrower than its insets and padding still lays out instead
    // of passing zero or a negative width.
    double width = std::max(1.0, unclampedTextWidth());
    // A changed bounds width invalidates the layout even without relayout(). laidOutWidth_ starts
    // at -1, so the first call always lays out.
    if (!layoutDirty_ && width == laidOutWidth_) return;
    layout_.layOut(model_.text(), effectiveFont(), width, alignment_);
    laidOutWidth_ = width;
    layoutDirty_ = false;
    // Content width follows the view, so there is no horizontal scrolling. Height is the text
    // height rounded up plus the insets: 41.3 gives 42 + 8 + 8 = 58 with the defaults.
    setContentSize({bounds().width(), std::ceil(layout_.size().height) + inset_.top + inset_.bottom});
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    ensureLayout();
}

// ---- Drawing ----

void TextView::draw(const Rect&, GraphicsContext& ctx)
{
    ensureLayout();
    Point origin = textOrigin();
    // The caret is drawn only when isCaretVisible holds: editing, blink on, and an empty
    // selection.
    layout_.drawEditing(ctx, origin, textColor_, model_, editing_, isCaretVisible());
}

Rect TextView::caretRect()
{
    ensureLayout();
    Point origin = textOrigin();
    // Layout caret rects are relative to the text origin; this shifts them into content
    // coordinates.
    return layout_.caretRect(model_.caret()).offsetBy(origin.x, origin.y);
}

std::size_t TextView::positionAt(const Point& p)
{
    ensureLayout();
    // Inverse of textOrigin: converts content coordinates into layout coordinates.
    return layout_.positionAt({p.x - inset_.left - padding_, p.y - inset_.top});
}

// ---- Editing ----

bool TextView::canBecomeFirstResponder() const
{
    if (!editable_) return false;
    auto d = delegate_.lock();
    // A view that is already editing always passes, so the delegate is not asked again. With no
    // delegate, any editable view can take focus.
    return !d || editing_ || d->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder()
{
    editing_ = true;
    // Keeps the view alive while the delegate and observers run; the pointer is empty if the view
    // is not owned by a shared_ptr.
    auto keep = weak_from_this().lock();
    restartBlink();
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    Foundation::NotificationCenter::defaultCenter().post(textDidBeginEditingNotification, {}, {}, this);
    KeyboardManager::shared().editingDidBegin(*this);
}

void TextView::didResignFirstResponder()
{
    // A second resign without editing does nothing, so the end notification is posted once.
    if (!editing_) return;
    editing_ = false;
    auto keep = weak_from_this().lock();
    blink_.stop();
    // Collapses any selection to the caret.
    model_.moveTo(model_.caret(), false);
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    Foundation::NotificationCenter::defaultCenter().post(textDidEndEditingNotification, {}, {}, this);
}

void TextView::setSelectedRange(TextRange range)
{
    model_.setSelection(range);
    caretMoved();
}

void TextView::caretMoved()
{
    restartBlink();
    Rect c = caretRect();
    // Grows the caret rect by 2 points above and below before scrolling it into view without
    // animation.
    scrollRectToVisible(c.insetBy(0, -2), false);
    KeyboardManager::shared().caretDidMove(*this, c);
    if (auto d = delegate_.lock()) d->textViewDidChangeSelection(*this);
}

bool TextView::userEdit(const std::function<bool()>& edit, TextRange range, const std::string& replacement)
{
    if (auto d = delegate_.lock()) {
        // A veto leaves text and selection untouched.
        if (!d->textViewShouldChangeText(*this, range, replacement)) return false;
    }
    // When the edit reports no change, nothing is laid out or notified.
    if (!edit()) return false;
    auto keep = weak_from_this().lock();
    relayout();
    // The content size is updated before caretMoved scrolls to the caret.
    ensureLayout();
    caretMoved();
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
    Foundation::NotificationCenter::defaultCenter().post(textDidChangeNotification, {}, {}, this);
    return true;
}

void TextView::replaceSelectionAsUser(const std::string& text)
{
    // Taken before the edit, because the delegate is asked about the range being replaced.
    TextRange range = model_.selection();
    userEdit([&] { return model_.replaceSelection(text); }, range, text);
}

void TextView::insertText(const std::string& text)
{
    if (!editing_) return;
    // A lone carriage return is stored as a newline.
    replaceSelectionAsUser(text == "\r" ? "\n" : text);
}

void TextView::deleteBackward()
{
    if (!editing_) return;
    TextRange range = model_.backwardDeletionRange();
    // With nothing to delete, there is no delegate query and no notification.
    if (range.length == 0) return;
    userEdit([&] { return model_.deleteBackward(); }, range, "");
}

bool TextView::pressKey(const KeyPress& key)
{
    // When not editing, keys go to scrolling.
    if (!editing_) return ScrollView::pressKey(key);
    switch (key.key) {
    case KeyPress::Key::Return: replaceSelectionAsUser("\n"); return true;
    case KeyPress::Key::Up:
    case KeyPress::Key::Down: {
        ensureLayout();
        std::size_t head = model_.selectionHead();
        // Moves from the selection head; with Shift the selection is extended instead of
        // collapsed.
        std::size_t to = key.key == KeyPress::Key::Up ? layout_.positionAbove(head) : layout_.positionBelow(head);
        model_.moveTo(to, key.shift);
        caretMoved();
        return true;
    }
    case KeyPress::Key::Escape:
    // Escape and Tab are never consumed by editing.
    case KeyPress::Key::Tab: return ScrollView::pressKey(key);
    default: break;
    }
    // Keys that change the text go through userEdit so the delegate can veto them; the key counts
    // as handled even when vetoed.
    if (auto change = model_.changeForKey(key)) {
        bool handled = false;
        userEdit([&] { return model_.handleKey(key, handled); }, change->range, change->replacement);
        return true;
    }
    bool handled = false;
    // Remaining keys may only move the caret or selection; unhandled ones fall through to the
    // scroll view.
    model_.handleKey(key, handled);
    if (!handled) return ScrollView::pressKey(key);
    caretMoved();
    return true;
}

void TextView::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event&)
{
    selectingWithTouch_ = false;
    // A touch while the view is still decelerating does not place the caret.
    if (touches.empty() || isDecelerating()) return;
    // Focus can be refused when the view is not editable or the delegate declines.
    if (!editing_ && !becomeFirstResponder()) return;
    const Touch& t = *touches.front();
    // The tap count selects caret or word placement; the result decides whether a following drag
    // extends the selection.
    selectingWithTouch_ = model_.selectForTap(positionAt(t.locationIn(this)), t.tapCount());
    caretMoved();
}

void TextView::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event&)
{
    // Until the drag turns into scrolling (which cancels the touch), it selects.
    if (!selectingWithTouch_ || touches.empty() || !editing_) return;
    // Extends the selection to the finger, with no scrolling and no delegate callback.
    model_.moveTo(positionAt(touches.front()->locationIn(this)), true);
    restartBlink();
}

// Cleared so the next touch starts without drag-selection.
void TextView::touchesEnded(const std::vector<std::shared_ptr<Touch>>&, const Event&) { selectingWithTouch_ = false; }

} // namespace UI
