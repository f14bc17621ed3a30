#pragma once
// An on/off switch (51 x 31 points). A tap toggles it and sends ValueChanged.
#include "Platform/UI/Control.h"

namespace UI {

class Switch : public Control {
public:
    Switch();
    explicit Switch(const Rect& frame);

    bool isOn() const { return on_; }
    // animated slides the knob over 0.25 s; no action is sent.
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> c);
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> c);
    View* thumbView() const { return thumb_.get(); }

    Size intrinsicContentSize() const override { return {51, 31}; }
    void layoutSubviews() override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    std::string accessibilityValue() const override { return on_ ? "1" : "0"; }

private:
    void build();
    void refresh();
    bool on_ = false;
    std::optional<Color> onTint_, thumbTint_;
    std::shared_ptr<View> thumb_;
};

} // namespace UI
