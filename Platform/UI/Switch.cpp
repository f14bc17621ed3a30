/*
 * An on/off control drawn as a rounded track with a round thumb subview. refresh() sets the
 * colours and layoutSubviews() positions the thumb. setOn() runs both inside an animation block or
 * without one. A tap that ends inside toggles with animation and sends ValueChanged.
 */
#include "Platform/UI/Switch.h"

#include "Platform/UI/Layer.h"

namespace UI {

Switch::Switch() : Control(Rect(0, 0, 51, 31)) { build(); }
// Only the frame's origin is kept; the size starts at 51 x 31 whatever the frame asks for.
Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, {51, 31})) { build(); }

void Switch::build()
{
    thumb_ = std::make_shared<View>(Rect(2, 2, 27, 27));
    thumb_->setUserInteractionEnabled(false);
    // Half of the 27-point thumb, so it is round; the track's 15.5 is half of its 31-point height.
    thumb_->layer().setCornerRadius(13.5);
    thumb_->layer().setShadowOpacity(0.2);
    thumb_->layer().setShadowRadius(2);
    thumb_->layer().setShadowOffset({0, 2});
    addSubview(thumb_);
    layer().setCornerRadius(15.5);
    refresh();
}

void Switch::refresh()
{
    thumb_->setBackgroundColor(thumbTint_.value_or(Color::whiteColor()));
    // A translucent grey, lighter and darker variants for the two appearances, used whenever the
    // switch is off.
    Color off = Color::dynamic(Color(120 / 255.0, 120 / 255.0, 128 / 255.0, 0.16), Color(120 / 255.0, 120 / 255.0, 128 / 255.0, 0.32));
    // Green when on and no onTint is set.
    setBackgroundColor(on_ ? onTint_.value_or(Color(52 / 255.0, 199 / 255.0, 89 / 255.0)) : off);
}

void Switch::setOn(bool on, bool animated)
{
    on_ = on;
    // Marked before the block so that layoutIfNeeded inside it moves the thumb as part of the same
    // animation as the colour change.
    setNeedsLayout();
    auto apply = [this] {
        refresh();
        layoutIfNeeded();
    };
    if (animated) {
        View::animate(0.25, apply);
    } else {
        View::performWithoutAnimation(apply);
    }
}

void Switch::setOnTintColor(std::optional<Color> c)
{
    onTint_ = std::move(c);
    refresh();
}

void Switch::setThumbTintColor(std::optional<Color> c)
{
    thumbTint_ = std::move(c);
    refresh();
}

void Switch::layoutSubviews()
{
    Control::layoutSubviews();
    Rect b = bounds();
    // The thumb is the height less 2 points above and below. With a height of 31 it is 27 wide, at
    // x 2 when off and at 51 - 2 - 27 = 22 when on.
    double d = b.height() - 4;
    thumb_->setFrame({on_ ? b.maxX() - 2 - d : b.x() + 2, b.y() + 2, d, d});
}

void Switch::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event)
{
    // Toggles only when the switch is enabled and the first touch ends inside the tracking area.
    bool inside = !touches.empty() && isEnabled() && isInsideForTracking(*touches.front());
    if (inside) {
        setOn(!on_, true);
        sendActions(ControlEvent::ValueChanged, &event);
    }
    // The base class still runs for its own tracking and TouchUpInside handling.
    Control::touchesEnded(touches, event);
}

} // namespace UI
