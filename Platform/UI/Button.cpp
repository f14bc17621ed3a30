/*
 * Builds a button from three subviews (a background image view, an image view and a title label),
 * each hidden until it has content. Titles, colours and images are kept per control state. Every
 * setter, and every state change, calls refresh(), which copies the values for the current state
 * into the subviews and then invalidates the intrinsic size and the layout. layoutSubviews places
 * the image and the title side by side inside the content insets, then applies each subview's own
 * insets.
 */
#include "Platform/UI/Button.h"

#include <algorithm>

namespace UI {

Button::Button(ButtonType type) : type_(type) { build(); }
Button::Button(ButtonType type, const Rect& frame) : Control(frame), type_(type) { build(); }

void Button::build()
{
    background_ = std::make_shared<ImageView>();
    background_->setHidden(true);
    background_->setContentMode(ContentMode::ScaleToFill);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setHidden(true);
    imageView_->setContentMode(ContentMode::Center);
    titleLabel_ = std::make_shared<Label>();
    // System buttons get a 17-point title font; all other types get 15 points.
    titleLabel_->setFont(Font::systemFont(type_ == ButtonType::System ? 17 : 15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setHidden(true);
    addSubview(background_);
    addSubview(imageView_);
    addSubview(titleLabel_);
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    setValueForControlState(titles_, state, std::move(title));
    refresh();
}

std::optional<std::string> Button::title(unsigned state) const
{
    // An attributed title for the state wins over a plain one, and its text is returned.
    if (auto a = valueForControlState(attributedTitles_, state)) return a->string();
    return valueForControlState(titles_, state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    setValueForControlState(titleColors_, state, std::move(color));
    refresh();
}

std::optional<Color> Button::titleColor(unsigned state) const { return valueForControlState(titleColors_, state); }

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state)
{
    setValueForControlState(attributedTitles_, state, std::move(title));
    refresh();
}

std::optional<AttributedString> Button::attributedTitle(unsigned state) const { return valueForControlState(attributedTitles_, state); }

void Button::setImage(std::shared_ptr<Image> image, unsigned state)
{
    setValueForControlState(images_, state, std::move(image));
    refresh();
}

std::shared_ptr<Image> Button::image(unsigned state) const { return valueForControlState(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state)
{
    setValueForControlState(backgroundImages_, state, std::move(image));
    refresh();
}

std::shared_ptr<Image> Button::backgroundImage(unsigned state) const
{
    return valueForControlState(backgroundImages_, state).value_or(nullptr);
}

Color Button::currentTitleColor() const
{
    // Fallback order: the colour set for the state first. Then, for System buttons, grey at 0.6
    // alpha when disabled and the tint colour otherwise. Other types fall back to white.
    if (auto c = titleColor(state())) return *c;
    if (type_ == ButtonType::System) {
        if (!isEnabled()) return Color::grayColor().withAlpha(0.6);
        return tintColor();
    }
    return Color::whiteColor();
}

void Button::setContentEdgeInsets(const EdgeInsets& i)
{
    contentInsets_ = i;
    invalidateIntrinsicContentSize();
}
void Button::setTitleEdgeInsets(const EdgeInsets& i)
{
    titleInsets_ = i;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(const EdgeInsets& i)
{
    imageInsets_ = i;
    setNeedsLayout();
}
void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a)
{
    hAlign_ = a;
    setNeedsLayout();
}

void Button::stateDidChange() { refresh(); }

void Button::refresh()
{
    auto attributed = attributedTitle(state());
    auto plain = valueForControlState(titles_, state());
    if (attributed) {
        titleLabel_->setAttributedText(attributed);
    } else if (plain) {
        // The text is set again only when it differs, or when the label still shows an attributed
        // title, which the plain text must replace.
        if (titleLabel_->attributedText() || titleLabel_->text() != *plain) titleLabel_->setText(*plain);
    } else if (!titleLabel_->text().empty()) {
        titleLabel_->setText("");
    }
    Color color = currentTitleColor();
    // A highlighted System button without its own highlighted colour fades its title to 20% of the
    // colour's alpha, so 1.0 becomes 0.2.
    if (type_ == ButtonType::System && isHighlighted() && !titleColors_.count(ControlState::Highlighted)) {
        color = color.withAlpha(color.alpha() * 0.2);
    }
    titleLabel_->setTextColor(color);
    titleLabel_->setHidden(titleLabel_->text().empty());

    auto img = currentImage();
    imageView_->setImage(img);
    imageView_->setHidden(!img);
    // When highlighted and no highlighted image is set, the image fades to 0.2 for System buttons
    // and to 0.6 for other types.
    bool dim = adjustsImageWhenHighlighted && isHighlighted() && !images_.count(ControlState::Highlighted);
    imageView_->setAlpha(dim ? (type_ == ButtonType::System ? 0.2 : 0.6) : 1.0);
    // System buttons draw their image as a template unless the image asks for its original
    // rendering.
    if (type_ == ButtonType::System && img && img->renderingMode() != ImageRenderingMode::AlwaysOriginal) {
        imageView_->setImage(img->renderingMode() == ImageRenderingMode::AlwaysTemplate
                                 ? img
                                 : img->withRenderingMode(ImageRenderingMode::AlwaysTemplate));
    }

    auto bg = currentBackgroundImage();
    background_->setImage(bg);
    background_->setHidden(!bg);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

Size Button::intrinsicContentSize() const
{
    // The title and image sit side by side, and the content insets are added. For example, a 60×20
    // title, a 20×20 image and insets of 8 on every side give 96×36. A background image raises
    // this to at least its own size, and a System button with a title gets a height of at least
    // 34.
    Size title = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->intrinsicContentSize();
    Size image = imageView_->image() ? imageView_->image()->size() : Size{0, 0};
    double w = title.width + image.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(title.height, image.height) + contentInsets_.top + contentInsets_.bottom;
    if (auto bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    if (type_ == ButtonType::System && title.width > 0) h = std::max(h, 34.0); // a comfortable tap height
    return {w, h};
}

Size Button::sizeThatFits(const Size&) const { return intrinsicContentSize(); }

void Button::layoutSubviews()
{
    Control::layoutSubviews();
    Rect b = bounds();
    background_->setFrame(b);
    Rect content = b.insetBy(contentInsets_);
    Size title = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->intrinsicContentSize();
    Size image = imageView_->image() ? imageView_->image()->size() : Size{0, 0};
    // Fill alignment with no image stretches the title across the content width.
    if (hAlign_ == ContentHorizontalAlignment::Fill && image.width == 0) title.width = content.width();
    // The title shrinks so that the title and the image fit together: with a content width of 100,
    // an image of 30 and a title of 90, the title becomes 70.
    title.width = std::min(title.width, std::max(0.0, content.width() - image.width));
    double total = title.width + image.width;
    double x;
    switch (hAlign_) {
    case ContentHorizontalAlignment::Left: x = content.x(); break;
    case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    default: x = content.x() + (content.width() - total) / 2; break;
    }
    Rect imageRect(x, content.y() + (content.height() - image.height) / 2, image.width, image.height);
    Rect titleRect(x + image.width, content.y() + (content.height() - title.height) / 2, title.width, title.height);
    // The per-view insets are applied after positioning, so they move or shrink each subview
    // without shifting the other one.
    imageView_->setFrame(imageRect.insetBy(imageInsets_));
    titleLabel_->setFrame(titleRect.insetBy(titleInsets_));
}

} // namespace UI
