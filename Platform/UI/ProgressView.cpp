/*
 * Draws a progress bar from two image views: a full-size track and a fill whose width follows the
 * progress. refresh picks their colours and layoutSubviews sizes them, so each setter either
 * recolours or lays out again.
 */
#include "Platform/UI/ProgressView.h"

#include "Platform/UI/Layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UI {

ProgressView::ProgressView() { build(); }
ProgressView::ProgressView(const Rect& frame) : View(frame) { build(); }

void ProgressView::build()
{
    setUserInteractionEnabled(false);
    track_ = std::make_shared<ImageView>();
    fill_ = std::make_shared<ImageView>();
    addSubview(track_);
    // fill_ is added after track_ so it lies above it.
    addSubview(fill_);
    refresh();
}

void ProgressView::refresh()
{
    // A set image replaces the colour: the background is cleared so only the image shows. Without
    // one, the track tint or a built-in dynamic colour is used.
    track_->setBackgroundColor(track_->image() ? std::nullopt
                                               : std::optional<Color>(trackTint_.value_or(Color::dynamic(
                                                     Color(120 / 255.0, 120 / 255.0, 128 / 255.0, 0.2),
                                                     Color(120 / 255.0, 120 / 255.0, 128 / 255.0, 0.36)))));
    // With no progress tint, the fill follows the view's tintColor().
    fill_->setBackgroundColor(fill_->image() ? std::nullopt : std::optional<Color>(progressTint_.value_or(tintColor())));
}

void ProgressView::setProgress(double p, bool animated)
{
    // NaN becomes 0 and other values are clamped, so 1.7 gives 1 and -0.2 gives 0.
    progress_ = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
    setNeedsLayout();
    if (animated) {
        // Layout runs inside the animation block so that the new fill frame from layoutSubviews is
        // what animates.
        View::animate(0.25, [this] { layoutIfNeeded(); });
    } else {
        View::performWithoutAnimation([this] { layoutIfNeeded(); });
    }
}

void ProgressView::setProgressTintColor(std::optional<Color> c)
{
    progressTint_ = std::move(c);
    refresh();
}
void ProgressView::setTrackTintColor(std::optional<Color> c)
{
    trackTint_ = std::move(c);
    refresh();
}
void ProgressView::setProgressImage(std::shared_ptr<Image> image)
{
    fill_->setImage(std::move(image));
    refresh();
}
void ProgressView::setTrackImage(std::shared_ptr<Image> image)
{
    track_->setImage(std::move(image));
    refresh();
}

void ProgressView::layoutSubviews()
{
    View::layoutSubviews();
    Rect b = bounds();
    track_->setFrame(b);
    // For example, a width of 200 at progress 0.35 gives a fill 70 wide from the left edge.
    fill_->setFrame({b.x(), b.y(), b.width() * progress_, b.height()});
    // Half the height, capped at 2: a height of 4 gives 2, and a height of 3 gives 1.5.
    double r = std::min(2.0, b.height() / 2);
    track_->layer().setCornerRadius(r);
    fill_->layer().setCornerRadius(r);
}

std::string ProgressView::accessibilityValue() const
{
    char buf[16];
    // Rounded to whole percents: 0.456 gives "46%". Progress is at most 1, so the text is at most
    // "100%".
    std::snprintf(buf, sizeof buf, "%d%%", int(std::lround(progress_ * 100)));
    return buf;
}

} // namespace UI
