/*
 * Builds the asset-grid tile in code: an aspect-filled thumbnail covering the tile, a play icon
 * and a check box. Each view is also bound to an outlet and tagged with an accessibility
 * identifier. prepareForReuse clears the thumbnail and the asset identifier, and layoutSubviews
 * positions the three views from the content bounds.
 */
#include "collectionCellAssetsInAlbum.h"

#include "Toolkit/Theme.h"

#include "Platform/UI/Image.h"

collectionCellAssetsInAlbum::collectionCellAssetsInAlbum()
{
    auto image = std::make_shared<UI::ImageView>();
    image->setContentMode(UI::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    image->setBackgroundColor(Theme::surface());
    image->setAccessibilityIdentifier("assetImageView");
    auto check = std::make_shared<UI::Button>();
    check->setImage(UI::Image::named("pickerCheckOff"), UI::ControlState::Normal);
    check->setImage(UI::Image::named("pickerCheckOn"), UI::ControlState::Selected);
    check->setUserInteractionEnabled(false); // the tile's tap selects; the box only shows it
    check->setAccessibilityIdentifier("checkBoxBtn");
    auto play = std::make_shared<UI::ImageView>(UI::Image::named("pickerPlay"));
    play->setContentMode(UI::ContentMode::Center);
    play->setAccessibilityIdentifier("playImgView");
    // Added in this order, so the check box draws above the play icon and both draw above the
    // thumbnail.
    contentView()->addSubview(image);
    contentView()->addSubview(play);
    contentView()->addSubview(check);
    assetImageView = image;
    checkBoxBtn = check;
    playImgView = play;
}

void collectionCellAssetsInAlbum::prepareForReuse()
{
    UI::CollectionViewCell::prepareForReuse();
    assetImageView->setImage(nullptr);
    // Cleared along with the image so that the reused tile no longer names the previous asset.
    representedAssetIdentifier.clear();
}

void collectionCellAssetsInAlbum::layoutSubviews()
{
    UI::CollectionViewCell::layoutSubviews();
    const UI::Rect b = contentView()->bounds();
    assetImageView->setFrame(b);
    // The check box is 32 points square, 2 points in from the top and trailing edges (x = width -
    // 34). The play icon is 24 points square, 6 points in from the left and bottom (y = height -
    // 30).
    checkBoxBtn->setFrame({b.width() - 34, 2, 32, 32});
    playImgView->setFrame({6, b.height() - 30, 24, 24});
}
