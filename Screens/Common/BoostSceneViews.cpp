/*
 * Builds the boost scenes' shared views: each factory creates its subview through make and then
 * styles it. addPositionSlider stores the slider and the two labels directly in the screen's
 * outlets.
 */
#include "Screens/Common/BoostSceneViews.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Screens/Common/BoostControls.h"
#include "Screens/Common/BoostPlaybackScreen.h"
#include "Toolkit/Theme.h"

namespace BoostScene {

std::shared_ptr<UI::Label> label(UI::View& parent, const std::string& id, const UI::Font& font, UI::Color colour)
{
    auto l = make<UI::Label>(parent, id);
    l->setFont(font);
    l->setTextColor(colour);
    return l;
}

std::shared_ptr<UI::Button> playPauseButton(UI::View& parent, const std::string& id, double diameter)
{
    auto play = make<UI::Button>(parent, id);
    play->setImage(UI::Image::named("boost_play"));
    // Pause is set both for Selected and for Selected with Highlighted, so pressing the button
    // while it plays still shows pause.
    play->setImage(UI::Image::named("boost_pause"), UI::ControlState::Selected);
    play->setImage(UI::Image::named("boost_pause"), UI::ControlState::Selected | UI::ControlState::Highlighted);
    play->setBackgroundColor(Theme::textPrimary());
    // A corner radius of half the diameter makes the button round; e.g. 60 gives 30.
    play->layer().setCornerRadius(diameter / 2);
    return play;
}

void addPositionSlider(UI::View& parent, BoostPlaybackScreen& screen)
{
    // The outlets are assigned here, so the screen's playback code can use them only after this
    // call.
    screen.musicSlider = make<AccentProgressSlider>(parent, "musicSlider");
    screen.minLbl = label(parent, "minLbl", Theme::captionDigits(), Theme::textSecondary());
    screen.minLbl->setText("00:00");
    screen.maxLbl = label(parent, "maxLbl", Theme::captionDigits(), Theme::textSecondary());
    screen.maxLbl->setText("00:00");
    screen.maxLbl->setTextAlignment(UI::TextAlignment::Right);
}

} // namespace BoostScene
