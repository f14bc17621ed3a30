// The picked song reaches the real picked-song boost screen.
#include "AppShell/Home/HomeDependencies.h"
#include "Screens/MusicControl/MusicControlVC.h"

#include <gtest/gtest.h>

// Uses the default hand-over restored by resetToDefaults with a real MusicControlVC, and checks
// the file path, the name and the flag it receives.
TEST(HomePickedSong, TheDefaultHandOverSetsTheSongOnThePickedSongScreen)
{
    HomeDependencies::resetToDefaults();
    MusicControlVC screen;
    const auto url = Foundation::URL::fileURL("/music/Blue Hour.mp3");
    HomeDependencies::handPickedSong(screen, url, "Blue Hour", true);
    ASSERT_TRUE(screen.songUrl);
    EXPECT_EQ(screen.songUrl->path(), "/music/Blue Hour.mp3");
    EXPECT_EQ(screen.nameMusic, std::optional<std::string>("Blue Hour"));
    EXPECT_EQ(screen.fromMusic, std::optional<bool>(true));
}
