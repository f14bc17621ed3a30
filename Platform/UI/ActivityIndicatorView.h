#pragma once
// A spinning activity indicator: twelve spokes turning one step every 1/12 s on the main loop's
// clock while animating. Hidden while stopped when hidesWhenStopped (the default). The spinner is
// drawn at its style's size (medium 20 points, large 37) centred in its bounds, whatever its frame.
#include "Platform/UI/View.h"

#include <cstdint>

namespace UI {

enum class ActivityIndicatorStyle { Medium, Large };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::Medium);
    ~ActivityIndicatorView() override;

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    Color color() const { return color_; }
    void setColor(const Color& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The spoke drawn brightest (advances while animating).
    int step() const { return step_; }

    Size intrinsicContentSize() const override;
    void draw(const Rect& rect, GraphicsContext& context) override;

private:
    void tick();
    ActivityIndicatorStyle style_;
    Color color_ = Color::grayColor();
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    int step_ = 0;
    std::uint64_t timer_ = 0;
};

} // namespace UI
