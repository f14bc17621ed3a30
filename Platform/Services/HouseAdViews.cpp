/*
 * Builds the house ads' views: the colour palette, the "Ad" mark, a gradient capsule for the call
 * to action and the banner content for one creative. Colours are parsed from hex text on every
 * call. The views set up text, colours and subviews when they are built and place everything in
 * layoutSubviews. The banner's layout sets the capsule's font before measuring it with
 * fittingSize, so the capsule's width follows the banner's height.
 */
#include "Platform/Services/HouseAdViews.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/SystemLook.h"

#include <algorithm>
#include <cmath>

namespace Services {
namespace {

// Text that does not parse gives black instead of failing.
UI::Color hex(const char* text)
{
    return UI::Color::fromHex(text).value_or(UI::Color::blackColor());
}

} // namespace

UI::Color AdStyle::background() { return hex("0C0C0F"); }
UI::Color AdStyle::surface() { return hex("16161B"); }
UI::Color AdStyle::raised() { return hex("1E1E24"); }
UI::Color AdStyle::hairline() { return hex("2A2A31"); }
UI::Color AdStyle::textPrimary() { return hex("FFFFFF"); }
UI::Color AdStyle::textSecondary() { return hex("A1A1AA"); }
UI::Color AdStyle::textTertiary() { return UI::SystemLook::tertiaryText(); }
UI::Color AdStyle::accentStart() { return hex("27DAFB"); }
UI::Color AdStyle::accentEnd() { return hex("54FF94"); }
UI::Color AdStyle::onAccent() { return hex("0C0C0F"); }

std::shared_ptr<UI::Label> makeAdBadge(double height)
{
    auto badge = std::make_shared<UI::Label>();
    badge->setText("Ad");
    // The font is 0.62 of the height but never under 9 points, the corner radius is 0.3 of the
    // height and the width is 1.6 of it. A height of 14 gives a 9-point font (8.68 raised), a 4.2
    // radius and a 22.4-point width. The frame sits at the origin, so the caller positions it.
    badge->setFont(UI::Font::systemFont(std::max(9.0, height * 0.62), UI::FontWeight::Bold));
    badge->setTextColor(hex("1A1400"));
    badge->setBackgroundColor(hex("FFD60A"));
    badge->setTextAlignment(UI::TextAlignment::Center);
    badge->layer().setCornerRadius(height * 0.3);
    badge->setClipsToBounds(true);
    badge->setAccessibilityIdentifier("ad.badge");
    badge->setFrame({0, 0, height * 1.6, height});
    return badge;
}

GradientCapsuleView::GradientCapsuleView(const std::string& title, double fontSize)
    : gradient_(UI::GradientLayer::make()), title_(std::make_shared<UI::Label>())
{
    // The gradient runs left to right across the middle. Clipping to bounds lets the corner radius
    // set in layoutSubviews cut both the gradient and the title to the capsule shape.
    gradient_->setColors({AdStyle::accentStart(), AdStyle::accentEnd()});
    gradient_->setStartPoint({0, 0.5});
    gradient_->setEndPoint({1, 0.5});
    layer().addSublayer(gradient_);
    setClipsToBounds(true);
    title_->setText(title);
    title_->setFont(UI::Font::systemFont(fontSize, UI::FontWeight::Semibold));
    title_->setTextColor(AdStyle::onAccent());
    title_->setTextAlignment(UI::TextAlignment::Center);
    addSubview(title_);
}

UI::Size GradientCapsuleView::fittingSize(double height) const
{
    // The width is the title's text width plus 1.1 times the height, rounded up: a 60-point title
    // at height 30 gives 93 by 30. It measures with the title's current font, so any font change
    // must come before this call.
    const double textWidth = title_->intrinsicContentSize().width;
    return {std::ceil(textWidth + height * 1.1), height};
}

void GradientCapsuleView::layoutSubviews()
{
    const UI::Rect b = bounds();
    // The gradient is a layer, so its frame is set here by hand on every layout. A radius of half
    // the height rounds both ends into a capsule.
    gradient_->setFrame(b);
    layer().setCornerRadius(b.height() / 2);
    title_->setFrame(b);
}

// Copies the creative and builds the subviews. The text sizes, the badge's final size and all
// frames are left to layoutSubviews, which depends on the banner's height.
HouseBannerContentView::HouseBannerContentView(const HouseAdCreative& creative)
    : creative_(creative),
      hairline_(std::make_shared<UI::View>()),
      icon_(std::make_shared<UI::ImageView>(UI::Image::named(creative.iconImage))),
      badge_(makeAdBadge(14)),
      headline_(std::make_shared<UI::Label>()),
      body_(std::make_shared<UI::Label>()),
      action_(std::make_shared<GradientCapsuleView>(creative.callToAction, 13))
{
    setBackgroundColor(AdStyle::surface());
    setAccessibilityIdentifier("ad.banner.content");
    hairline_->setBackgroundColor(AdStyle::hairline());
    icon_->setContentMode(UI::ContentMode::ScaleAspectFit);
    icon_->setClipsToBounds(true);
    icon_->setAccessibilityIdentifier("ad.banner.icon");
    headline_->setText(creative.headline);
    headline_->setTextColor(AdStyle::textPrimary());
    headline_->setAccessibilityIdentifier("ad.banner.headline");
    body_->setText(creative.body);
    body_->setTextColor(AdStyle::textSecondary());
    body_->setAccessibilityIdentifier("ad.banner.body");
    action_->setAccessibilityIdentifier("ad.banner.action");
    // Subviews are added in this order: the hairline first and the call to action last.
    for (const auto& v : std::vector<std::shared_ptr<UI::View>>{hairline_, icon_, headline_, body_, badge_, action_})
        addSubview(v);
}

void HouseBannerContentView::layoutSubviews()
{
    const UI::Rect b = bounds();
    // A bounds height of 80 or more takes the tall metrics, so a 90-point banner is tall and a
    // 50-point one is compact.
    const bool tall = b.height() >= 80; // a tablet banner
    const double pad = tall ? 16 : 8;
    const double iconSize = tall ? 58 : 34;
    const double actionHeight = tall ? 40 : 30;
    const double headlineSize = tall ? 17 : 14;
    const double bodySize = tall ? 15 : 12;
    const double badgeHeight = tall ? 18 : 14;

    hairline_->setFrame({0, 0, b.width(), 1});
    icon_->setFrame({pad, (b.height() - iconSize) / 2, iconSize, iconSize});
    icon_->layer().setCornerRadius(iconSize * 0.22);

    // The capsule's font is set before fittingSize measures it, so the measured width matches the
    // font the capsule will show.
    action_->titleLabel().setFont(UI::Font::systemFont(tall ? 16 : 13, UI::FontWeight::Semibold));
    const UI::Size actionSize = action_->fittingSize(actionHeight);
    action_->setFrame({b.width() - pad - actionSize.width, (b.height() - actionHeight) / 2, actionSize.width,
                       actionHeight});

    // The text column starts after the icon and ends a gap before the capsule, so the capsule's
    // frame must already be set. In the compact case the column starts at 8 + 34 + 10 = 52, and
    // its width is clamped at zero when the capsule crowds it out.
    const double textX = pad + iconSize + (tall ? 14 : 10);
    const double textWidth = std::max(0.0, action_->frame().x() - (tall ? 16 : 10) - textX);
    headline_->setFont(UI::Font::systemFont(headlineSize, UI::FontWeight::Semibold));
    body_->setFont(UI::Font::systemFont(bodySize));
    body_->setNumberOfLines(tall ? 2 : 1);
    const double headlineHeight = std::ceil(headline_->font().lineHeight());
    const double bodyHeight = std::ceil(body_->font().lineHeight()) * (tall ? 2 : 1);
    const double gap = tall ? 4 : 1;
    // Centres the headline, gap and body as one block. For a compact banner of 50 with line
    // heights of, say, 17 and 15, top is (50 - 17 - 1 - 15) / 2 = 8.5.
    const double top = (b.height() - headlineHeight - gap - bodyHeight) / 2;

    const double badgeWidth = badgeHeight * 1.6;
    // The badge built at height 14 is resized here to the layout's badge height (14 or 18),
    // keeping the font and radius proportions of makeAdBadge.
    badge_->setFont(UI::Font::systemFont(badgeHeight * 0.62, UI::FontWeight::Bold));
    badge_->layer().setCornerRadius(badgeHeight * 0.3);
    // The badge sits at the start of the headline's line, centred on it, and the headline follows
    // 6 points after. In the compact case it starts at 52 + 22.4 + 6 = 80.4.
    badge_->setFrame({textX, top + (headlineHeight - badgeHeight) / 2, badgeWidth, badgeHeight});
    const double headlineX = textX + badgeWidth + 6;
    headline_->setFrame({headlineX, top, std::max(0.0, textX + textWidth - headlineX), headlineHeight});
    // The body spans the full text width under the headline, starting at the column's start rather
    // than after the badge.
    body_->setFrame({textX, top + headlineHeight + gap, textWidth, bodyHeight});
}

} // namespace Services
