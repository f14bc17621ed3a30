// A first run along the whole road, driven as a person drives it: launch, the consent form, the
// launch ad, onboarding, home; a song played to its end and heard again, then boosted, saved and
// played; the creations list; a song heard from the right on the 3D road; a song picked from the
// music picker, boosted and saved. Each step checks what is on screen, and the files and the sound
// the app made.
#include "AppRunFixture.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "AppShell/Options/OptionsViewController.h"
#include "Platform/Media/MediaPickerController.h"
#include "Platform/Services/ConsentFormViewController.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/UI/MusicLibraryPrompt.h"
#include "Screens/MusicBoost/MusicBoostVC.h"
#include "Screens/MusicControl/MusicControlVC.h"
#include "Screens/MusicList/MusicListVC.h"
#include "Screens/MyCreation/MyCreationVC.h"
#include "Screens/Player/PlayerVC.h"
#include "Screens/VolumeBoost/VolumeBoostVC.h"
#include "Toolkit/VolumeSlider.h"


namespace {

using namespace EndToEnd;

// The level a slider shows, "250%" -> 250.
int levelOf(const std::string& percentage)
{
    return std::atoi(percentage.c_str());
}

struct Balance {
    double left = 0;
    double right = 0;
};

class FullRoad : public AppRun {
protected:
    // Drags the level slider on screen up by `fraction` of its column.
    void dragLevelUp(double fraction)
    {
        auto* slider = firstOfClass<VolumeSlider>(window());
        ASSERT_NE(slider, nullptr) << "no level slider on " << screenName();
        auto& column = slider->column();
        const double h = slider->maxHeight();
        const UI::Rect b = column.bounds();
        const double startY = b.maxY() - 2;
        ASSERT_TRUE(driver->drag(column, {b.midX(), startY}, {b.midX(), startY - h * fraction}, 12));
        TestSupport::advanceBy(0.2);
    }
    std::string shownLevel()
    {
        auto* slider = firstOfClass<VolumeSlider>(window());
        return slider ? slider->percentageText() : "";
    }

    // Frames written to the capture so far.
    double capturedFrames()
    {
        Audio::OutputDevice::shared().flushCapture();
        return double(Audio::AudioFile::openForReading(Foundation::URL::fileURL(capturePath))->length());
    }
    // The level of each channel in the capture between two frame counts.
    Balance balance(double from, double to)
    {
        Audio::OutputDevice::shared().flushCapture();
        auto file = Audio::AudioFile::openForReading(Foundation::URL::fileURL(capturePath));
        Audio::PCMBuffer buffer(file->processingFormat(), file->length());
        file->read(buffer);
        Balance b;
        if (buffer.channelCount() < 2) return b;
        const auto a = static_cast<Audio::FrameCount>(from);
        const auto e = std::min<Audio::FrameCount>(static_cast<Audio::FrameCount>(to), buffer.frameLength());
        for (Audio::FrameCount i = a; i < e; ++i) {
            b.left += double(buffer.channelData(0)[i]) * buffer.channelData(0)[i];
            b.right += double(buffer.channelData(1)[i]) * buffer.channelData(1)[i];
        }
        const double n = double(std::max<Audio::FrameCount>(1, e > a ? e - a : 1));
        b.left = std::sqrt(b.left / n);
        b.right = std::sqrt(b.right / n);
        return b;
    }
    // Listens for `seconds` and returns what the two channels carried.
    Balance listen(double seconds)
    {
        const double from = capturedFrames();
        TestSupport::advanceBy(seconds, 0.01);
        return balance(from, capturedFrames());
    }
};

TEST_F(FullRoad, FromTheFirstLaunchToTwoBoostedSongsAndASongFromTheRight)
{
    // A creation from an earlier session: the new one must be listed above it.
    fs::create_directories(outputFolder());
    const std::string earlier = outputFolder() + "/boosted_Earlier Song200%.m4a";
    writeSilentCreation(earlier, 44100);

    // Launch: the launch screen, then the consent form.
    launch();
    auto consent = reach<Services::ConsentFormViewController>("launch");
    ASSERT_TRUE(consent);
    EXPECT_TRUE(driver->isVisible("consent.consent"));
    screenshot("01-consent");
    tap("consent.consent");

    // The launch ad: an interstitial over the launch screen, closed with its close button.
    lastStep = "consent";
    ASSERT_TRUE(waitFor([this] { return driver->isVisible("ad.close"); })) << "no launch ad; on screen: " << screenName();
    EXPECT_TRUE(std::dynamic_pointer_cast<Services::FullScreenAdViewController>(onScreen()));
    TestSupport::advanceBy(0.6); // its presentation ends
    screenshot("02-launch-ad");
    tap("ad.close", 1.0);

    // Onboarding: three pages, Next on each; the last one leads home.
    auto onboarding = reach<OnboardViewController>("launch ad closed");
    ASSERT_TRUE(onboarding);
    screenshot("03-onboarding");
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(waitFor([this] {
            auto* next = driver->find<UI::Control>("onboardNextButton");
            return next && next->isEnabled();
        })) << "Next stays disabled";
        EXPECT_EQ(driver->text("onboardNextButton"), page < 3 ? "Next" : "Get Started");
        tap("onboardNextButton", 1.0);
    }

