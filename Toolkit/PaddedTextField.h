#pragma once
// A text field with an optional image at its left and its text kept clear of it: text, edited
// text and placeholder share one rectangle, inset horizontally on both sides by the padding width
// plus the image's width and vertically by the padding height. The placeholder can be coloured.
#include "Platform/UI/Color.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/TextField.h"

#include <memory>
#include <optional>

class PaddedTextField : public UI::TextField {
public:
    PaddedTextField() = default;
    explicit PaddedTextField(const UI::Rect& frame) : UI::TextField(frame) {}

    // Changing the image or a padding rebuilds the left view.
    const std::shared_ptr<UI::Image>& paddingImage() const { return paddingImage_; }
    void setPaddingImage(std::shared_ptr<UI::Image> image);
    double paddingWidth() const { return paddingWidth_; }
    void setPaddingWidth(double width);
    double paddingHeight() const { return paddingHeight_; }
    void setPaddingHeight(double height);
    // Applied to the placeholder text when the field has one (a colour of none changes nothing).
    const std::optional<UI::Color>& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(std::optional<UI::Color> color);

    // With an image: a view (padding width + image width by padding height) holding the image at
    // its top left, centred in its own frame, shown always as the left view. Without: no left view.
    virtual void updateLeftView();

    UI::Rect textRect(const UI::Rect& bounds) const override;
    UI::Rect editingRect(const UI::Rect& bounds) const override;
    UI::Rect placeholderRect(const UI::Rect& bounds) const override;

private:
    std::shared_ptr<UI::Image> paddingImage_;
    double paddingWidth_ = 0;
    double paddingHeight_ = 0;
    std::optional<UI::Color> placeholderColor_;
};
