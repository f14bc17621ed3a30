#pragma once
// A scrolling, multi-line editable text. The text is laid out inside the text container inset
// (8 points above and below by default) with a line fragment padding of 5 points on both sides,
// wrapped at the view's width; the content grows downwards and scrolls.
//
// Editing works as in a text field (tap for the caret, double tap for a word, typed text, Return
// for a new line, arrows with Shift to select, Up/Down between lines, Ctrl+A/C/X/V), and every
// user edit posts textDidChangeNotification on the default notification centre with the text
// view as sender; setting the text from code posts nothing.
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextInput.h"

#include <memory>
#include <optional>
#include <string>

namespace UI {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& /*textView*/) { return true; }
    virtual void textViewDidBeginEditing(TextView& /*textView*/) {}
    virtual void textViewDidEndEditing(TextView& /*textView*/) {}
    virtual bool textViewShouldChangeText(TextView& /*textView*/, TextRange /*range*/,
                                          const std::string& /*replacement*/)
    {
        return true;
    }
    virtual void textViewDidChange(TextView& /*textView*/) {}
    virtual void textViewDidChangeSelection(TextView& /*textView*/) {}
};

class TextView : public ScrollView {
public:
    // Posted (sender: the text view) after each user edit / when editing begins / ends.
    static const std::string textDidChangeNotification;
    static const std::string textDidBeginEditingNotification;
    static const std::string textDidEndEditingNotification;

    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;

    // ---- Content ----
    const std::string& text() const { return model_.text(); }
    // From code: no notification, the caret goes to the end.
    void setText(const std::string& text);
    // None: drawn in the system font of 12 points.
    const std::optional<Font>& font() const { return font_; }
    void setFont(std::optional<Font> font);
    Font effectiveFont() const { return font_.value_or(Font::systemFont(12)); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(const EdgeInsets& inset);
    double lineFragmentPadding() const { return padding_; }
    void setLineFragmentPadding(double padding);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }

    // ---- Editing ----
    bool isEditing() const { return editing_; }
    TextRange selectedRange() const { return model_.selection(); }
    void setSelectedRange(TextRange range);
    // What a user edit does (as if typed): asks the delegate, changes the text, notifies.
    void replaceSelectionAsUser(const std::string& text);
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    bool isCaretVisible() const { return editing_ && blink_.isOn() && model_.selection().length == 0; }
    // In the view's (content) coordinates.
    Rect caretRect();
    // Where the text is laid out, in content coordinates.
    Rect textContainerRect() const;

    // ---- View ----
    bool canBecomeFirstResponder() const override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool pressKey(const KeyPress& key) override;
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void layoutSubviews() override;
    void draw(const Rect& rect, GraphicsContext& context) override;
    std::string accessibilityValue() const override { return text(); }

private:
    void relayout();
    void ensureLayout();
    // Top left of the laid-out text in content coordinates, and the width it is wrapped to
    // before clamping.
    Point textOrigin() const;
    double unclampedTextWidth() const;
    std::size_t positionAt(const Point& contentPoint);
    bool userEdit(const std::function<bool()>& edit, TextRange range, const std::string& replacement);
    void caretMoved();
    void restartBlink() { blink_.restart(*this, editing_); }

    TextInputModel model_{true};
    TextInputLayout layout_;
    std::optional<Font> font_;
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::Natural;
    EdgeInsets inset_{8, 0, 8, 0};
    double padding_ = 5;
    std::weak_ptr<TextViewDelegate> delegate_;
    CaretBlink blink_;
    double laidOutWidth_ = -1;
    bool editable_ = true;
    bool editing_ = false;
    bool layoutDirty_ = true;
    bool selectingWithTouch_ = false;
};

} // namespace UI
