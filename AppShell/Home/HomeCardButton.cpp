/*
 * Builds a home-screen card button in one of three styles and lays it out by hand. The constructor
 * creates the title, the subtitle and the art, plus only the extra views its style uses: a
 * gradient disc for Tile, a rounded icon tile and a chevron for Row, and a full-card gradient with
 * a labelled pill for Hero. layoutSubviews switches on the stored style, so it touches only those
 * views. On each pass it reads the bounds and the tablet check, which give larger spacing and
 * sizes on a tablet.
 */
#include "AppShell/Home/HomeCardButton.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Screen.h"
#include "Toolkit/Theme.h"

#include <algorithm>

namespace {

bool isTablet()
{
    return UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad;
}

std::shared_ptr<UI::Label> makeLabel(const UI::Font& font, const UI::Color& color, int lines)
{
    auto label = std::make_shared<UI::Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    // Labels do not take touches, so a tap anywhere on the card reaches the button.
    label->setUserInteractionEnabled(false);
    return label;
}

std::shared_ptr<UI::GradientLayer> makeAccentGradient()
{
    auto gradient = UI::GradientLayer::make();
    gradient->setColors(Theme::accentGradient());
    gradient->setStartPoint({0, 0});
    gradient->setEndPoint({1, 1});
    return gradient;
}

} // namespace

HomeCardButton::HomeCardButton(Style style, const std::string& title, const std::string& subtitle,
                               const std::string& imageName)
    : UI::Button(UI::ButtonType::Custom), style_(style)
{
    layer().setCornerRadius(Theme::kRadiusCard);
    // Clips the gradient and every subview to the rounded card corners.
    setClipsToBounds(true);
    const bool hero = style == Style::Hero;
    const bool tablet = isTablet();
    if (hero) {
        gradient_ = makeAccentGradient();
        // Inserted at index 0, so the gradient stays behind every other layer of the card.
        layer().insertSublayer(gradient_, 0);
    } else {
        setBackgroundColor(Theme::surface());
        layer().setBorderWidth(1);
        layer().setBorderColor(Theme::hairline());
    }

    // Fonts: Hero gets largeTitle on a tablet and title on a phone, while the other styles get
    // title on a tablet and bodyEmphasis on a phone.
    titleLabel = makeLabel(hero ? (tablet ? Theme::largeTitle() : Theme::title())
                                : (tablet ? Theme::title() : Theme::bodyEmphasis()),
                           hero ? Theme::onAccent() : Theme::textPrimary(), 1);
    titleLabel->setText(title);
    subtitleLabel = makeLabel(hero || tablet ? Theme::subtitle() : Theme::caption(),
                              hero ? Theme::onAccent() : Theme::textSecondary(), style == Style::Row ? 1 : 2);
    subtitleLabel->setText(subtitle);
    art = std::make_shared<UI::ImageView>(UI::Image::named(imageName));
    art->setContentMode(UI::ContentMode::ScaleAspectFit);
    art->setUserInteractionEnabled(false);

    if (style == Style::Tile) {
        iconBackdrop_ = std::make_shared<UI::View>();
        iconBackdrop_->setUserInteractionEnabled(false);
        iconBackdrop_->setClipsToBounds(true);
        iconGradient_ = makeAccentGradient();
        iconBackdrop_->layer().addSublayer(iconGradient_);
        addSubview(iconBackdrop_);
    } else if (style == Style::Row) {
        iconBackdrop_ = std::make_shared<UI::View>();
        iconBackdrop_->setUserInteractionEnabled(false);
        iconBackdrop_->setBackgroundColor(Theme::raisedSurface());
        iconBackdrop_->layer().setCornerRadius(Theme::kRadiusSmall);
        addSubview(iconBackdrop_);
        chevron_ = std::make_shared<UI::ImageView>(UI::Image::named("homeChevron"));
        chevron_->setContentMode(UI::ContentMode::Center);
        chevron_->setUserInteractionEnabled(false);
        addSubview(chevron_);
    } else {
        pill_ = std::make_shared<UI::View>();
        pill_->setUserInteractionEnabled(false);
        pill_->setBackgroundColor(Theme::onAccent());
        addSubview(pill_);
        pillLabel_ = makeLabel(Theme::bodyEmphasis(), Theme::textPrimary(), 1);
        pillLabel_->setText("Boost a song");
        pillLabel_->setTextAlignment(UI::TextAlignment::Center);
        pill_->addSubview(pillLabel_);
    }
    // Added after the backdrops, so the art draws above its icon backdrop and the text above
    // everything else.
    addSubview(art);
    addSubview(titleLabel);
    addSubview(subtitleLabel);
}

