/*
 * Implements a one-line editable field on a text model (text, caret, selection) and a text layout
 * that measures and draws it. Setters that change the measured text only mark the layout dirty;
 * ensureLayout measures again when drawing, caret geometry or hit-testing needs it. Editing
 * follows first-responder changes: becoming first responder starts the caret blink and notifies
 * the delegate, target actions and keyboard manager, and resigning undoes this. Each user change
 * to the text passes through userEdit, which asks the delegate before the model changes. scrollX_
 * shifts text that is wider than its area so the caret stays visible.
 */
#include "Platform/UI/TextField.h"

#include "Platform/UI/KeyboardManager.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/Window.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
// Inset on both sides of the text when a border is drawn; with a left view shown only the right
// inset applies.
constexpr double kBorderInset = 7;
constexpr double kLeftViewGap = 0;
} // namespace

TextField::TextField() : TextField(Rect(0, 0, 200, 34)) {}

TextField::TextField(const Rect& frame) : Control(frame) {}

TextField::~TextField() = default;

Color TextField::defaultPlaceholderColor() { return Color::dynamic(Color::white(0.7), Color::white(0.45)); }

// ---- Content ----

void TextField::setText(const std::string& text)
{
    // scrollX_ is reset so the new text shows from its start; no EditingChanged is sent because
    // userEdit is not used.
    model_.setText(text);
    scrollX_ = 0;
    relayout();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder)
{
    placeholder_ = std::move(placeholder);
    // A plain placeholder replaces any attributed one and gets the default colour; its font is
    // left unset, so draw fills in the field's font.
    attributedPlaceholder_.reset();
    if (placeholder_) {
        TextAttributes a;
        a.foregroundColor = defaultPlaceholderColor();
        attributedPlaceholder_ = AttributedString(*placeholder_, a);
    }
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> placeholder)
{
    attributedPlaceholder_ = std::move(placeholder);
    // Keeps placeholder() in step with the attributed string, or clears it.
    placeholder_ = attributedPlaceholder_ ? std::optional<std::string>(attributedPlaceholder_->string()) : std::nullopt;
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    font_ = font;
    relayout();
    // The font sets the intrinsic height, so that is invalidated too.
    invalidateIntrinsicContentSize();
}

void TextField::setTextColor(const Color& color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    borderStyle_ = style;
    switch (style) {
    case TextBorderStyle::None:
        layer().setBorderWidth(0);
        layer().setCornerRadius(0);
        break;
    case TextBorderStyle::Line:
        layer().setBorderWidth(1);
        layer().setBorderColor(Color::blackColor());
        layer().setCornerRadius(0);
        break;
    case TextBorderStyle::RoundedRect:
        layer().setBorderWidth(0.5);
        layer().setBorderColor(Color::white(0.8));
        layer().setCornerRadius(5);
        // The rounded style gives a background only when none is set.
        if (!backgroundColor()) setBackgroundColor(Color::systemBackground());
        break;
    }
    // The style changes the intrinsic height: line height plus 14 for RoundedRect, plus 4
    // otherwise.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::relayout()
{
    // Only flags the layout; measuring waits for the next ensureLayout.
    layoutDirty_ = true;
    setNeedsDisplay();
}

// ---- Left view ----

void TextField::setLeftView(std::shared_ptr<View> view)
{
    // The old left view leaves the field before the new one is added.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    updateLeftView();
}

void TextField::setLeftViewMode(TextFieldViewMode mode)
{
    leftViewMode_ = mode;
    updateLeftView();
}

bool TextField::isLeftViewShown() const
{
    if (!leftView_) return false;
    switch (leftViewMode_) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    }
    return false;
}

void TextField::updateLeftView()
{
    // With no left view there is nothing to place, but the text area may have grown, so the field
    // redraws.
    if (!leftView_) {
        setNeedsDisplay();
        return;
    }
    leftView_->setHidden(!isLeftViewShown());
    leftView_->setFrame(leftViewRect(bounds()));
    setNeedsDisplay();
}

// ---- Geometry ----

