/*
 * Holds the editable text twice: as UTF-16, which all positions index, and as UTF-8 for callers.
 * Every edit changes utf16_ first and then rebuilds text_ with syncFromUtf16, and every incoming
 * position passes clampPosition so it never splits a surrogate pair. Keys, taps and clipboard
 * commands become caret moves or replace calls on that text. TextInputLayout lays the same text
 * out with Qt, so model positions map to caret and selection rectangles and points map back to
 * positions. CaretBlink toggles the caret on the main loop and reschedules itself on each tick
 * until stopped.
 */
#include "Platform/UI/TextInput.h"

#include "Platform/Foundation/MainLoop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Both conversions pass through QString, whose storage is UTF-16, so indices into the u16string
// are the same as positions in the Qt layout.
std::u16string toUtf16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }
std::string toUtf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The apostrophe counts as a word character, so a double tap on "don't" selects all five units.
bool isWordChar(char16_t c) { return QChar(c).isLetterOrNumber() || c == u'_' || c == u'\''; }

// Without a GUI application (plain tests) the clipboard lives here.
std::string& localClipboard()
{
    // A function-local static, so every model shares the one fallback clipboard.
    static std::string text;
    return text;
}

} // namespace

// ---- Model ----

void TextInputModel::setText(const std::string& text)
{
    utf16_ = toUtf16(text);
    // Single-line models drop every CR and LF, so "a\r\nb" becomes "ab".
    if (!multiline_) {
        utf16_.erase(std::remove_if(utf16_.begin(), utf16_.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }),
                     utf16_.end());
    }
    syncFromUtf16();
    // The caret goes to the end and any selection collapses.
    moveTo(utf16_.size(), false);
}

void TextInputModel::syncFromUtf16() { text_ = toUtf8(utf16_); }

std::size_t TextInputModel::length() const { return utf16_.size(); }

std::size_t TextInputModel::clampPosition(std::size_t p) const
{
    // Caps the position at the length, then steps back one if it lands between a high and a low
    // surrogate. For units a, D83D, DE00 (length 3), p = 2 becomes 1 and p = 9 becomes 3.
    p = std::min(p, utf16_.size());
    // Never between the halves of a surrogate pair.
    if (p > 0 && p < utf16_.size() && isLowSurrogate(utf16_[p]) && isHighSurrogate(utf16_[p - 1])) --p;
    return p;
}

void TextInputModel::setSelection(TextRange range)
{
    std::size_t a = clampPosition(range.location);
    std::size_t b = clampPosition(range.location + range.length);
    // The direction survives only in anchor_ and head_, while selection_ always holds the ordered
    // range.
    anchor_ = a;
    head_ = b;
    selection_ = {std::min(a, b), std::max(a, b) - std::min(a, b)};
}

void TextInputModel::moveTo(std::size_t position, bool extend)
{
    head_ = clampPosition(position);
    if (!extend) anchor_ = head_;
    // Anchor 5 and head 2 give the range {2, 3}.
    selection_ = {std::min(anchor_, head_), std::max(anchor_, head_) - std::min(anchor_, head_)};
}

std::string TextInputModel::selectedText() const
{
    if (selection_.length == 0) return {};
    return toUtf8(utf16_.substr(selection_.location, selection_.length));
}

bool TextInputModel::replace(TextRange range, const std::string& text)
{
    std::size_t start = clampPosition(range.location);
    std::size_t end = clampPosition(range.location + range.length);
    // The order is normalized because both ends were clamped on their own.
    if (end < start) std::swap(start, end);
    std::u16string insert = toUtf16(text);
    if (!multiline_) {
        insert.erase(std::remove_if(insert.begin(), insert.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }),
                     insert.end());
    }
    // Returns false only when nothing is removed and nothing is inserted. A single-line paste of
    // only line breaks onto a caret therefore changes nothing.
    if (start == end && insert.empty()) return false;
    utf16_.replace(start, end - start, insert);
    syncFromUtf16();
    // The caret lands after the inserted text. For "hello", replacing {1, 3} with "EY" gives
    // "hEYo" with the caret at 3.
    moveTo(start + insert.size(), false);
    return true;
}

bool TextInputModel::replaceSelection(const std::string& text) { return replace(selection_, text); }

bool TextInputModel::deleteBackward()
{
    const TextRange range = backwardDeletionRange();
    if (range.length == 0) return false;
    return replace(range, "");
}

bool TextInputModel::deleteForward()
{
    const TextRange range = forwardDeletionRange();
    if (range.length == 0) return false;
    return replace(range, "");
}

void TextInputModel::selectAll() { setSelection({0, utf16_.size()}); }

