#pragma once
// What the home screen needs from the picked-song boost screen before that screen is in the
// project: setting the picked song on it before the push (its songUrl, nameMusic and fromMusic).
// A replaceable function: once the picked-song boost screen exists, point it at a function that
// sets those three properties; tests put in their own. The default does nothing, so the screen
// opens without a song. Main thread only.
#include "Platform/Foundation/URL.h"

#include <functional>
#include <string>

namespace UI {
class ViewController;
}

namespace HomeDependencies {

extern std::function<void(UI::ViewController& musicControl, const Foundation::URL& songUrl,
                          const std::string& nameMusic, bool fromMusic)>
    handPickedSong;

// Puts the default back (tests).
void resetToDefaults();

} // namespace HomeDependencies
