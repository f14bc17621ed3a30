/*
 * Lays out an album row in code: a square thumbnail, the album name above the asset count, and a
 * chevron at the trailing edge. The constructor styles the views from Theme and binds three of
 * them to outlets; the chevron is kept only as a member. The row height is fixed, and
 * layoutSubviews positions everything from the content bounds.
 */
#include "tableCellAlbumList.h"

#include "Toolkit/Theme.h"

#include "Platform/UI/Image.h"

tableCellAlbumList::tableCellAlbumList(std::string reuseIdentifier) : UI::TableViewCell(std::move(reuseIdentifier))
{
    setBackgroundColor(Theme::background());
    setSelectionStyle(UI::TableViewCellSelectionStyle::Gray);
    auto thumb = std::make_shared<UI::ImageView>();
    thumb->setContentMode(UI::ContentMode::ScaleAspectFill);
    thumb->setClipsToBounds(true);
    thumb->setBackgroundColor(Theme::surface());
    thumb->setAccessibilityIdentifier("thumbImgView");
    auto name = std::make_shared<UI::Label>();
    name->setFont(Theme::body());
    name->setTextColor(Theme::textPrimary());
    name->setAccessibilityIdentifier("albumNameLbl");
    auto count = std::make_shared<UI::Label>();
    count->setFont(Theme::subtitle());
    count->setTextColor(Theme::textSecondary());
    count->setAccessibilityIdentifier("assetsCountLbl");
    chevron_ = std::make_shared<UI::ImageView>(UI::Image::named("pickerChevron"));
    chevron_->setContentMode(UI::ContentMode::Center);
    // Added in this order, so later views draw over earlier ones wherever they overlap.
    for (const auto& view : std::vector<std::shared_ptr<UI::View>>{thumb, name, count, chevron_}) contentView()->addSubview(view);
    thumbImgView = thumb;
    albumNameLbl = name;
    assetsCountLbl = count;
}

// The width is ignored, so every row has the same height.
double tableCellAlbumList::preferredHeight(double /*width*/)
{
    return kRowHeight;
}

void tableCellAlbumList::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    const UI::Rect b = contentView()->bounds();
    const double side = 64;
    const double left = Theme::kSpace16;
    // The thumbnail is 64 points square, 16 points from the left edge and centred vertically.
    thumbImgView->setFrame({left, (b.height() - side) / 2, side, side});
    const double textLeft = left + side + Theme::kSpace16;
    // The text starts at 16 + 64 + 16 = 96 points and leaves 44 on the right for the chevron. A
    // 375-point row gives 235 points; a row narrower than 140 gives 0 rather than a negative
    // width.
    const double textWidth = std::max(0.0, b.width() - textLeft - 44);
    // The name ends at the vertical centre, and the count starts 2 points below it.
    albumNameLbl->setFrame({textLeft, b.height() / 2 - 24, textWidth, 24});
    assetsCountLbl->setFrame({textLeft, b.height() / 2 + 2, textWidth, 20});
    // The chevron is 24 points square, with its trailing edge 16 points in (x = width - 40).
    chevron_->setFrame({b.width() - 40, (b.height() - 24) / 2, 24, 24});
}
