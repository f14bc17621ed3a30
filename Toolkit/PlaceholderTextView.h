#pragma once
// A multi-line text view that draws a placeholder text while it is empty. It watches its own
// text changes and redraws on each, so the placeholder shows exactly while the text is empty.
#include "Platform/UI/Color.h"
#include "Platform/UI/TextView.h"

#include <string>

class PlaceholderTextView : public UI::TextView {
public:
    PlaceholderTextView();
    explicit PlaceholderTextView(const UI::Rect& frame);
    ~PlaceholderTextView() override;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    // Light grey unless set.
    const UI::Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const UI::Color& color);

    // Called for each change of this view's text: redraws.
    void textDidChange();

    // The base drawing, then -- while the text is empty -- the placeholder in the view's font (or
    // the system font of 12 points), 5 points right of the text container inset's left edge and
    // at its top.
    void draw(const UI::Rect& rect, UI::GraphicsContext& context) override;

private:
    void observeTextChanges();

    std::string placeholder_;
    UI::Color placeholderColor_ = UI::Color::lightGrayColor();
};
