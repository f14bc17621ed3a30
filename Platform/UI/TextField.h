#pragma once
// A one-line editable text. A tap makes it the first responder (editing begins: a caret blinks
// where the tap was); typed text, the editing keys (arrows, Home/End, Backspace/Delete, Ctrl+A/C/
// X/V with the system clipboard) and mouse drags (selection; a double tap selects a word) edit
// it. Return ends editing when the delegate agrees.
//
// Control events: EditingDidBegin, EditingChanged (user edits only, not setText), EditingDidEnd,
// EditingDidEndOnExit and PrimaryActionTriggered (Return).
//
// Geometry: textRect / editingRect / placeholderRect / leftViewRect take the field's bounds and
// can be overridden; the default text area is the bounds minus the left view (when shown) and a
// small inset.
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/TextInput.h"

#include <memory>
#include <optional>
#include <string>

namespace UI {

class TextField;

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, RoundedRect };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& /*field*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*field*/) {}
    virtual void textFieldDidEndEditing(TextField& /*field*/) {}
    // Before a user edit replaces `range` with `replacement`; false refuses it.
    virtual bool textFieldShouldChangeCharacters(TextField& /*field*/, TextRange /*range*/,
                                                 const std::string& /*replacement*/)
    {
        return true;
    }
    // Return was pressed; true lets the field end editing.
    virtual bool textFieldShouldReturn(TextField& /*field*/) { return true; }
};

class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    // ---- Content ----
    const std::string& text() const { return model_.text(); }
    // From code: the caret goes to the end; no EditingChanged.
    void setText(const std::string& text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    // Setting the placeholder text replaces it with a plain one; setting this sets placeholder()
    // to its string.
    const std::optional<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(std::optional<AttributedString> placeholder);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    // The colour placeholders are drawn in when their attributes give none.
    static Color defaultPlaceholderColor();

    // ---- Left view ----
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    bool isLeftViewShown() const;

    // ---- Geometry (override to move things) ----
    virtual Rect textRect(const Rect& bounds) const;
    virtual Rect editingRect(const Rect& bounds) const;
    virtual Rect placeholderRect(const Rect& bounds) const;
    virtual Rect leftViewRect(const Rect& bounds) const;

    // ---- Editing ----
    bool isEditing() const { return editing_; }
    TextRange selectedRange() const { return model_.selection(); }
    void setSelectedRange(TextRange range);
    // What a user edit does (as if typed): asks the delegate, changes the text, sends
    // EditingChanged.
    void replaceSelectionAsUser(const std::string& text);
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    // Whether the caret is drawn now (it blinks while editing).
    bool isCaretVisible() const { return editing_ && blink_.isOn() && model_.selection().length == 0; }
    // The caret's rectangle in the field's coordinates.
    Rect caretRect();

    // ---- View ----
    bool canBecomeFirstResponder() const override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool pressKey(const KeyPress& key) override;
    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void draw(const Rect& rect, GraphicsContext& context) override;
    std::string accessibilityValue() const override { return text(); }

private:
    void relayout();
    void ensureLayout();
    Point textOrigin(const Rect& area) const;
    std::size_t positionAt(const Point& point);
    bool userEdit(const std::function<bool()>& edit, TextRange range, const std::string& replacement);
    void restartBlink() { blink_.restart(*this, editing_); }
    void updateLeftView();
    void pressedReturn();
    void scrollCaretIntoView();

    TextInputModel model_{false};
    TextInputLayout layout_;
    std::optional<std::string> placeholder_;
    std::optional<AttributedString> attributedPlaceholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::weak_ptr<TextFieldDelegate> delegate_;
    CaretBlink blink_;
    double scrollX_ = 0; // how far long text is shifted left to keep the caret in view
    bool editing_ = false;
    bool layoutDirty_ = true;
};

} // namespace UI
