#pragma once
// A label: read-only text in a font and colour, aligned, on a number of lines (0: as many as
// needed; the last one truncated with an ellipsis), or attributed text. Its intrinsic content
// size is the size of the text; the text is centred vertically in the bounds.
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/TextLayout.h"
#include "Platform/UI/View.h"

#include <memory>
#include <optional>

namespace UI {

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    ~Label() override;

    // Plain text; setting it replaces any attributed text with one built from the label's font
    // and colour.
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    // Attributed text; none until set. Setting it also sets text() to its string.
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedString> text);
    // Width used for wrapping when the label measures itself (0: the bounds width).
    double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
    void setPreferredMaxLayoutWidth(double width);

    Size intrinsicContentSize() const override;
    Size sizeThatFits(const Size& size) const override;
    std::string accessibilityValue() const override { return text_; }
    void draw(const Rect& rect, GraphicsContext& context) override;
    void layoutSubviews() override;

private:
    AttributedString content() const;
    TextLayout::Options layoutOptions(double width) const;
    const TextLayout& layoutFor(double width) const;
    void textChanged();
    Size measure(double width) const;

    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    double preferredMaxWidth_ = 0;
    mutable std::unique_ptr<TextLayout> cached_;
    mutable double cachedWidth_ = -1;
    mutable Appearance cachedAppearance_ = Appearance::Light;
    mutable std::vector<std::pair<double, Size>> measured_;
};

} // namespace UI
