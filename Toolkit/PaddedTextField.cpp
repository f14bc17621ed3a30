/*
 * Keeps the padding image and sizes, rebuilding the left view after each setter. It also derives
 * the single rectangle that the text, editing and placeholder rectangles share.
 */
#include "Toolkit/PaddedTextField.h"

#include "Platform/UI/ImageView.h"
#include "Toolkit/ExtensionsTextField.h"

void PaddedTextField::setPaddingImage(std::shared_ptr<UI::Image> image)
{
    paddingImage_ = std::move(image);
    updateLeftView();
}

void PaddedTextField::setPaddingWidth(double width)
{
    paddingWidth_ = width;
    updateLeftView();
}

void PaddedTextField::setPaddingHeight(double height)
{
    paddingHeight_ = height;
    updateLeftView();
}

void PaddedTextField::setPlaceholderColor(std::optional<UI::Color> color)
{
    placeholderColor_ = color;
    // The colour is handed over only when a placeholder is set, so a colour set earlier is not
    // applied to a placeholder added later.
    if (placeholder()) setPlaceHolderColor(*this, placeholderColor_);
}

void PaddedTextField::updateLeftView()
{
    if (paddingImage_) {
        const UI::Size imageSize = paddingImage_->size();
        auto imageView = std::make_shared<UI::ImageView>(paddingImage_);
        imageView->setFrame({0, 0, imageSize.width, imageSize.height});
        imageView->setContentMode(UI::ContentMode::Center);
        // Example: padding width 8, a 20 by 20 image and padding height 10 give a 28 by 10
        // container, while the image view keeps its own 20 by 20 frame at the container's top
        // left.
        auto container = std::make_shared<UI::View>(UI::Rect(0, 0, paddingWidth_ + imageSize.width, paddingHeight_));
        container->addSubview(imageView);
        setLeftView(container);
        setLeftViewMode(UI::TextFieldViewMode::Always);
    } else {
        setLeftView(nullptr);
        setLeftViewMode(UI::TextFieldViewMode::Never);
    }
}

UI::Rect PaddedTextField::textRect(const UI::Rect& bounds) const
{
    // Example: 200 by 40 bounds, padding width 8, a 20-wide image and padding height 10 give
    // insets of 28 on each side and 10 top and bottom, a 144 by 20 rectangle at (28, 10).
    const double horizontal = paddingWidth_ + (paddingImage_ ? paddingImage_->size().width : 0);
    return bounds.insetBy(UI::EdgeInsets{paddingHeight_, horizontal, paddingHeight_, horizontal});
}

UI::Rect PaddedTextField::editingRect(const UI::Rect& bounds) const { return textRect(bounds); }

// Editing and placeholder chain back to textRect, so an override of textRect moves all three.
UI::Rect PaddedTextField::placeholderRect(const UI::Rect& bounds) const { return editingRect(bounds); }
