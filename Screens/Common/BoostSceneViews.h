#pragma once
// Scene views the two boost screens build alike: subviews made with their accessibility
// identifiers, labels in the look's type and colours, the round play/pause button, the position
// slider with its two time labels, and actions wired to the screen (held weakly).
#include "Platform/UI/Button.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"
#include "Toolkit/Extensions.h"

#include <memory>
#include <string>

class BoostPlaybackScreen;

namespace BoostScene {

// A `T` with the identifier `id`, added to `parent`.
template <class T> std::shared_ptr<T> make(UI::View& parent, const std::string& id)
{
    auto view = std::make_shared<T>();
    view->setAccessibilityIdentifier(id);
    parent.addSubview(view);
    return view;
}

// The same, placed by constraints.
template <class T> std::shared_ptr<T> pinned(UI::View& parent, const std::string& id)
{
    auto view = make<T>(parent, id);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

std::shared_ptr<UI::Label> label(UI::View& parent, const std::string& id, const UI::Font& font, UI::Color colour);

// The white round play button showing pause while selected, `diameter` wide.
std::shared_ptr<UI::Button> playPauseButton(UI::View& parent, const std::string& id, double diameter);

// The accent position slider ("musicSlider") and its elapsed and total time labels ("minLbl",
// "maxLbl", both "00:00") added to `parent` and stored in the screen's outlets.
void addPositionSlider(UI::View& parent, BoostPlaybackScreen& screen);

// Runs `action` on the screen when `button` is tapped, after the press animation.
// `action` is a member function of the screen's class or one of its bases.
template <class Screen, class Action>
void pressAnimated(const std::shared_ptr<UI::Button>& button, const std::weak_ptr<Screen>& weak, Action action)
{
    std::weak_ptr<UI::Button> weakButton = button;
    button->addAction(
        [weak, weakButton, action](UI::Control&, const UI::Event*) {
            auto b = weakButton.lock();
            if (!b) return;
            animateButtonPress(*b, [weak, action] {
                if (auto s = weak.lock()) ((*s).*action)();
            });
        },
        UI::ControlEvent::TouchUpInside);
}

} // namespace BoostScene
