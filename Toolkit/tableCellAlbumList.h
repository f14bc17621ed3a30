#pragma once
// A row of the picker's album list (reuse identifier "tableCellAlbumList"): the album's
// thumbnail, its title and the count text. The row remembers which album it shows, so a
// thumbnail that arrives after the row was reused for another album is not applied.
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/TableViewCell.h"

#include <string>

class tableCellAlbumList : public UI::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "tableCellAlbumList";
    static constexpr double kRowHeight = 88;

    explicit tableCellAlbumList(std::string reuseIdentifier = kReuseIdentifier);

    UI::Outlet<UI::ImageView> thumbImgView{"thumbImgView"};
    UI::Outlet<UI::Label> albumNameLbl{"albumNameLbl"};
    UI::Outlet<UI::Label> assetsCountLbl{"assetsCountLbl"};

    // The album the row was last configured for.
    std::string representedAlbumIdentifier;

    double preferredHeight(double width) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UI::ImageView> chevron_;
};
