#pragma once
// The editing machinery shared by text fields and text views: the text with a caret or a
// selection (positions in UTF-16 code units, like the rest of the text system), the edits keys
// make, the clipboard (the system's, through Qt), and the layout that turns positions into caret
// rectangles and points back into positions.
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class TextInputModel {
public:
    explicit TextInputModel(bool multiline) : multiline_(multiline) {}

    // UTF-8 text. Setting it puts the caret at the end.
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Length in UTF-16 code units.
    std::size_t length() const;
    bool isMultiline() const { return multiline_; }

    // The selection; an empty range is the caret.
    TextRange selection() const { return selection_; }
    void setSelection(TextRange range);
    std::size_t caret() const { return selection_.end(); }
    std::string selectedText() const;
    // The end that moves when a selection is extended.
    std::size_t selectionHead() const { return head_; }
    std::size_t selectionAnchor() const { return anchor_; }
    // Moves the head to `position`, keeping the anchor when `extend`.
    void moveTo(std::size_t position, bool extend);

    // ---- Edits (true when the text changed) ----
    // Replaces the selection with `text` (line breaks dropped when single-line).
    bool replaceSelection(const std::string& text);
    bool replace(TextRange range, const std::string& text);
    bool deleteBackward();
    bool deleteForward();
    void selectAll();
    // The word around `position`.
    void selectWord(std::size_t position);

    // ---- Caret movement ----
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveToStart(bool extend) { moveTo(0, extend); }
    void moveToEnd(bool extend) { moveTo(length(), extend); }

    // ---- Clipboard ----
    bool copy() const;
    bool cut();
    bool paste();
    static void setClipboardText(const std::string& text);
    static std::string clipboardText();

    // Handles an editing key (arrows left/right, Home/End, Delete, Backspace, Ctrl+A/C/X/V).
    // `handled` tells whether the key was one of them; the result tells whether the text changed.
    // Up and Down are left to the view (they need the layout).
    bool handleKey(const KeyPress& key, bool& handled);

    // The change a text-changing key (Backspace, Delete, Ctrl+X, Ctrl+V) is about to make, as
    // the owner's delegate is asked about it: the range that goes (the deletion ranges below for
    // Backspace and Delete, the selection for cut and paste), replaced by the clipboard's text for
    // a paste and by nothing otherwise. None for any other key.
    struct KeyChange {
        TextRange range;
        std::string replacement;
    };
    std::optional<KeyChange> changeForKey(const KeyPress& key) const;
    // The range Backspace removes: the selection, or the character before the caret (both halves
    // of a surrogate pair; empty at the start).
    TextRange backwardDeletionRange() const;
    // The range Delete removes: the selection, or the character after the caret (empty at the end).
    TextRange forwardDeletionRange() const;
    // What a tap at `position` does: one tap places the caret (true is returned), two select the
    // word, three or more select everything.
    bool selectForTap(std::size_t position, int tapCount);

private:
    std::size_t clampPosition(std::size_t position) const;
    void syncFromUtf16();
    bool multiline_;
    std::string text_;
    std::u16string utf16_;
    TextRange selection_;
    std::size_t anchor_ = 0;
    std::size_t head_ = 0;
};

// A text laid out for editing: one line (no wrapping) or lines wrapped to a width.
class TextInputLayout {
public:
    TextInputLayout();
    ~TextInputLayout();
    TextInputLayout(const TextInputLayout&) = delete;
    TextInputLayout& operator=(const TextInputLayout&) = delete;

    // `width` <= 0: no wrapping.
    void layOut(const std::string& text, const Font& font, double width, TextAlignment alignment);
    // Size of the laid-out text (at least one line high).
    Size size() const;
    double lineHeight() const;
    int lineCount() const;
    // The caret's rectangle before `position`, relative to the layout's top left.
    Rect caretRect(std::size_t position) const;
    // The position nearest to `point` (relative to the layout's top left).
    std::size_t positionAt(const Point& point) const;
    // The position one line up / down from `position`, keeping its horizontal place.
    std::size_t positionAbove(std::size_t position) const;
    std::size_t positionBelow(std::size_t position) const;
    // Rectangles covering `range`, one per line.
    std::vector<Rect> selectionRects(TextRange range) const;
    // Draws the text with its top left at `origin`.
    void draw(GraphicsContext& context, const Point& origin, const Color& color) const;
    // Draws the text of `model` as it is edited: its selection under the text when
    // `showSelection`, the text, and the caret on top when `showCaret`.
    void drawEditing(GraphicsContext& context, const Point& origin, const Color& color, const TextInputModel& model,
                     bool showSelection, bool showCaret) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The look of the caret and selection.
namespace TextInputStyle {
Color caretColor();
Color selectionColor();
constexpr double kCaretWidth = 2;
constexpr double kCaretBlinkInterval = 0.5;
} // namespace TextInputStyle

// The blinking of an editing caret on the main loop: while running, it turns the caret off and on
// every TextInputStyle::kCaretBlinkInterval and redraws the view that shows it. The view owns it
// (a member), so the blink never outlives the view.
class CaretBlink {
public:
    CaretBlink() = default;
    ~CaretBlink() { stop(); }
    CaretBlink(const CaretBlink&) = delete;
    CaretBlink& operator=(const CaretBlink&) = delete;

    // Whether the caret is shown at this moment of the blink.
    bool isOn() const { return on_; }
    // Shows the caret again (redrawing `view`) and starts blinking afresh when `blinking`, or
    // stays still otherwise.
    void restart(View& view, bool blinking);
    void stop();

private:
    void schedule(View& view);
    void tick(View& view);

    std::uint64_t timer_ = 0;
    bool blinking_ = false;
    bool on_ = true;
};

} // namespace UI
