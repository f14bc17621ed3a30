/*
 * Implements the reusable views. The base resets alpha and transform for reuse. A cell owns a
 * content view that fills its bounds, plus an optional selected-background view inserted at index
 * 0, behind the content. That background is shown while the cell is selected or highlighted;
 * prepareForReuse clears both flags and hides it.
 */
#include "Platform/UI/CollectionViewCell.h"

namespace UI {

CollectionReusableView::CollectionReusableView() = default;
CollectionReusableView::CollectionReusableView(const Rect& frame) : View(frame) {}
CollectionReusableView::~CollectionReusableView() = default;

void CollectionReusableView::prepareForReuse()
{
    setAlpha(1);
    setTransform(AffineTransform::identity());
}

// A cell made with no frame starts at 50×50, and the layout assigns its real frame.
CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect(0, 0, 50, 50)) {}

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame)
{
    // The content view is sized to the bounds at construction, and layoutSubviews keeps it matched
    // after frame changes.
    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::setSelected(bool selected)
{
    selected_ = selected;
    if (selectedBackground_) selectedBackground_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    if (selectedBackground_) selectedBackground_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    // The previous background is removed first, so a cell holds at most one; passing null just
    // removes it.
    if (selectedBackground_) selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(view);
    if (!selectedBackground_) return;
    selectedBackground_->setFrame(bounds());
    selectedBackground_->setHidden(!(selected_ || highlighted_));
    insertSubview(selectedBackground_, 0);
}

void CollectionViewCell::prepareForReuse()
{
    CollectionReusableView::prepareForReuse();
    selected_ = false;
    highlighted_ = false;
    if (selectedBackground_) selectedBackground_->setHidden(true);
}

void CollectionViewCell::layoutSubviews()
{
    contentView_->setFrame(bounds());
    if (selectedBackground_) selectedBackground_->setFrame(bounds());
    View::layoutSubviews();
}

} // namespace UI
