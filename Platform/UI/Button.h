#pragma once
// A button: title, title colour, attributed title, image and background image per control
// state, laid out as image then title, centred in the content area. Values for a state fall back
// to the selected, highlighted or disabled value that applies, then to the normal one.
// A system button draws its title in the tint colour and dims while highlighted; a custom button
// draws white titles and darkens its image while highlighted.
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <map>

namespace UI {

enum class ButtonType { Custom, System };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    Button(ButtonType type, const Rect& frame);
    static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom) { return std::make_shared<Button>(type); }

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlState::Normal);
    std::optional<std::string> title(unsigned state = ControlState::Normal) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlState::Normal);
    std::optional<Color> titleColor(unsigned state = ControlState::Normal) const;
    void setAttributedTitle(std::optional<AttributedString> title, unsigned state = ControlState::Normal);
    std::optional<AttributedString> attributedTitle(unsigned state = ControlState::Normal) const;
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> image(unsigned state = ControlState::Normal) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImage(unsigned state = ControlState::Normal) const;

    // Values for the current state.
    std::optional<std::string> currentTitle() const { return title(state()); }
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const { return image(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImage(state()); }

    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    bool adjustsImageWhenHighlighted = true;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;
    void stateDidChange() override;
    std::string accessibilityValue() const override { return currentTitle().value_or(""); }

private:
    void refresh();
    void build();

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, AttributedString> attributedTitles_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgroundImages_;
    std::shared_ptr<ImageView> background_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
};

} // namespace UI
