/*
 * Builds a table row from two full-size subviews added in order: a hidden tint view below, then a
 * content view that holds the text label and image view, each made only when first asked for. The
 * selection style, selected flag and highlighted flag all feed one routine that shows or hides the
 * tint. prepareForReuse clears both flags and restores alpha and transform before the row is
 * handed out again. preferredHeight and layoutSubviews use the same horizontal sums (margin,
 * optional image slot, margin), so the measured height matches the width the label is given.
 */
#include "Platform/UI/TableViewCell.h"

#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <algorithm>

namespace UI {

namespace {
// The tint behind the content while selected or highlighted; the Default and Gray styles both use
// it.
const Color kSelectedBackground = Color::white(0.82);
// With an image shown, text starts at 16 + 28 + 12 = 56 points from the left edge.
constexpr double kImageSize = 28;
constexpr double kImageGap = 12;
} // namespace

// The frame is 320 by 44 until the table sizes the cell.
TableViewCell::TableViewCell(std::string reuseIdentifier) : View(Rect(0, 0, 320, kDefaultHeight)),
                                                            reuseIdentifier_(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::systemBackground());
    setClipsToBounds(true);
    // Added before contentView_, so it draws beneath the content; layoutSubviews keeps its frame
    // equal to the bounds.
    selectionBackground_ = std::make_shared<View>(bounds());
    selectionBackground_->setBackgroundColor(kSelectedBackground);
    selectionBackground_->setHidden(true);
    // Interaction is off so the tint never takes touches meant for the content.
    selectionBackground_->setUserInteractionEnabled(false);
    addSubview(selectionBackground_);
    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
}

TableViewCell::~TableViewCell() = default;

Label* TableViewCell::textLabel()
{
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        // Zero lines lets the text wrap, which is what preferredHeight measures.
        textLabel_->setNumberOfLines(0);
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_.get();
}

ImageView* TableViewCell::imageView()
{
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::ScaleAspectFit);
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_.get();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    selectionStyle_ = style;
    updateSelectionLook();
}

// The animated flag is ignored; the change shows at once.
void TableViewCell::setSelected(bool selected, bool)
{
    selected_ = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    highlighted_ = highlighted;
    updateSelectionLook();
}

void TableViewCell::updateSelectionLook()
{
    // The None style hides the tint even while selected; otherwise either flag shows it.
    bool show = selectionStyle_ != TableViewCellSelectionStyle::None && (selected_ || highlighted_);
    selectionBackground_->setHidden(!show);
}

void TableViewCell::prepareForReuse()
{
    highlighted_ = false;
    selected_ = false;
    updateSelectionLook();
    // Alpha and transform are restored so a cell left faded or shifted by its last row looks
    // normal again.
    setAlpha(1);
    setTransform(AffineTransform::identity());
}

double TableViewCell::preferredHeight(double width)
{
    // A missing label or empty text gives the 44-point default.
    if (!textLabel_ || textLabel_->text().empty()) return kDefaultHeight;
    double left = kMargin + (imageView_ && imageView_->image() ? kImageSize + kImageGap : 0);
    // Example: width 320 with an image gives left = 56 and a label width of 320 - 56 - 16 = 248; a
    // 40-point label makes the row max(44, 40 + 22) = 62.
    Size s = textLabel_->sizeThatFits({std::max(0.0, width - left - kMargin), 0});
    return std::max(kDefaultHeight, s.height + 22);
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    selectionBackground_->setFrame(b);
    contentView_->setFrame(b);
    double x = kMargin;
    if (imageView_) {
        // The image view is hidden whenever it has no image, and the text then starts at the
        // margin.
        bool has = imageView_->image() != nullptr;
        imageView_->setHidden(!has);
        if (has) {
            imageView_->setFrame(Rect(x, (b.height() - kImageSize) / 2, kImageSize, kImageSize));
            x += kImageSize + kImageGap;
        }
    }
    // The label spans the full height, and its width is clamped at zero for narrow cells.
    if (textLabel_) textLabel_->setFrame(Rect(x, 0, std::max(0.0, b.width() - x - kMargin), b.height()));
    View::layoutSubviews();
}

} // namespace UI