void TextInputModel::selectWord(std::size_t position)
{
    // Grows outward over word characters. In "a big_one." at position 4, a stops at 2 and b stops
    // at 9, which selects "big_one".
    std::size_t p = clampPosition(position);
    std::size_t a = p, b = p;
    while (a > 0 && isWordChar(utf16_[a - 1])) --a;
    while (b < utf16_.size() && isWordChar(utf16_[b])) ++b;
    // Off a word, one unit is selected. At the very end, nothing is selected.
    if (a == b && b < utf16_.size()) ++b; // a lone space or sign
    setSelection({a, b - a});
}

void TextInputModel::moveLeft(bool extend)
{
    // Without extend, an existing selection collapses to its start instead of moving.
    if (!extend && selection_.length > 0) {
        moveTo(selection_.location, false);
        return;
    }
    if (head_ == 0) {
        moveTo(0, extend);
        return;
    }
    std::size_t p = head_ - 1;
    // Steps over both halves of a surrogate pair.
    if (p > 0 && isLowSurrogate(utf16_[p]) && isHighSurrogate(utf16_[p - 1])) --p;
    moveTo(p, extend);
}

void TextInputModel::moveRight(bool extend)
{
    if (!extend && selection_.length > 0) {
        moveTo(selection_.end(), false);
        return;
    }
    std::size_t p = std::min(head_ + 1, utf16_.size());
    // If the step landed on a low surrogate, it continues past it to keep the pair whole.
    if (p < utf16_.size() && isLowSurrogate(utf16_[p])) ++p;
    moveTo(p, extend);
}

void TextInputModel::setClipboardText(const std::string& text)
{
    // qGuiApp is null when no QGuiApplication exists, and then the local static stands in for the
    // system clipboard.
    if (qGuiApp) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    } else {
        localClipboard() = text;
    }
}

std::string TextInputModel::clipboardText()
{
    if (qGuiApp) return QGuiApplication::clipboard()->text().toStdString();
    return localClipboard();
}

bool TextInputModel::copy() const
{
    if (selection_.length == 0) return false;
    setClipboardText(selectedText());
    return true;
}

bool TextInputModel::cut()
{
    // Nothing is copied or removed without a selection. With one, replace always reports a change.
    if (!copy()) return false;
    return replace(selection_, "");
}

bool TextInputModel::paste()
{
    std::string text = clipboardText();
    // An empty clipboard leaves the text and selection alone.
    if (text.empty()) return false;
    return replaceSelection(text);
}

bool TextInputModel::handleKey(const KeyPress& key, bool& handled)
{
    // handled stays true unless the switch falls through to the end. Plain characters are not
    // inserted here and come back unhandled.
    handled = true;
    switch (key.key) {
    case KeyPress::Key::Left:
        // Ctrl+Left and Ctrl+Right jump to the text's start or end, not by word.
        if (key.control) {
            moveTo(0, key.shift);
        } else {
            moveLeft(key.shift);
        }
        return false;
    case KeyPress::Key::Right:
        if (key.control) {
            moveTo(length(), key.shift);
        } else {
            moveRight(key.shift);
        }
        return false;
    case KeyPress::Key::Home: moveToStart(key.shift); return false;
    case KeyPress::Key::End: moveToEnd(key.shift); return false;
    case KeyPress::Key::Backspace: return deleteBackward();
    case KeyPress::Key::Delete: return deleteForward();
    case KeyPress::Key::Character:
        if (key.control) {
            switch (key.character) {
            case 'a': selectAll(); return false;
            // Copy reports false because the text does not change.
            case 'c': copy(); return false;
            case 'x': return cut();
            case 'v': return paste();
            default: break;
            }
        }
        break;
    default:
        break;
    }
    handled = false;
    return false;
}

std::optional<TextInputModel::KeyChange> TextInputModel::changeForKey(const KeyPress& key) const
{
    // Mirrors the text-changing cases of handleKey without touching the model, so a caller can
    // inspect the change before applying it. For a paste, the clipboard is read at this moment.
    bool changesText = key.key == KeyPress::Key::Backspace || key.key == KeyPress::Key::Delete ||
                       (key.key == KeyPress::Key::Character && key.control && (key.character == 'x' || key.character == 'v'));
    if (!changesText) return std::nullopt;
    if (key.key == KeyPress::Key::Backspace) return KeyChange{backwardDeletionRange(), std::string()};
    if (key.key == KeyPress::Key::Delete) return KeyChange{forwardDeletionRange(), std::string()};
    return KeyChange{selection_, key.character == 'v' ? clipboardText() : std::string()};
}

