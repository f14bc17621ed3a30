#pragma once
// A tile of the picker's asset grid (reuse identifier "collectionCellAssetsInAlbum"): the
// thumbnail, the check box (its selected state is the check mark) and the play icon that marks a
// video. The tile remembers which asset it shows, so a late thumbnail for an asset it no longer
// shows is not applied. Preparing it for reuse clears the thumbnail.
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionViewCell.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Nib.h"

#include <string>

class collectionCellAssetsInAlbum : public UI::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "collectionCellAssetsInAlbum";

    collectionCellAssetsInAlbum();

    UI::Outlet<UI::ImageView> assetImageView{"assetImageView"};
    UI::Outlet<UI::Button> checkBoxBtn{"checkBoxBtn"};
    UI::Outlet<UI::ImageView> playImgView{"playImgView"};

    std::string representedAssetIdentifier;

    void prepareForReuse() override;
    void layoutSubviews() override;
};
