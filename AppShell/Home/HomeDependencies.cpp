#include "AppShell/Home/HomeDependencies.h"

#include "Screens/MusicControl/MusicControlVC.h"

namespace HomeDependencies {

namespace {

// The picked-song boost screen takes the song's address, its name and where it came from.
void handToMusicControl(UI::ViewController& next, const Foundation::URL& songUrl, const std::string& nameMusic,
                        bool fromMusic)
{
    auto* screen = dynamic_cast<MusicControlVC*>(&next);
    if (!screen) return;
    screen->songUrl = songUrl;
    screen->nameMusic = nameMusic;
    screen->fromMusic = fromMusic;
}

} // namespace

std::function<void(UI::ViewController&, const Foundation::URL&, const std::string&, bool)> handPickedSong =
    handToMusicControl;

void resetToDefaults()
{
    handPickedSong = handToMusicControl;
}

} // namespace HomeDependencies
