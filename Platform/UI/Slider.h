#pragma once
// A horizontal slider: a value between a minimum and a maximum shown by a thumb on a track.
// The thumb is dragged (a touch that starts on it); the value follows the finger. While the finger
// is down isTracking() is true and ValueChanged is sent at touch-down (with the touch in its began
// phase) and on each change (when continuous); at the lift tracking ends and ValueChanged is sent
// once more. trackRect() and thumbRect() place the
// parts; subclasses override them, and dragging uses the same rectangles.
#include "Platform/UI/Control.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"

#include <map>

namespace UI {

class Slider : public Control {
public:
    Slider();
    explicit Slider(const Rect& frame);

    double value() const { return value_; }
    // Clamped to the range; animated moves the thumb over 0.25 s.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> thumbImage(unsigned state = ControlState::Normal) const;
    void setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> minimumTrackImage(unsigned state = ControlState::Normal) const;
    void setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> maximumTrackImage(unsigned state = ControlState::Normal) const;
    std::shared_ptr<Image> currentThumbImage() const { return thumbImage(state()); }
    std::optional<Color> minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(std::optional<Color> c);
    std::optional<Color> maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(std::optional<Color> c);
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> c);

    // Where the track lies in `bounds` (default: 2 points inset, 4 points high, centred).
    virtual Rect trackRect(const Rect& bounds) const;
    // Where the thumb lies for `value` (default: its size, travelling the track's width).
    virtual Rect thumbRect(const Rect& bounds, const Rect& track, double value) const;
    // The parts, for tests and subclasses.
    View* thumbView() const { return thumb_.get(); }
    View* minimumTrackView() const { return minTrack_.get(); }
    View* maximumTrackView() const { return maxTrack_.get(); }

    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void stateDidChange() override;
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    bool preventsGestureOfAncestor(const GestureRecognizer& recognizer) const override;
    std::string accessibilityValue() const override;

private:
    void build();
    void refreshPieces();
    double valueForThumbCentre(double x) const;
    Size thumbSize() const;

    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    double grabOffset_ = 0;
    std::map<unsigned, std::shared_ptr<Image>> thumbImages_, minTrackImages_, maxTrackImages_;
    std::optional<Color> minTint_, maxTint_, thumbTint_;
    std::shared_ptr<ImageView> minTrack_, maxTrack_, thumb_;
};

} // namespace UI