    // Home (the rating card of the first launch is put away with "Not Now").
    auto home = reach<HomeVC>("onboarding done");
    ASSERT_TRUE(home);
    for (const char* id : {"boostVolumeButton", "dAudioButton", "musicButton", "myCreationButton", "moreButton"})
        EXPECT_TRUE(driver->isVisible(id)) << id;
    screenshot("04-home");
    // The first home's two system dialogs came one after the other: the rating card, then the
    // notification prompt once the card was put away.
    EXPECT_EQ(UI::StoreReviewController::promptsInLastYear(), 1);
    EXPECT_TRUE(waitFor([this] {
        const auto asked = promptTitles();
        return std::any_of(asked.begin(), asked.end(),
                           [](const std::string& t) { return t.find("Would Like to Send You Notifications") != std::string::npos; });
    })) << "no notification prompt on the first home";
    EXPECT_TRUE(promptsShownOverTheCard().empty()) << promptsShownOverTheCard().front();

    // Boost: the music-library prompt is answered "Allow", the boost screen lists the library.
    EXPECT_EQ(Media::LibraryAuthorization::status(), Media::AuthorizationStatus::NotDetermined);
    tap("boostVolumeButton");
    auto boost = reach<MusicBoostVC>("boost");
    ASSERT_TRUE(boost);
    {
        const auto asked = promptTitles();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string(UI::kMusicLibraryPromptTitle)), 1)
            << ::testing::PrintToString(asked);
    }
    EXPECT_EQ(Media::LibraryAuthorization::status(), Media::AuthorizationStatus::Authorized);
    ASSERT_TRUE(waitFor([this] { return showsText("Morning Drive") && showsText("Quiet Hour"); }))
        << "the generated library is not listed";

    // Pick a song, open the level panel, drag to 250 %, save.
    tapText("Morning Drive", 1.0);
    ASSERT_TRUE(waitFor([this] { return driver->text("labelSongTitle") == "Morning Drive"; }));
    // Played to its end, the song is heard again after a pause and a play.
    ASSERT_TRUE(waitFor([this] { return driver->text("minLbl") == driver->text("maxLbl"); }, 15))
        << driver->text("minLbl") << " of " << driver->text("maxLbl");
    TestSupport::advanceBy(0.5);
    EXPECT_LT(listen(0.5).left, 0.01) << "silent once the song has ended";
    tap("buttonPlayPauseMusic", 0.2);
    tap("buttonPlayPauseMusic", 0);
    EXPECT_GT(listen(1.0).left, 0.05) << "the song is heard again";
    tap("buttonBoostArea");
    ASSERT_TRUE(waitFor([this] { return driver->isVisible("saveButton"); }));
    ASSERT_NO_FATAL_FAILURE(dragLevelUp(0.2502));
    ASSERT_EQ(shownLevel(), "250%");
    screenshot("05-boost-250");
    tap("saveButton", 0.3);

    // The saved-file player opens on the new file.
    auto player = reach<PlayerVC>("save", 120);
    ASSERT_TRUE(player);
    const std::string firstName = "boosted_Morning Drive250%.m4a";
    const std::string firstPath = outputFolder() + "/" + firstName;
    EXPECT_EQ(driver->text("playerMusicName"), firstName);
    ASSERT_TRUE(fs::exists(firstPath)) << ::testing::PrintToString(filesIn(outputFolder()));
    {
        const auto boosted = channelLevels(firstPath);
        const auto source = channelLevels(musicFolder + "/Morning Drive.wav");
        ASSERT_EQ(boosted.size(), 2u);
        EXPECT_NEAR(boosted[0] / source[0], 2.5, 0.05);
        EXPECT_NEAR(boosted[1] / source[1], 2.5, 0.05);
    }
    TestSupport::advanceBy(1.0);
    screenshot("06-player");
    // Played to its end, the song is heard again at the next tap on play.
    ASSERT_TRUE(waitFor([this] { return driver->text("playerElapsed") == driver->text("playerDuration"); }, 15))
        << driver->text("playerElapsed") << " of " << driver->text("playerDuration");
    TestSupport::advanceBy(0.5);
    EXPECT_LT(listen(0.5).left, 0.01) << "silent once the song has ended";
    tap("playerPlayPause", 0);
    EXPECT_GT(listen(1.0).left, 0.05) << "the song is heard again";

    // Back home, then the options and My Creation: the new file first, the earlier one after it.
    tap("playerBackButton", 1.0);
    ASSERT_TRUE(reach<HomeVC>("player back"));
    tap("moreButton", 1.0);
    ASSERT_TRUE(reach<OptionsViewController>("options"));
    tapText("My Creation", 1.0);
    ASSERT_TRUE(reach<MyCreationVC>("my creation"));
    ASSERT_TRUE(waitFor([this, &firstName] { return showsText(firstName); })) << "the new file is not listed";
    {
        auto newer = labelsWithText(window(), firstName);
        auto older = labelsWithText(window(), "boosted_Earlier Song200%.m4a");
        ASSERT_FALSE(newer.empty());
        ASSERT_FALSE(older.empty());
        const double newY = newer.front()->convertPointTo({0, 0}, nullptr).y;
        const double oldY = older.front()->convertPointTo({0, 0}, nullptr).y;
        EXPECT_LT(newY, oldY) << "the new file is listed first";
    }
    screenshot("07-my-creation");
    tap("creationsBackButton", 1.0);
    ASSERT_TRUE(reach<OptionsViewController>("my creation back"));
    tap("backButton", 1.0);
    ASSERT_TRUE(reach<HomeVC>("options back"));

    // 3D: play a song, then the sound moves right (the left speaker off).
    tap("dAudioButton", 1.0);
    ASSERT_TRUE(reach<MusicListVC>("3D"));
    ASSERT_TRUE(waitFor([this] { return showsText("Night Swim"); }));
    tapText("Night Swim", 1.0);
    ASSERT_TRUE(waitFor([this] { return driver->isVisible("viewCurrentPlayingMusic"); }));
    EXPECT_EQ(driver->text("labelSongTitle"), "Night Swim");
    const Balance centred = listen(0.5);
    EXPECT_GT(centred.left, 0.01);
    EXPECT_NEAR(centred.right / centred.left, 1.0, 0.2) << "both sides alike before the direction changes";
    tap("buttonOpenBoomArea", 0.8);
    tap("leftBtn", 0.1);
    const Balance right = listen(0.5);
    EXPECT_GT(right.right, 0.01);
    EXPECT_GT(right.right, 1.5 * right.left) << right.left << " / " << right.right;
    screenshot("08-3d-right");
    tap("buttonOpenBoomArea", 0.8);
    tap("backButton", 1.0);
    ASSERT_TRUE(reach<HomeVC>("3D back"));

    // The music picker: a song picked goes to the picked-song boost screen.
    tap("musicButton", 1.0);
    ASSERT_TRUE(reach<Media::MediaPickerController>("music picker"));
    ASSERT_TRUE(waitFor([this] { return showsText("Quiet Hour"); }));
    tapText("Quiet Hour", 1.0);
    auto control = reach<MusicControlVC>("picked song");
    ASSERT_TRUE(control);
    EXPECT_TRUE(showsText("Quiet Hour")) << "the picked song's name is shown";
    screenshot("09-picked-song");

    // The level picker: drag to a level, confirm it, save.
    tap("speedBtn", 0.8);
    ASSERT_TRUE(reach<VolumeBoostVC>("level picker"));
    const int before = levelOf(shownLevel());
    ASSERT_NO_FATAL_FAILURE(dragLevelUp(0.15));
    const int level = levelOf(shownLevel());
    EXPECT_GT(level, before);
    ASSERT_GT(level, 100);
    screenshot("10-level-picker");
    tap("boostAudioButton", 1.0);
    ASSERT_TRUE(reach<MusicControlVC>("level chosen"));
    tap("saveBtn", 0.3);
    ASSERT_TRUE(reach<PlayerVC>("picked song saved", 120));
    const std::string secondName = "boosted_Quiet Hour" + std::to_string(level) + "%.m4a";
    const std::string secondPath = outputFolder() + "/" + secondName;
    EXPECT_EQ(driver->text("playerMusicName"), secondName);
    ASSERT_TRUE(fs::exists(secondPath)) << ::testing::PrintToString(filesIn(outputFolder()));
    {
        const auto boosted = channelLevels(secondPath);
        const auto source = channelLevels(musicFolder + "/Quiet Hour.wav");
        ASSERT_FALSE(boosted.empty());
        EXPECT_NEAR(boosted[0] / source[0], level / 100.0, 0.03 * level / 100.0);
    }
    // Nothing else was lost on the way.
    EXPECT_TRUE(fs::exists(firstPath));
    EXPECT_TRUE(fs::exists(earlier));
    screenshot("11-second-player");
    // The pacing is deterministic: on this road the interstitials held by the two boost screens
    // come after each save (the launch ad was closed above), and nothing else.
    EXPECT_EQ(adsClosed, (std::vector<std::string>{"FullScreenAdViewController after save",
                                                   "FullScreenAdViewController after picked song saved"}));
}

} // namespace
