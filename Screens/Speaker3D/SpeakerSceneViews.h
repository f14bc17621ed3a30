#pragma once
// Scene views the 3D-audio screens share, so the song list and the speaker screen read as one
// product: the header bar (back button, title, trailing buttons), round icon buttons, the time
// labels, the progress slider's look, and the seven-speaker pad around the listener. Everything
// is built with constraints; the callers add their own constraints to place them.
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SpeakerScene {

using Constraints = std::vector<std::shared_ptr<UI::LayoutConstraint>>;

// A view that takes part in constraint layout.
template <class T> std::shared_ptr<T> make()
{
    auto v = std::make_shared<T>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// A borderless button showing one of the app's icons, at least 44 x 44 points.
std::shared_ptr<UI::Button> iconButton(const std::string& image, const std::string& identifier);

// Header bar under the safe area's top: back button on the left, a centred title and up to two
// trailing buttons. Adds itself to `root` and returns its constraints (active).
struct Header {
    std::shared_ptr<UI::View> bar;
    std::shared_ptr<UI::Button> back;
    std::shared_ptr<UI::Label> title;
};
Header addHeader(UI::View& root, const std::shared_ptr<UI::View>& rootPtr, const std::string& title,
                 const std::vector<std::shared_ptr<UI::Button>>& trailing);
inline constexpr double kHeaderHeight = 52;

// A caption label for elapsed and total time (monospaced digits).
std::shared_ptr<UI::Label> timeLabel(const std::string& identifier, UI::TextAlignment alignment);

// The progress slider's look: accent track, dim remaining track, white thumb.
void styleProgressSlider(UI::Slider& slider);
// A position slider (-10 ... 10, starting at 0) in the same look.
std::shared_ptr<UI::Slider> positionSlider(const std::string& identifier);

// The speaker pad: seven round speaker buttons around the listener, as a square view. Selected
// shows the lit speaker. The buttons are returned in the order front-left, front-right, left,
// right, rear-left, rear-right, rear centre.
struct Pad {
    std::shared_ptr<UI::View> view;
    std::shared_ptr<UI::Button> frontLeft, frontRight, left, right, rearLeft, rearRight, rear;
};
Pad makePad();

// The speaker panel: a raised card ("musicView") along the bottom edge of `root` with the title
// "Speakers", a hint and the pad, `margin` in from its sides. Its height follows `height` (a
// fraction of root's height, 0.001 at first: closed); the screen opens and closes it by that
// constraint. Adds itself to `root` with its constraints active.
struct SpeakerPanel {
    std::shared_ptr<UI::View> panel;
    Pad pad;
    std::shared_ptr<UI::LayoutConstraint> height;
};
SpeakerPanel addSpeakerPanel(UI::View& root, double margin);

// The value a direction button sends on its axis: its partner's value when the partner is on and
// the button was on, 0 when the partner is on and the button was off, its own value when the
// partner is off.
inline std::int64_t directionValue(bool wasOn, bool partnerOn, std::int64_t own, std::int64_t partnerValue)
{
    if (partnerOn) return wasOn ? partnerValue : 0;
    return own;
}

} // namespace SpeakerScene
