#pragma once
// The row cell of the song lists (the boost screen's and the 3D-audio list's): artwork, title,
// artist and a more-options button whose tag carries the row's song identifier. The cell is the
// prototype "idSongListCell" of the song-list scenes: made with its views and outlets connected,
// filled by the lists. It has no behaviour of its own.
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/TableViewCell.h"

#include <string>

class TableViewCellSongListDetail : public UI::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "idSongListCell";
    static constexpr double kRowHeight = 72;

    explicit TableViewCellSongListDetail(std::string reuseIdentifier = TableViewCellSongListDetail::kReuseIdentifier);

    UI::Outlet<UI::View> viewSongListDetail{"viewSongListDetail"};
    UI::Outlet<UI::ImageView> imageViewSongIcon{"imageViewSongIcon"};
    UI::Outlet<UI::Label> labelSongName{"labelSongName"};
    UI::Outlet<UI::Label> labelSongDescription{"labelSongDescription"};
    UI::Outlet<UI::Button> buttonOpenMoreOptions{"buttonOpenMoreOptions"};

    void awakeFromNib() {}
    void setSelected(bool selected, bool animated = false) override;

    double preferredHeight(double width) override;
    void layoutSubviews() override;
};