Rect TextField::leftViewRect(const Rect& b) const
{
    if (!leftView_) return {};
    Size s = leftView_->frame().size;
    // The left view keeps its own size, pinned to the left edge and centred vertically.
    return {b.x(), b.y() + (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::textRect(const Rect& b) const
{
    Rect r = b;
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : kBorderInset;
    // Example: bounds 200 wide with a border give x = 7 and width 186; a shown 20-wide left view
    // gives x = 20 and width 200 - 20 - 7 = 173.
    if (isLeftViewShown()) {
        double left = leftViewRect(b).maxX() + kLeftViewGap;
        r = Rect(left, b.y(), std::max(0.0, b.maxX() - left), b.height());
        return Rect(r.x(), r.y(), std::max(0.0, r.width() - inset), r.height());
    }
    return Rect(r.x() + inset, r.y(), std::max(0.0, r.width() - 2 * inset), r.height());
}

Rect TextField::editingRect(const Rect& b) const { return textRect(b); }

Rect TextField::placeholderRect(const Rect& b) const { return textRect(b); }

Size TextField::intrinsicContentSize() const
{
    // Example: a line height of 20.3 rounds up to 21, and a RoundedRect field wants 35.
    double h = std::ceil(font_.lineHeight()) + (borderStyle_ == TextBorderStyle::RoundedRect ? 14 : 4);
    return {noIntrinsicMetric, h};
}

void TextField::layoutSubviews()
{
    // Editing can toggle the left view's mode condition, so each pass refreshes its visibility and
    // frame.
    Control::layoutSubviews();
    if (leftView_) {
        leftView_->setHidden(!isLeftViewShown());
        leftView_->setFrame(leftViewRect(bounds()));
    }
}

// ---- Drawing ----

void TextField::ensureLayout()
{
    if (!layoutDirty_) return;
    // The layout is always left-aligned; textOrigin applies the field's alignment.
    layout_.layOut(model_.text(), font_, 0, TextAlignment::Left);
    layoutDirty_ = false;
}

Point TextField::textOrigin(const Rect& area) const
{
    Size s = layout_.size();
    // Left and Natural alignment use the scroll offset. Centre example: area x 7, width 186, text
    // 100 wide gives x = 7 + 43 = 50. Text wider than the area ignores alignment and scrolls.
    double x = area.x() - scrollX_;
    if (alignment_ == TextAlignment::Center) x = area.x() + (area.width() - s.width) / 2;
    if (alignment_ == TextAlignment::Right) x = area.maxX() - s.width;
    if (s.width > area.width()) x = area.x() - scrollX_;
    return {x, area.y() + (area.height() - s.height) / 2};
}

void TextField::draw(const Rect&, GraphicsContext& ctx)
{
    ensureLayout();
    Rect b = bounds();
    if (model_.text().empty()) {
        // The placeholder is drawn only while the text is empty and the placeholder is not.
        if (attributedPlaceholder_ && !attributedPlaceholder_->empty()) {
            Rect r = placeholderRect(b);
            AttributedString shown = *attributedPlaceholder_;
            TextAttributes base;
            base.font = font_;
            base.foregroundColor = defaultPlaceholderColor();
            // Attributes of the placeholder win over the field's defaults.
            AttributedString styled(shown.string(), base);
            // Each run of the placeholder is laid over the field's font and default colour.
            for (auto& run : shown.runs()) styled.addAttributes(run.attributes, run.range);
            TextAttributes at = styled.attributesAt(0);
            // The first character's font sets the line height used to centre the placeholder
            // vertically.
            double lineHeight = at.font ? at.font->lineHeight() : font_.lineHeight();
            Rect line(r.x(), r.y() + (r.height() - lineHeight) / 2, r.width(), lineHeight + 1);
            ctx.drawText(styled, line, alignment_, 1);
        }
    }
    Rect area = editing_ ? editingRect(b) : textRect(b);
    // The 0.01 slack keeps text that just fits from being drawn with an ellipsis.
    if (!editing_ && layout_.size().width > area.width() + 0.01) {
        // Text too long for the field shows its start and an ellipsis until it is edited.
        AttributedString shown(model_.text(), TextAttributes().withFont(font_).withForegroundColor(textColor_));
        const double lineHeight = font_.lineHeight();
        ctx.drawText(shown, Rect(area.x(), area.y() + (area.height() - lineHeight) / 2, area.width(), lineHeight + 1),
                     TextAlignment::Left, 1);
        return;
    }
    Point origin = textOrigin(area);
    ctx.save();
    // The clip is widened by the caret width on each side so a caret at either edge still shows.
    ctx.clipTo(area.insetBy(-TextInputStyle::kCaretWidth, 0));
    layout_.drawEditing(ctx, origin, textColor_, model_, editing_, isCaretVisible());
    ctx.restore();
}

Rect TextField::caretRect()
{
    ensureLayout();
    Rect area = editing_ ? editingRect(bounds()) : textRect(bounds());
    Point origin = textOrigin(area);
    // Layout coordinates are offset by the text origin to give field coordinates.
    return layout_.caretRect(model_.caret()).offsetBy(origin.x, origin.y);
}

void TextField::scrollCaretIntoView()
{
    ensureLayout();
    Rect area = editingRect(bounds());
    double textWidth = layout_.size().width;
    // Text that fits needs no scrolling.
    if (textWidth <= area.width()) {
        scrollX_ = 0;
        return;
    }
    double x = layout_.caretRect(model_.caret()).x();
    // Example: area 100 wide and caret at x = 150 with no scroll give scrollX_ = 50 + kCaretWidth,
    // putting the caret at the right edge.
    if (x - scrollX_ > area.width() - TextInputStyle::kCaretWidth) scrollX_ = x - area.width() + TextInputStyle::kCaretWidth;
    // A caret left of the visible part scrolls to it.
    if (x - scrollX_ < 0) scrollX_ = x;
    // The clamp stops scrolling past the text's end plus room for the caret.
    scrollX_ = std::clamp(scrollX_, 0.0, std::max(0.0, textWidth - area.width() + TextInputStyle::kCaretWidth));
}

// ---- Editing ----

bool TextField::canBecomeFirstResponder() const
{
    if (!isEnabled()) return false;
    auto d = delegate_.lock();
    // Without a delegate the answer is yes; a field already editing is not asked again.
    return !d || editing_ || d->textFieldShouldBeginEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder()
{
    editing_ = true;
    // The strong reference keeps the field alive through delegate and action callbacks.
    auto keep = weak_from_this().lock();
    updateLeftView();
    restartBlink();
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    KeyboardManager::shared().editingDidBegin(*this);
}

void TextField::didResignFirstResponder()
{
    if (!editing_) return;
    editing_ = false;
    auto keep = weak_from_this().lock();
    blink_.stop();
    // Moving to the caret without extending collapses any selection.
    model_.moveTo(model_.caret(), false);
    scrollX_ = 0;
    updateLeftView();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
}

void TextField::setSelectedRange(TextRange range)
{
    model_.setSelection(range);
    restartBlink();
}

bool TextField::userEdit(const std::function<bool()>& edit, TextRange range, const std::string& replacement)
{
    if (auto d = delegate_.lock()) {
        // A refusal returns before the model changes.
        if (!d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    }
    bool changed = edit();
    // An edit that changed nothing sends no event.
    if (!changed) return false;
    relayout();
    scrollCaretIntoView();
    restartBlink();
    sendActions(ControlEvent::EditingChanged);
    return true;
}

void TextField::replaceSelectionAsUser(const std::string& text)
{
    TextRange range = model_.selection();
    userEdit([&] { return model_.replaceSelection(text); }, range, text);
}

void TextField::insertText(const std::string& text)
{
    if (!editing_) return;
    // A typed newline acts as Return and is never inserted.
    if (text == "\n" || text == "\r") {
        pressedReturn();
        return;
    }
    replaceSelectionAsUser(text);
}

void TextField::deleteBackward()
{
    if (!editing_) return;
    TextRange range = model_.backwardDeletionRange();
    // With nothing before the caret there is no deletion, so the delegate is not asked.
    if (range.length == 0) return;
    userEdit([&] { return model_.deleteBackward(); }, range, "");
}

bool TextField::pressKey(const KeyPress& key)
{
    if (!editing_) return Control::pressKey(key);
    if (key.key == KeyPress::Key::Return) {
        pressedReturn();
        return true;
    }
    // Escape and Tab go to Control without touching the text.
    if (key.key == KeyPress::Key::Escape || key.key == KeyPress::Key::Tab) return Control::pressKey(key);
    // Keys that would change text report their range and replacement so the delegate can refuse;
    // the key counts as handled even then.
    if (auto change = model_.changeForKey(key)) {
        bool handled = false;
        userEdit([&] { return model_.handleKey(key, handled); }, change->range, change->replacement);
        return true;
    }
    // Other keys, such as caret moves, go straight to the model; keys the model ignores fall
    // through to Control.
    bool handled = false;
    model_.handleKey(key, handled);
    if (!handled) return Control::pressKey(key);
    scrollCaretIntoView();
    restartBlink();
    return true;
}

void TextField::pressedReturn()
{
    auto keep = weak_from_this().lock();
    bool shouldEnd = true;
    if (auto d = delegate_.lock()) shouldEnd = d->textFieldShouldReturn(*this);
    // Read before the actions are sent; editing ends only when an EditingDidEndOnExit action
    // exists and the delegate agrees.
    bool endsOnExit = hasActions(ControlEvent::EditingDidEndOnExit);
    sendActions(ControlEvent::EditingDidEndOnExit | ControlEvent::PrimaryActionTriggered);
    if (shouldEnd && endsOnExit && isFirstResponder()) resignFirstResponder();
}

std::size_t TextField::positionAt(const Point& p)
{
    ensureLayout();
    Rect area = editingRect(bounds());
    Point origin = textOrigin(area);
    // The y is fixed at half the line height, so any vertical position maps onto the single line.
    return layout_.positionAt({p.x - origin.x, layout_.lineHeight() / 2});
}

bool TextField::beginTracking(const Touch& touch, const Event& event)
{
    Control::beginTracking(touch, event);
    // A field that refuses to become first responder does not track the touch.
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    model_.selectForTap(positionAt(touch.locationIn(this)), touch.tapCount());
    restartBlink();
    return true;
}

bool TextField::continueTracking(const Touch& touch, const Event& event)
{
    Control::continueTracking(touch, event);
    // Drags after a double tap keep the word selection instead of extending it.
    if (!editing_ || touch.tapCount() > 1) return true;
    // Passing true extends the selection from its anchor to the touch point.
    model_.moveTo(positionAt(touch.locationIn(this)), true);
    scrollCaretIntoView();
    restartBlink();
    return true;
}

void TextField::endTracking(const Touch* touch, const Event* event) { Control::endTracking(touch, event); }

} // namespace UI
