/*
 * Builds one options-grid row by hand. The constructor creates every subview once and nests the
 * image inside the tile. layoutSubviews places them all from the content view's bounds, with
 * larger sizes on a tablet. setHighlighted shows a rounded backdrop while the row is pressed, and
 * prepareForReuse clears the row before it is filled again. The highlight is added first so it
 * sits behind the tile, title, chevron and divider.
 */
#include "AppShell/Options/optionCell.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Screen.h"
#include "Toolkit/Theme.h"

#include <algorithm>

namespace {

bool isTablet()
{
    // Read from the main screen's profile on every call, so the constructor's font choice and
    // every layout pass use the same check.
    return UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad;
}

} // namespace

optionCell::optionCell()
{
    setBackgroundColor(std::nullopt);
    highlight_ = std::make_shared<UI::View>();
    highlight_->setBackgroundColor(Theme::raisedSurface());
    highlight_->setHidden(true);
    highlight_->layer().setCornerRadius(Theme::kRadiusSmall);
    tile_ = std::make_shared<UI::View>();
    tile_->setBackgroundColor(Theme::raisedSurface());
    tile_->layer().setCornerRadius(Theme::kRadiusSmall);
    optionImage = std::make_shared<UI::ImageView>();
    optionImage->setContentMode(UI::ContentMode::ScaleAspectFit);
    optionImage->setAccessibilityIdentifier("optionImage");
    optionTypeName = std::make_shared<UI::Label>();
    optionTypeName->setFont(isTablet() ? Theme::title() : Theme::body());
    optionTypeName->setTextColor(Theme::textPrimary());
    optionTypeName->setAccessibilityIdentifier("optionTypeName");
    chevron_ = std::make_shared<UI::ImageView>(UI::Image::named("optionsChevron"));
    chevron_->setContentMode(UI::ContentMode::Center);
    dividerView = std::make_shared<UI::ImageView>();
    dividerView->setBackgroundColor(Theme::hairline());
    dividerView->setAccessibilityIdentifier("dividerView");
    auto content = contentView();
    content->addSubview(highlight_);
    content->addSubview(tile_);
    tile_->addSubview(optionImage);
    content->addSubview(optionTypeName);
    content->addSubview(chevron_);
    content->addSubview(dividerView);
}

void optionCell::layoutSubviews()
{
    UI::CollectionViewCell::layoutSubviews();
    const UI::Rect b = contentView()->bounds();
    const bool tablet = isTablet();
    const double padding = tablet ? Theme::kSpace24 : Theme::kSpace16;
    const double tileSide = tablet ? 56 : 40;
    const double icon = tablet ? 32 : 24;
    const double left = kCardInset + padding;
    const double right = b.width() - kCardInset - padding;
    // The highlight is inset 4 inside the card on every side: on a 320-wide, 60-tall cell that
    // gives x 14, width 320 - 20 - 8 = 292 and height 52. The max calls keep sizes from going
    // negative on tiny cells.
    highlight_->setFrame({kCardInset + 4, 4, std::max(0.0, b.width() - 2 * kCardInset - 8), std::max(0.0, b.height() - 8)});
    tile_->setFrame({left, (b.height() - tileSide) / 2, tileSide, tileSide});
    // The image is centered in the tile's own coordinates: (40 - 24) / 2 = 8 on a phone and (56 -
    // 32) / 2 = 12 on a tablet.
    optionImage->setFrame({(tileSide - icon) / 2, (tileSide - icon) / 2, icon, icon});
    const double textX = left + tileSide + (tablet ? Theme::kSpace16 : Theme::kSpace12);
    chevron_->setFrame({right - 24, (b.height() - 24) / 2, 24, 24});
    // The title ends 24 points for the chevron plus kSpace8 before the right padding, so long
    // titles stop short of the chevron.
    optionTypeName->setFrame({textX, 0, std::max(0.0, right - 24 - Theme::kSpace8 - textX), b.height()});
    dividerView->setFrame({textX, b.height() - 1, std::max(0.0, right - textX), 1});
}

void optionCell::setHighlighted(bool highlighted)
{
    UI::CollectionViewCell::setHighlighted(highlighted);
    highlight_->setHidden(!highlighted);
}

void optionCell::prepareForReuse()
{
    UI::CollectionViewCell::prepareForReuse();
    optionImage->setImage(nullptr);
    optionTypeName->setText("");
    // The divider starts hidden on each reused row, so whoever fills the cell must show it again
    // where it belongs.
    dividerView->setHidden(true);
    highlight_->setHidden(true);
}
