/*
 * Declares a horizontal progress bar: a track image view with a fill image view over it, whose
 * width is the progress share of the bounds. Tint colours or images style each part.
 */
#pragma once
// A horizontal progress bar: the filled part shows progress (0...1) of the track.
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"

namespace UI {

class ProgressView : public View {
public:
    ProgressView();
    explicit ProgressView(const Rect& frame);

    double progress() const { return progress_; }
    // Clamped to 0...1; animated grows the bar over 0.25 s.
    void setProgress(double progress, bool animated = false);
    std::optional<Color> progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<Color> c);
    std::optional<Color> trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<Color> c);
    void setProgressImage(std::shared_ptr<Image> image);
    void setTrackImage(std::shared_ptr<Image> image);
    View* fillView() const { return fill_.get(); }

    // There is no intrinsic width, so the width comes from the frame or layout, and the height is
    // 4.
    Size intrinsicContentSize() const override { return {noIntrinsicMetric, 4}; }
    void layoutSubviews() override;
    std::string accessibilityValue() const override;

private:
    void build();
    void refresh();
    double progress_ = 0;
    // nullopt means the default colours chosen in refresh.
    std::optional<Color> progressTint_, trackTint_;
    std::shared_ptr<ImageView> track_, fill_;
};

} // namespace UI
