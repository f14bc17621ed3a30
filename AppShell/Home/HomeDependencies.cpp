#include "AppShell/Home/HomeDependencies.h"

namespace HomeDependencies {

namespace {

void handNothing(UI::ViewController&, const Foundation::URL&, const std::string&, bool) {}

} // namespace

std::function<void(UI::ViewController&, const Foundation::URL&, const std::string&, bool)> handPickedSong = handNothing;

void resetToDefaults()
{
    handPickedSong = handNothing;
}

} // namespace HomeDependencies