TextRange TextInputModel::backwardDeletionRange() const
{
    // With a selection, Backspace and Delete both remove exactly the selection.
    if (selection_.length > 0) return selection_;
    // With no selection, location is the caret.
    const std::size_t p = selection_.location;
    if (p == 0) return {0, 0};
    std::size_t from = p - 1;
    // A character outside the basic plane (an emoji) is two code units, deleted together.
    if (from > 0 && isLowSurrogate(utf16_[from]) && isHighSurrogate(utf16_[from - 1])) --from;
    return {from, p - from};
}

TextRange TextInputModel::forwardDeletionRange() const
{
    if (selection_.length > 0) return selection_;
    const std::size_t p = selection_.location;
    if (p >= utf16_.size()) return {p, 0};
    std::size_t to = p + 1;
    // When the unit after the caret starts a surrogate pair, both halves go.
    if (to < utf16_.size() && isLowSurrogate(utf16_[to])) ++to;
    return {p, to - p};
}

bool TextInputModel::selectForTap(std::size_t position, int tapCount)
{
    // Only a single tap returns true. A tapCount of 0 or less is treated as a single tap.
    if (tapCount == 2) {
        selectWord(position);
    } else if (tapCount >= 3) {
        selectAll();
    } else {
        moveTo(position, false);
        return true;
    }
    return false;
}

// ---- Layout ----

struct TextInputLayout::Impl {
    QTextLayout layout;
    double lineHeight = 0;
    double width = 0;
    // Width is the wrap width, or the widest line when not wrapping. Height is at least one line.
    Size size;
    QFont font;
};

TextInputLayout::TextInputLayout() : impl_(std::make_unique<Impl>()) {}
TextInputLayout::~TextInputLayout() = default;

