/*
 * Implements the sheet building blocks: a gradient pill button, a header with cancel, title and
 * optional action, tappable rows, and a scrolling list that groups rows into rounded cards. The
 * controls repaint themselves from their enabled or highlighted state in draw, and stateDidChange
 * forces that redraw. SheetList::setSections rebuilds the whole view tree from scratch each time
 * it is called. It tags separator views with 1 so that layoutSubviews can find and place them
 * among a card's rows, and it keeps titles_ and cards_ index-aligned with sections_.
 */
#include "Platform/UI/SheetViews.h"

#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Path.h"
#include "Platform/UI/SheetTheme.h"

#include <algorithm>

namespace UI {

namespace {

std::shared_ptr<Image> templateImage(const std::string& name)
{
    auto image = Image::named(name);
    // A missing resource gives a null image, not a failure; the image views then simply show
    // nothing.
    return image ? image->withRenderingMode(ImageRenderingMode::AlwaysTemplate) : nullptr;
}

std::shared_ptr<Label> makeLabel(const Font& font, const Color& color)
{
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

} // namespace

// ---- PillButton ----

PillButton::PillButton() : Button(ButtonType::Custom)
{
    titleLabel()->setFont(Font::systemFont(15, FontWeight::Semibold));
    setTitleColor(SheetTheme::onAccent());
    // A disabled pill shows secondary text on the plain card fill that draw paints.
    setTitleColor(SheetTheme::secondaryText(), ControlState::Disabled);
    setContentEdgeInsets({8, 16, 8, 16});
}

Size PillButton::intrinsicContentSize() const
{
    Size s = Button::intrinsicContentSize();
    // The width grows with the title but never drops below 64, and the height is always 36. For
    // example, a title measuring 40 wide gives a 64×36 pill.
    return {std::max(s.width, 64.0), 36};
}

void PillButton::stateDidChange()
{
    Button::stateDidChange();
    // The look depends on the enabled and highlighted states, so any state change must repaint.
    setNeedsDisplay();
}

void PillButton::draw(const Rect&, GraphicsContext& ctx)
{
    Rect b = bounds();
    Path capsule = Path::roundedRect(b, b.height() / 2);
    ctx.save();
    // Clipping to a capsule whose radius is half the height keeps both the gradient and the
    // pressed overlay inside the rounded ends; restore undoes the clip.
    ctx.clipTo(capsule);
    if (!isEnabled()) {
        ctx.setFillColor(SheetTheme::card());
        ctx.fill(b);
    } else {
        // The gradient runs horizontally across the middle, from accentStart at the left edge to
        // accentEnd at the right.
        ctx.fillLinearGradient(b, {SheetTheme::accentStart(), SheetTheme::accentEnd()}, {0, 1}, {b.minX(), b.midY()},
                               {b.maxX(), b.midY()});
        if (isHighlighted()) {
            // Pressed: an 18% black wash over the gradient.
            ctx.setFillColor(Color::white(0, 0.18));
            ctx.fill(b);
        }
    }
    ctx.restore();
}

// ---- SheetHeader ----

SheetHeader::SheetHeader(const std::string& idPrefix, const std::string& title, const std::string& cancelTitle,
                         std::optional<std::string> actionTitle)
{
    setBackgroundColor(std::nullopt);
    cancel_ = Button::make(ButtonType::Custom);
    cancel_->setTitle(cancelTitle);
    cancel_->titleLabel()->setFont(SheetTheme::body());
    cancel_->setTitleColor(SheetTheme::accentText());
    // Pressed, the cancel title fades to half alpha instead of changing colour.
    cancel_->setTitleColor(SheetTheme::accentText().withAlpha(0.5), ControlState::Highlighted);
    cancel_->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    cancel_->setAccessibilityIdentifier(idPrefix + ".cancel");
    addSubview(cancel_);

    title_ = makeLabel(SheetTheme::title(), SheetTheme::primaryText());
    title_->setText(title);
    title_->setTextAlignment(TextAlignment::Center);
    title_->setAccessibilityIdentifier(idPrefix + ".title");
    addSubview(title_);

    // Without an action title, action_ stays null; layout and actionButton() rely on that.
    if (actionTitle) {
        action_ = std::make_shared<PillButton>();
        action_->setTitle(*actionTitle);
        action_->setAccessibilityIdentifier(idPrefix + ".action");
        addSubview(action_);
    }
}

void SheetHeader::setShowsGrabber(bool shows)
{
    grabber_ = shows;
    setNeedsDisplay();
}

void SheetHeader::layoutSubviews()
{
    Rect b = bounds();
    // A grabber takes 12 points at the top, otherwise 4. At kHeight 64 with a grabber, rowH = 52,
    // and the 44-tall cancel button sits at y = 12 + 4 = 16.
    double top = grabber_ ? 12 : 4;
    double rowH = b.height() - top;
    double side = SheetTheme::kMargin;
    // The cancel button is at least 60 wide, so short titles still give a usable tap area.
    double cancelW = std::max(60.0, cancel_->intrinsicContentSize().width);
    cancel_->setFrame({side, top + (rowH - 44) / 2, cancelW, 44});
    double actionW = 0;
    if (action_) {
        Size s = action_->intrinsicContentSize();
        actionW = s.width;
        action_->setFrame({b.maxX() - side - actionW, top + (rowH - s.height) / 2, actionW, s.height});
    }
    // Both sides reserve the wider of the two buttons, which keeps the title centred. For example,
    // cancel 60, action 80 and a margin of 16 give reserve = 104 on each side and a title width of
    // b.width − 208, clamped at 0.
    double reserve = std::max(cancelW, actionW) + side + 8;
    title_->setFrame({reserve, top, std::max(0.0, b.width() - 2 * reserve), rowH});
}

void SheetHeader::draw(const Rect&, GraphicsContext& ctx)
{
    Rect b = bounds();
    if (grabber_) {
        ctx.setFillColor(SheetTheme::hairline());
        // The grabber is a 36×5 rounded bar centred horizontally.
        ctx.fill(Path::roundedRect({b.midX() - 18, SheetTheme::kGrabberTop, 36, 5}, 2.5));
    }
    ctx.setFillColor(SheetTheme::hairline());
    // A half-point hairline along the bottom edge separates the header from the content below.
    ctx.fill(Rect{0, b.maxY() - 0.5, b.width(), 0.5});
}

// ---- SheetRow ----

SheetRow::SheetRow(const std::string& identifier, const std::string& icon, const std::string& title,
                   std::optional<std::string> subtitle, bool chevron)
{
    setAccessibilityIdentifier(identifier);
    icon_ = std::make_shared<ImageView>(templateImage(icon));
    icon_->setContentMode(ContentMode::ScaleAspectFit);
    icon_->setTintColor(SheetTheme::accentText());
    // The row's subviews ignore touches, so every tap inside the row reaches the row control
    // itself.
    icon_->setUserInteractionEnabled(false);
    addSubview(icon_);
    title_ = makeLabel(SheetTheme::body(), SheetTheme::primaryText());
    title_->setText(title);
    title_->setUserInteractionEnabled(false);
    addSubview(title_);
    if (subtitle) {
        subtitle_ = makeLabel(SheetTheme::caption(), SheetTheme::secondaryText());
        subtitle_->setText(*subtitle);
        subtitle_->setUserInteractionEnabled(false);
        addSubview(subtitle_);
    }
    if (chevron) {
        chevron_ = std::make_shared<ImageView>(templateImage("sheet-chevron"));
        chevron_->setTintColor(SheetTheme::tertiary());
        chevron_->setContentMode(ContentMode::ScaleAspectFit);
        chevron_->setUserInteractionEnabled(false);
        addSubview(chevron_);
    }
}

void SheetRow::setIconColor(const Color& color) { icon_->setTintColor(color); }
void SheetRow::setTitleColor(const Color& color) { title_->setTextColor(color); }

void SheetRow::setChecked(bool checked)
{
    // Setting the same value again does nothing, which avoids a needless layout pass.
    if (checked == checked_) return;
    checked_ = checked;
    // The checkmark view is created lazily on the first check and only hidden afterwards, never
    // removed.
    if (checked && !check_) {
        check_ = std::make_shared<ImageView>(templateImage("sheet-check"));
        check_->setTintColor(SheetTheme::accentEnd());
        check_->setContentMode(ContentMode::ScaleAspectFit);
        check_->setUserInteractionEnabled(false);
        addSubview(check_);
    }
    if (check_) check_->setHidden(!checked);
    setNeedsLayout();
}

std::string SheetRow::accessibilityValue() const { return title_->text(); }

void SheetRow::layoutSubviews()
{
    Rect b = bounds();
    double m = SheetTheme::kMargin;
    icon_->setFrame({m, (b.height() - 24) / 2, 24, 24});
    // Text starts after the margin, the 24-point icon and a 14-point gap.
    double x = m + 24 + 14;
    double trailing = m;
    if (chevron_) {
        chevron_->setFrame({b.maxX() - m - 16, (b.height() - 16) / 2, 16, 16});
        // trailing collects the width taken by trailing accessories: 24 for the chevron, then 30
        // for the check, which sits to the chevron's left.
        trailing += 24;
    }
    if (check_) {
        check_->setFrame({b.maxX() - trailing - 22, (b.height() - 22) / 2, 22, 22});
        trailing += 30;
    }
    double w = std::max(0.0, b.width() - x - trailing);
    if (subtitle_) {
        double th = SheetTheme::body().lineHeight() + 2;
        double sh = SheetTheme::caption().lineHeight() + 2;
        // Centres the two-line block of title, 2-point gap and subtitle vertically in the row.
        double top = (b.height() - th - sh - 2) / 2;
        title_->setFrame({x, top, w, th});
        subtitle_->setFrame({x, top + th + 2, w, sh});
    } else {
        title_->setFrame({x, 0, w, b.height()});
    }
}

// Only the highlight fill in draw depends on state, so a repaint is enough.
void SheetRow::stateDidChange() { setNeedsDisplay(); }

void SheetRow::draw(const Rect&, GraphicsContext& ctx)
{
    if (isHighlighted()) {
        ctx.setFillColor(SheetTheme::cardPressed());
        ctx.fill(bounds());
    }
}

// ---- SheetList ----

SheetList::SheetList()
{
    setBackgroundColor(std::nullopt);
    empty_ = makeLabel(SheetTheme::subtitle(), SheetTheme::secondaryText());
    empty_->setTextAlignment(TextAlignment::Center);
    empty_->setNumberOfLines(0);
    empty_->setHidden(true);
    empty_->setAccessibilityIdentifier("sheetList.empty");
    addSubview(empty_);
}

void SheetList::setSections(std::vector<Section> sections)
{
    // The previous cards and titles leave the view tree. The old rows go with their cards because
    // they were subviews of them.
    for (auto& c : cards_) c->removeFromSuperview();
    for (auto& t : titles_) t->removeFromSuperview();
    cards_.clear();
    titles_.clear();
    sections_ = std::move(sections);
    bool any = false;
    for (auto& s : sections_) {
        auto title = makeLabel(Font::systemFont(13, FontWeight::Semibold), SheetTheme::secondaryText());
        title->setText(s.title);
        // A section title shows only when it has text and the section has rows.
        title->setHidden(s.title.empty() || s.rows.empty());
        addSubview(title);
        titles_.push_back(title);
        auto card = std::make_shared<View>();
        card->setBackgroundColor(SheetTheme::card());
        card->layer().setCornerRadius(SheetTheme::kCardRadius);
        card->setClipsToBounds(true);
        card->setHidden(s.rows.empty());
        for (std::size_t i = 0; i < s.rows.size(); ++i) {
            card->addSubview(s.rows[i]);
            // Separators go only between rows, so n rows get n − 1 lines.
            if (i + 1 < s.rows.size()) {
                auto line = std::make_shared<View>();
                line->setBackgroundColor(SheetTheme::hairline());
                line->setUserInteractionEnabled(false);
                // Tag 1 is how layoutSubviews tells separators apart from rows inside a card.
                line->setTag(1);
                card->addSubview(line);
            }
        }
        any = any || !s.rows.empty();
        addSubview(card);
        cards_.push_back(card);
    }
    empty_->setHidden(any);
    // The new titles and cards were added after empty_, so it must be raised again to stay on top.
    bringSubviewToFront(empty_.get());
    // The list scrolls back to its top for each new set of sections.
    setContentOffset(minimumContentOffset());
    setNeedsLayout();
}

void SheetList::setEmptyMessage(const std::string& message) { empty_->setText(message); }

void SheetList::setTopInset(double inset)
{
    topInset_ = inset;
    setNeedsLayout();
}

void SheetList::layoutSubviews()
{
    ScrollView::layoutSubviews();
    Rect b = bounds();
    double m = SheetTheme::kMargin;
    // Content is at most 600 wide and centred, so it does not stretch across wide screens.
    double width = std::min(b.width() - 2 * m, 600.0);
    double x = (b.width() - width) / 2;
    double y = topInset_;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& rows = sections_[s].rows;
        // Empty sections take no space at all: neither their title nor a gap is added to y.
        if (rows.empty()) continue;
        if (!titles_[s]->isHidden()) {
            titles_[s]->setFrame({x + 4, y + 8, width - 8, 20});
            y += 32;
        }
        double rowY = 0;
        std::size_t line = 0;
        for (auto& row : rows) {
            row->setFrame({0, rowY, width, SheetTheme::kRowHeight});
            rowY += SheetTheme::kRowHeight;
        }
        // The k-th separator is placed at the bottom of the k-th row, at k × 56 − 0.5, starting at
        // x 54 so it lines up with the text rather than the icon.
        for (auto& sub : cards_[s]->subviews()) {
            if (sub->tag() != 1) continue;
            ++line;
            sub->setFrame({54, line * SheetTheme::kRowHeight - 0.5, width - 54, 0.5});
        }
        cards_[s]->setFrame({x, y, width, rowY});
        // Each card is followed by a 20-point gap.
        y += rowY + 20;
    }
    double visibleH = b.height() - contentInset().top - contentInset().bottom;
    // The empty message sits about 60 points above the middle of the visible area below the top
    // inset, and never above that inset.
    empty_->setFrame({x + 16, topInset_ + std::max(0.0, (visibleH - topInset_) / 2 - 60), width - 32, 80});
    Size content{b.width(), y + 16};
    // The content height is the stacked sections plus 16 of bottom padding; the size is set only
    // when it actually changes.
    if (content.width != contentSize().width || content.height != contentSize().height) setContentSize(content);
}

} // namespace UI
