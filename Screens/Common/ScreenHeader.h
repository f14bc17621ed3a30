#pragma once
// The header of the app's full screens (the creations list, the saved-file player, the level
// picker): a back button at the top left of the safe area, in a header kScreenHeaderHeight high,
// and a centred one-line title level with it. The 3D-audio screens have their own header bar
// (SpeakerScene::addHeader).
#include "Platform/UI/Button.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <memory>
#include <string>

inline constexpr double kScreenHeaderHeight = 52;

struct ScreenHeader {
    std::shared_ptr<UI::Button> back;
    std::shared_ptr<UI::Label> title;
};

// Adds the back button (image "nav_back", `backIdentifier`) and the title to `root`, with their
// constraints active. The caller connects the back button's action.
ScreenHeader addScreenHeader(UI::View& root, const std::string& title, const UI::Font& font,
                             const std::string& backIdentifier);
