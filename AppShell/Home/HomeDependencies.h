#pragma once
// How the home screen hands a picked song to the picked-song boost screen before the push: its
// songUrl, nameMusic and fromMusic. A replaceable function, so tests can put stand-in scenes in
// the storyboard and record the hand-over; the default sets them on MusicControlVC. Main thread only.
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