void HomeCardButton::layoutSubviews()
{
    UI::Button::layoutSubviews();
    const UI::Rect b = bounds();
    const bool tablet = isTablet();
    const double pad = tablet ? Theme::kSpace24 : Theme::kSpace16;
    switch (style_) {
    case Style::Hero: {
        gradient_->setFrame(b);
        // The art is a square limited by both dimensions. A 343-wide phone card gets at most 343 ×
        // 0.34 = 116.62, unless the height minus two paddings is smaller.
        const double artSide = std::min(b.height() - 2 * pad, b.width() * (tablet ? 0.4 : 0.34));
        art->setFrame({b.width() - pad - artSide, (b.height() - artSide) / 2, artSide, artSide});
        // The text width leaves out the art and three paddings (left, between and right), and it
        // never goes negative on a narrow card.
        const double textWidth = std::max(0.0, b.width() - artSide - 3 * pad);
        const double titleHeight = tablet ? 42 : 28;
        const double subtitleHeight = 44;
        const double pillHeight = tablet ? 48 : 40;
        const double pillWidth = tablet ? 180 : 148;
        const double block = titleHeight + Theme::kSpace4 + subtitleHeight + Theme::kSpace16 + pillHeight;
        // The title, subtitle and pill stack is centred vertically but never starts above the top
        // padding, so on a short card it runs down past the centre.
        double y = std::max(pad, (b.height() - block) / 2);
        titleLabel->setFrame({pad, y, textWidth, titleHeight});
        y += titleHeight + Theme::kSpace4;
        subtitleLabel->setFrame({pad, y, textWidth, subtitleHeight});
        y += subtitleHeight + Theme::kSpace16;
        pill_->setFrame({pad, y, pillWidth, pillHeight});
        // A corner radius of half the height makes the pill a capsule.
        pill_->layer().setCornerRadius(pillHeight / 2);
        pillLabel_->setFrame({0, 0, pillWidth, pillHeight});
        break;
    }
    case Style::Tile: {
        const double disc = tablet ? 64 : 48;
        iconBackdrop_->setFrame({pad, pad, disc, disc});
        // A radius of half the side makes the backdrop a circle; the gradient layer fills it and
        // is clipped to it.
        iconBackdrop_->layer().setCornerRadius(disc / 2);
        iconGradient_->setFrame({0, 0, disc, disc});
        const double icon = tablet ? 32 : 26;
        // Centres the icon in the disc; on a phone that is (48 − 26) / 2 = 11 points in from each
        // side.
        art->setFrame({pad + (disc - icon) / 2, pad + (disc - icon) / 2, icon, icon});
        const double subtitleHeight = tablet ? 40 : 34;
        const double titleHeight = tablet ? 30 : 24;
        // The text is pinned to the bottom: the subtitle sits just above the bottom padding, and
        // the title sits 2 points above the subtitle.
        const double subtitleTop = b.height() - pad - subtitleHeight;
        subtitleLabel->setFrame({pad, subtitleTop, std::max(0.0, b.width() - 2 * pad), subtitleHeight});
        titleLabel->setFrame({pad, subtitleTop - titleHeight - 2, std::max(0.0, b.width() - 2 * pad), titleHeight});
        break;
    }
    case Style::Row: {
        const double tile = tablet ? 52 : 44;
        iconBackdrop_->setFrame({pad, (b.height() - tile) / 2, tile, tile});
        const double icon = 24;
        art->setFrame({pad + (tile - icon) / 2, (b.height() - icon) / 2, icon, icon});
        // The 24-point chevron sits against the right padding, centred vertically.
        chevron_->setFrame({b.width() - pad - 24, (b.height() - 24) / 2, 24, 24});
        const double textX = pad + tile + Theme::kSpace12;
        // Leaves room for the chevron and a kSpace8 gap after the text.
        const double textWidth = std::max(0.0, b.width() - textX - pad - 24 - Theme::kSpace8);
        const double titleHeight = tablet ? 28 : 22;
        const double subtitleHeight = 18;
        // Centres the title, a 2-point gap and the subtitle as one block. A 72-high phone row
        // gives (72 − 22 − 2 − 18) / 2 = 15.
        const double top = (b.height() - titleHeight - 2 - subtitleHeight) / 2;
        titleLabel->setFrame({textX, top, textWidth, titleHeight});
        subtitleLabel->setFrame({textX, top + titleHeight + 2, textWidth, subtitleHeight});
        break;
    }
    }
}
