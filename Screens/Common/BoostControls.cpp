/*
 * Styles the accent button's title and highlight colour, and rebuilds the slider's gradient track
 * images only when its width changes.
 */
#include "Screens/Common/BoostControls.h"

#include "Toolkit/GradientSlider.h"
#include "Toolkit/Theme.h"

#include <algorithm>

AccentButton::AccentButton()
{
    setTitleColor(Theme::onAccent(), UI::ControlState::Highlighted);
    if (auto* label = titleLabel()) label->setFont(Theme::bodyEmphasis());
}

AccentProgressSlider::AccentProgressSlider() { setThumbTintColor(Theme::textPrimary()); }

void AccentProgressSlider::layoutSubviews()
{
    // The track is 4 points narrower than the bounds and at least 1 wide; e.g. a 200-point slider
    // gets a 196×4 track.
    const double width = std::max(1.0, bounds().width() - 4);
    // trackWidth_ starts at -1, so the first pass always builds the images.
    if (width != trackWidth_) {
        trackWidth_ = width;
        constexpr double kTrack = 4;
        setMinimumTrackImage(gradientTrackImage(Theme::accentGradient(), {width, kTrack}));
        setMaximumTrackImage(gradientTrackImage({Theme::hairline(), Theme::hairline()}, {width, kTrack}));
    }
    UI::Slider::layoutSubviews();
}
