/*
 * Builds a song-list row in code: a rounded surface card inset in the content view holds artwork,
 * title, subtitle and a more-options button, each tagged with the accessibility identifier its
 * outlet is named by. The constructor makes the views and fills the outlets, and layoutSubviews
 * places them by fixed sizes from the content view's bounds.
 */
#include "AppShell/TableViewCellSongListDetail.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"

namespace {

// The app's dark palette (look: background 0C0C0F, surfaces one step lighter).
UI::Color surface() { return UI::Color::rgb(0x16 / 255.0, 0x16 / 255.0, 0x1B / 255.0); }
UI::Color secondaryText() { return UI::Color::rgb(0xA1 / 255.0, 0xA1 / 255.0, 0xAA / 255.0); }

} // namespace

TableViewCellSongListDetail::TableViewCellSongListDetail(std::string reuseIdentifierText)
    : UI::TableViewCell(std::move(reuseIdentifierText))
{
    // The cell stays clear with no selection style, so only the card shows and taps do not tint
    // the row.
    setBackgroundColor(UI::Color::clearColor());
    setSelectionStyle(UI::TableViewCellSelectionStyle::None);

    auto container = std::make_shared<UI::View>();
    container->setAccessibilityIdentifier("viewSongListDetail");
    container->setBackgroundColor(surface());
    container->layer().setCornerRadius(12);
    contentView()->addSubview(container);

    auto icon = std::make_shared<UI::ImageView>();
    icon->setAccessibilityIdentifier("imageViewSongIcon");
    icon->setContentMode(UI::ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->layer().setCornerRadius(10);
    container->addSubview(icon);

    auto name = std::make_shared<UI::Label>();
    name->setAccessibilityIdentifier("labelSongName");
    name->setFont(UI::Font::systemFont(17));
    name->setTextColor(UI::Color::whiteColor());
    container->addSubview(name);

    auto description = std::make_shared<UI::Label>();
    description->setAccessibilityIdentifier("labelSongDescription");
    description->setFont(UI::Font::systemFont(15));
    description->setTextColor(secondaryText());
    container->addSubview(description);

    auto more = UI::Button::make(UI::ButtonType::Custom);
    more->setAccessibilityIdentifier("buttonOpenMoreOptions");
    more->setImage(UI::Image::named("song_more_options"));
    container->addSubview(more);

    // The outlets are filled after every view is in the tree; layoutSubviews sets frames on all
    // five of them.
    viewSongListDetail = container;
    imageViewSongIcon = icon;
    labelSongName = name;
    labelSongDescription = description;
    buttonOpenMoreOptions = more;
}

void TableViewCellSongListDetail::setSelected(bool selected, bool animated)
{
    UI::TableViewCell::setSelected(selected, animated);
}

double TableViewCellSongListDetail::preferredHeight(double /*width*/)
{
    // Every row is the same height whatever the width.
    return kRowHeight;
}

void TableViewCellSongListDetail::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    const UI::Rect b = contentView()->bounds();
    // Content wider than 700 gets 20-point side margins instead of 16, and the card is inset 4
    // points at top and bottom.
    const double side = b.width() > 700 ? 20 : 16;
    const UI::Rect box{side, 4, b.width() - 2 * side, b.height() - 8};
    viewSongListDetail->setFrame(box);
    const double art = 48;
    imageViewSongIcon->setFrame({12, (box.height() - art) / 2, art, art});
    const double textLeft = 12 + art + 12;
    // At width 375 and height 72 the card is 343 by 64: the icon sits at y 8, the text starts at x
    // 72 and is 223 wide, leaving room for the 44-point button plus 4. The title sits at y 10, the
    // subtitle at y 34, and the button at x 295, y 10.
    const double textWidth = box.width() - textLeft - 44 - 4;
    labelSongName->setFrame({textLeft, box.height() / 2 - 22, textWidth, 22});
    labelSongDescription->setFrame({textLeft, box.height() / 2 + 2, textWidth, 20});
    buttonOpenMoreOptions->setFrame({box.width() - 44 - 4, (box.height() - 44) / 2, 44, 44});
}