void TextInputLayout::layOut(const std::string& text, const Font& font, double width, TextAlignment alignment)
{
    Impl& m = *impl_;
    m.font = font.qfont();
    m.lineHeight = font.lineHeight();
    m.width = width;
    m.layout.clearLayout();
    // The layout breaks lines at the line separator; it has the same length as a line feed, so
    // positions stay the model's.
    QString shown = QString::fromStdString(text);
    shown.replace(QChar(u'\n'), QChar(QChar::LineSeparator));
    m.layout.setText(shown);
    m.layout.setFont(m.font);
    QTextOption option;
    // Only wrapped text honours the alignment, and Justified falls to left here. Unwrapped text is
    // always left-aligned.
    if (width > 0) {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        switch (alignment) {
        case TextAlignment::Center: option.setAlignment(Qt::AlignHCenter); break;
        case TextAlignment::Right: option.setAlignment(Qt::AlignRight); break;
        default: option.setAlignment(Qt::AlignLeft); break;
        }
    } else {
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft);
    }
    m.layout.setTextOption(option);
    m.layout.setCacheEnabled(true);
    m.layout.beginLayout();
    double y = 0;
    double widest = 0;
    while (true) {
        QTextLine line = m.layout.createLine();
        if (!line.isValid()) break;
        // 1e6 stands for an unbounded width, so unwrapped text stays on one line per separator.
        line.setLineWidth(width > 0 ? width : 1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    m.layout.endLayout();
    // Empty text still measures one line high, so the caret has room.
    m.size = {width > 0 ? width : widest, std::max(y, m.lineHeight)};
}

Size TextInputLayout::size() const { return impl_->size; }
double TextInputLayout::lineHeight() const { return impl_->lineHeight; }
// Reports at least one line even before anything is laid out.
int TextInputLayout::lineCount() const { return std::max(1, impl_->layout.lineCount()); }

Rect TextInputLayout::caretRect(std::size_t position) const
{
    const QTextLayout& l = impl_->layout;
    // Positions past the text are clamped to its end. If Qt finds no line, the last line is used.
    // With no lines at all, the caret sits at the top left, one line high.
    int pos = int(std::min<std::size_t>(position, std::size_t(l.text().size())));
    QTextLine line = l.lineForTextPosition(pos);
    if (!line.isValid()) {
        if (l.lineCount() == 0) return {0, 0, TextInputStyle::kCaretWidth, impl_->lineHeight};
        line = l.lineAt(l.lineCount() - 1);
    }
    double x = line.cursorToX(pos);
    return {x, line.y(), TextInputStyle::kCaretWidth, line.height()};
}

std::size_t TextInputLayout::positionAt(const Point& p) const
{
    const QTextLayout& l = impl_->layout;
    if (l.lineCount() == 0) return 0;
    int index = 0;
    for (int i = 0; i < l.lineCount(); ++i) {
        QTextLine line = l.lineAt(i);
        if (p.y >= line.y()) index = i;
    }
    QTextLine line = l.lineAt(index);
    int pos = line.xToCursor(p.x, QTextLine::CursorBetweenCharacters);
    return std::size_t(std::max(0, pos));
}

std::size_t TextInputLayout::positionAbove(std::size_t position) const
{
    Rect r = caretRect(position);
    // On the first line, Up goes to the start of the text.
    if (r.y() <= 0.5) return 0;
    return positionAt({r.x(), r.y() - impl_->lineHeight / 2});
}

std::size_t TextInputLayout::positionBelow(std::size_t position) const
{
    Rect r = caretRect(position);
    const QTextLayout& l = impl_->layout;
    // On the last line, Down goes to the end of the text.
    if (l.lineCount() == 0 || r.maxY() >= impl_->size.height - 0.5) return std::size_t(l.text().size());
    return positionAt({r.x(), r.maxY() + impl_->lineHeight / 2});
}

std::vector<Rect> TextInputLayout::selectionRects(TextRange range) const
{
    std::vector<Rect> out;
    if (range.length == 0) return out;
    const QTextLayout& l = impl_->layout;
    int start = int(range.location), end = int(range.end());
    for (int i = 0; i < l.lineCount(); ++i) {
        QTextLine line = l.lineAt(i);
        int ls = line.textStart(), le = line.textStart() + line.textLength();
        // Clips the range to this line's text; lines entirely outside the range are skipped.
        int a = std::max(start, ls), b = std::min(end, le);
        if (a > b) continue;
        if (a == b && !(start <= ls && end > le)) continue; // an empty line inside the selection shows
        double x1 = line.cursorToX(a), x2 = line.cursorToX(b);
        // When the selection continues onto the next line, the rectangle reaches 4 past the line's
        // text to show the selected line break.
        if (end > le && i + 1 < l.lineCount()) x2 = std::max(x2, line.naturalTextWidth() + 4);
        out.push_back({std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()});
    }
    return out;
}

void TextInputLayout::draw(GraphicsContext& context, const Point& origin, const Color& color) const
{
    QPainter& painter = context.painter();
    // Saves and restores the painter state so the pen colour does not leak to later drawing.
    painter.save();
    painter.setPen(color.toQColor());
    impl_->layout.draw(&painter, QPointF(origin.x, origin.y));
    painter.restore();
}

void TextInputLayout::drawEditing(GraphicsContext& context, const Point& origin, const Color& color,
                                  const TextInputModel& model, bool showSelection, bool showCaret) const
{
    // Order matters: selection first so it lies under the text, then the text, then the caret on
    // top.
    if (showSelection) {
        context.setFillColor(TextInputStyle::selectionColor());
        for (const Rect& r : selectionRects(model.selection())) context.fill(r.offsetBy(origin.x, origin.y));
    }
    if (!model.text().empty()) draw(context, origin, color);
    if (showCaret) {
        Rect c = caretRect(model.caret()).offsetBy(origin.x, origin.y);
        context.setFillColor(TextInputStyle::caretColor());
        // The caret is centred on the x that caretRect gives.
        context.fill(Rect(c.x() - TextInputStyle::kCaretWidth / 2, c.y(), TextInputStyle::kCaretWidth, c.height()));
    }
}

namespace TextInputStyle {
Color caretColor() { return Color::systemBlue(); }
Color selectionColor() { return Color::systemBlue().withAlpha(0.25); }
} // namespace TextInputStyle

// ---- Caret blink ----

void CaretBlink::restart(View& view, bool blinking)
{
    // Shows the caret and redraws first. stop() clears blinking_, so blinking_ must be assigned
    // after it.
    on_ = true;
    view.setNeedsDisplay();
    stop();
    blinking_ = blinking;
    if (blinking_) schedule(view);
}

void CaretBlink::stop()
{
    // timer_ is 0 when nothing is pending.
    if (timer_) Foundation::MainLoop::instance().cancel(timer_);
    timer_ = 0;
    blinking_ = false;
}

void CaretBlink::schedule(View& view)
{
    // The blink is a member of the view: while the view lives, so does this.
    std::weak_ptr<View> weak = view.weak_from_this();
    // The callback runs tick only while the view can still be locked.
    timer_ = Foundation::MainLoop::instance().schedule(TextInputStyle::kCaretBlinkInterval, [this, weak] {
        if (auto self = weak.lock()) tick(*self);
    });
}

void CaretBlink::tick(View& view)
{
    // The timer has fired, so its id is cleared before anything else and a later stop() won't
    // cancel a spent timer.
    timer_ = 0;
    if (!blinking_) return;
    // Each tick toggles the caret, redraws and schedules the next tick, until blinking_ is false.
    on_ = !on_;
    view.setNeedsDisplay();
    schedule(view);
}

} // namespace UI
