/*
 * Builds a creation row in code: a rounded card inset in the content view, holding an icon, a name
 * of up to two lines, a date and a right-aligned duration. layoutSubviews recomputes every frame
 * from the current bounds, and the name's height comes from its current text. prepareForReuse
 * blanks the three labels, and highlighting only swaps the card colour. The swipe-action area and
 * radius are taken from the card.
 */
#include "Screens/MyCreation/MyCreationTVC.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kIconSide = 48;
// A row 80 tall gets a card 68 tall.
constexpr double kCardGap = 6;       // above and below each card
constexpr double kDurationWidth = 48;
constexpr double kDateHeight = 18;
} // namespace

MyCreationTVC::MyCreationTVC(std::string reuseIdentifier) : UI::TableViewCell(std::move(reuseIdentifier))
{
    setBackgroundColor(Theme::background());
    contentView()->setBackgroundColor(Theme::background());

    card_ = std::make_shared<UI::View>();
    card_->setBackgroundColor(Theme::surface());
    card_->layer().setCornerRadius(Theme::kRadiusCard);
    contentView()->addSubview(card_);

    icon_ = std::make_shared<UI::ImageView>();
    icon_->setImage(UI::Image::named("creation_row_icon"));
    icon_->setContentMode(UI::ContentMode::ScaleAspectFit);
    card_->addSubview(icon_);

    auto name = std::make_shared<UI::Label>();
    name->setFont(Theme::body());
    name->setTextColor(Theme::textPrimary());
    name->setNumberOfLines(2); // long song titles wrap once rather than lose their level
    auto date = std::make_shared<UI::Label>();
    date->setFont(Theme::caption());
    date->setTextColor(Theme::textSecondary());
    auto duration = std::make_shared<UI::Label>();
    duration->setFont(Theme::captionDigits());
    duration->setTextColor(Theme::textSecondary());
    duration->setTextAlignment(UI::TextAlignment::Right);
    card_->addSubview(name);
    card_->addSubview(date);
    card_->addSubview(duration);
    // The outlets point at the labels made here.
    audioNameLbl = name;
    audioDate = date;
    audioDuration = duration;
}

void MyCreationTVC::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    const UI::Rect b = contentView()->bounds();
    // A centred column no wider than the content width of a tablet.
    const double side = b.width() > Theme::kMaxContentWidthTablet ? Theme::kSideMarginTablet : Theme::kSideMarginPhone;
    // The card is the width minus both side margins, clamped to 0 through kMaxContentWidthTablet,
    // and is centred by (b.width() − width) / 2.
    const double width = std::clamp(b.width() - 2 * side, 0.0, Theme::kMaxContentWidthTablet);
    card_->setFrame(UI::Rect((b.width() - width) / 2, kCardGap, width, std::max(0.0, b.height() - 2 * kCardGap)));
    const UI::Rect c = card_->bounds();
    // Tall rows (tablets) get a larger icon.
    const double iconSide = c.height() > 120 ? kIconSide * 1.5 : kIconSide;
    const double icon = std::min(iconSide, std::max(0.0, c.height() - 2 * Theme::kSpace12));
    icon_->setFrame(UI::Rect(Theme::kSpace12, (c.height() - icon) / 2, icon, icon));
    const double textX = icon_->frame().maxX() + Theme::kSpace12;
    const double durationX = c.width() - Theme::kSpace16 - kDurationWidth;
    const double textWidth = std::max(0.0, durationX - Theme::kSpace8 - textX);
    const double room = std::max(0.0, c.height() - 2 * Theme::kSpace8 - Theme::kSpace4 - kDateHeight);
    // The name takes its fitted height at textWidth, where 1000 only bounds the measure. It is
    // capped by the room left after padding, the gap and the date.
    const double nameHeight = std::min(room, std::ceil(audioNameLbl->sizeThatFits({textWidth, 1000}).height));
    // The name, the gap and the date form one block centred vertically; the duration is centred on
    // its own.
    const double top = (c.height() - (nameHeight + Theme::kSpace4 + kDateHeight)) / 2;
    audioNameLbl->setFrame(UI::Rect(textX, top, textWidth, nameHeight));
    audioDate->setFrame(UI::Rect(textX, top + nameHeight + Theme::kSpace4, textWidth, kDateHeight));
    audioDuration->setFrame(UI::Rect(durationX, (c.height() - kDateHeight) / 2, kDurationWidth, kDateHeight));
}

void MyCreationTVC::prepareForReuse()
{
    UI::TableViewCell::prepareForReuse();
    audioNameLbl->setText("");
    audioDate->setText("");
    audioDuration->setText("");
}

void MyCreationTVC::setHighlighted(bool highlighted, bool animated)
{
    UI::TableViewCell::setHighlighted(highlighted, animated);
    card_->setBackgroundColor(highlighted ? Theme::raisedSurface() : Theme::surface());
}

UI::Rect MyCreationTVC::swipeActionsArea() const
{
    // The card's bounds in the cell's coordinates.
    return card_->convertRectTo(card_->bounds(), this);
}

double MyCreationTVC::swipeActionsCornerRadius() const
{
    return Theme::kRadiusCard;
}
