#pragma once
// The home screen's tappable cards: one button each, drawn as a card with an icon, a title and a
// line of explanation.
//   Hero  the screen's primary action: the accent gradient, dark text, large art on the right;
//   Tile  a square-ish card with the icon on an accent disc at the top;
//   Row   a wide, low card with the icon on a tile at the left and a chevron at the right.
#include "Platform/UI/Button.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <memory>
#include <string>

class HomeCardButton : public UI::Button {
public:
    enum class Style { Hero, Tile, Row };

    HomeCardButton(Style style, const std::string& title, const std::string& subtitle, const std::string& imageName);

    Style style() const { return style_; }
    std::shared_ptr<UI::Label> titleLabel;
    std::shared_ptr<UI::Label> subtitleLabel;
    std::shared_ptr<UI::ImageView> art;

    void layoutSubviews() override;

private:
    Style style_;
    std::shared_ptr<UI::GradientLayer> gradient_;
    std::shared_ptr<UI::View> iconBackdrop_;
    std::shared_ptr<UI::GradientLayer> iconGradient_;
    std::shared_ptr<UI::ImageView> chevron_;
    std::shared_ptr<UI::View> pill_;
    std::shared_ptr<UI::Label> pillLabel_;
};
