// The boost screen driven as a person would: the library list, choosing a song, the level panel
// and slider, seeking, play and pause, leaving, saving, and the end-to-end road to a boosted file.
#include "BoostTestSupport.h"
#include "CapturedOutput.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/TableViewCellSongListDetail.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"
#include "Screens/MusicBoost/MusicBoostVC.h"
#include "Screens/MyCreation/MyCreationVC.h"
#include "Screens/Player/PlayerVC.h"
#include "Toolkit/VolumeSlider.h"

#include <type_traits>

using namespace BoostTest;

namespace {

// Fixture for the boost screen; before each test it writes three tone files and installs a
// three-song library built from them as the shared music library, so every test that pushes the
// screen sees the same list in the same order.
class MusicBoostVCTest : public BoostScreenFixture<MusicBoostVC> {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, and the library set below is what the screen loads
        // when a test later pushes it.
        BoostScreenFixture::SetUp();
        // The first file's 10 s length is what the tests read back as slider maximum 10 and
        // "00:10", and the second file's 3 s length lets a test play past its end within a few
        // seconds.
        urls = {toneFile("song-first.wav", 44100, 10.0, 2, 0.2), toneFile("song-second.wav", 44100, 3.0, 1, 0.3),
                toneFile("song-third.wav", 48000, 2.0, 2, 0.25)};
        // Only the first song has an artist, so only its row and now-playing view show "The
        // Testers"; the ids 101 to 103 come back as the tag of each row's more-options button.
        library = {song("Morning Drive", 101, urls[0], "The Testers"), song("Second Song", 102, urls[1]),
                   song("Third Song", 103, urls[2])};
        // Set before any push so the screen's first load already sees three items.
        Media::MusicLibrary::shared().setItemsForTesting(library);
    }
    // Returns false when the table has no cell for that row or the tap fails, so callers can
    // assert rather than go on with nothing chosen.
    bool tapRow(int row)
    {
        auto cell = screen->tableViewSongsList->cellForRowAt({0, row});
        return cell && driver.tap(*cell);
    }
    // Lets 0.6 s of driver time pass after the tap so the panel is showing before a drag. The
    // ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test.
    void openPanel()
    {
        ASSERT_TRUE(driver.tap("buttonBoostArea"));
        driver.advance(0.6);
    }
    // Drags the level slider's column from its bottom up by `fraction` of its track.
    void dragLevel(double fraction)
    {
        // The tests read a drag of 0.2502 of the track as "250%" and, on a tablet, just over half
        // the track as "500%".
        auto slider = screen->volumeSlider();
        auto& column = slider->column();
        const double h = slider->maxHeight();
        const double up = h * fraction;
        // The drag starts 2 points above the column's bottom so the touch lands inside it, then
        // moves straight up by `up` in 12 steps.
        ASSERT_TRUE(driver.drag(column, {50, h - 2}, {50, h - 2 - up}, 12));
        // Gives the slider's change 0.1 s to reach the screen before callers check the gain and
        // bars.
        driver.advance(0.1);
    }
    // A bar counts as lit only when its collection is non-empty and its first view's background is
    // opaque white; an empty collection reads as unlit.
    bool barLit(int bar) const
    {
        // `bar` must be a valid index into levelBars().
        const auto& views = *screen->levelBars()[bar];
        return !views.empty() && (*views.begin())->backgroundColor() == UI::Color(1, 1, 1, 1);
    }

    // Index-aligned with `library`: library[i] plays urls[i].
    std::vector<Foundation::URL> urls;
    std::vector<Media::MediaItemPtr> library;
};

} // namespace

TEST_F(MusicBoostVCTest, OpensOnTheLibraryWithNothingPlaying)
{
    push();
    EXPECT_EQ(screen->tableViewSongsList->numberOfRowsInSection(0), 3);
    EXPECT_EQ(screen->tableViewSongsList->rectForRowAt({0, 1}).height(), 80);
    auto cell = std::dynamic_pointer_cast<TableViewCellSongListDetail>(screen->tableViewSongsList->cellForRowAt({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->labelSongName->text(), "Morning Drive");
    EXPECT_EQ(cell->labelSongDescription->text(), "The Testers");
    EXPECT_EQ(cell->buttonOpenMoreOptions->tag(), 101);
    EXPECT_TRUE(screen->buttonBoostArea->isHidden());
    // A height under 1 point counts as the now-playing view being collapsed.
    EXPECT_LT(screen->viewCurrentPlayingMusic->bounds().height(), 1);
    // 1.0 is unboosted gain: no level has been chosen yet.
    EXPECT_EQ(screen->audioBoostPercentage, 1.0f);
    EXPECT_FALSE(driver.isVisible("loaderBgView"));
    EXPECT_FALSE(driver.isVisible("boosterView"));
    // The streamed text names the resource expected as the loader image when the check fails.
    ASSERT_NE(screen->loader->image(), nullptr) << "Loader.gif";
    EXPECT_TRUE(screen->loader->image()->isAnimated());
}

TEST_F(MusicBoostVCTest, WithoutLibraryAccessTheAlertOffersSettingsAndCancelGoesBack)
{
    // The denial is set before push so the screen meets it on its first load.
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Denied);
    push();
    auto alert = std::dynamic_pointer_cast<UI::AlertController>(nav->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::optional<std::string>("Apple iTunes Library Permissions Not Enabled"));
    EXPECT_EQ(screen->tableViewSongsList->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(driver.tap("alert.action.Cancel"));
    // Waits a second for the alert to dismiss and the navigation pop to finish.
    driver.advance(1.0);
    EXPECT_NE(nav->topViewController(), screen);
}

TEST_F(MusicBoostVCTest, ChoosingASongPlaysItAndShowsIt)
{
    push();
    std::any posted;
    // The observer is added just before the tap and removed right after, before any ASSERT can
    // return. The lambda holds `posted` by reference, so it must not outlive this test body.
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        "didReceiveCurrentSongToBePlayed", nullptr, [&](const Foundation::Notification& n) { posted = n.object; });
    const bool tapped = tapRow(0);
    Foundation::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(tapped);
    driver.advance(0.6);
    EXPECT_EQ(screen->labelSongTitle->text(), "Morning Drive");
    EXPECT_EQ(screen->labelSongDescription->text(), "The Testers");
    EXPECT_FALSE(screen->buttonBoostArea->isHidden());
    // The expanded height must be within 1 point of 844 × 0.3 = 253.2.
    EXPECT_NEAR(screen->viewCurrentPlayingMusic->bounds().height(), 844 * 0.3, 1);
    expectPlaying(true, *screen->buttonPlayPauseMusic);
    EXPECT_EQ(screen->musicSlider->maximumValue(), 10.0);
    EXPECT_EQ(screen->maxLbl->text(), "00:10");
    EXPECT_TRUE(log.contains("Audio is playing"));
    EXPECT_TRUE(log.contains("No artwork available for this song"));
    ASSERT_TRUE(posted.has_value());
    // The notification's object holds the library's own item pointer, so it compares equal to
    // library[0].
    EXPECT_EQ(std::any_cast<Media::MediaItemPtr>(posted), library[0]);

    driver.advance(2.0);
    EXPECT_NEAR(screen->musicSlider->value(), 2.0, 0.5);
    // Only the "00:0" prefix is checked, so any shown second from 0 to 9 passes.
    EXPECT_EQ(screen->minLbl->text().substr(0, 4), "00:0");
}

TEST_F(MusicBoostVCTest, PlayButtonPausesAndResumes)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    ASSERT_TRUE(driver.tap("buttonPlayPauseMusic"));
    expectPlaying(false, *screen->buttonPlayPauseMusic);
    ASSERT_TRUE(driver.tap("buttonPlayPauseMusic"));
    expectPlaying(true, *screen->buttonPlayPauseMusic);
}

// The song has played to its end while the button still shows Pause: pause, then play, hears it
// again from its start, and the time counts from 0. A pause and play before the end goes on from
// where it was.
TEST_F(MusicBoostVCTest, PlayAfterTheSongsEndStartsItOver)
{
    // `output` records what the audio output plays; listen() returns a level of what was heard
    // while its lambda ran, which these tests compare with 1e-4 for silence and 0.1 for sound.
    TestSupport::CapturedOutput output("boost-play-after-end");
    push();
    // Row 1 is the 3 s song, so 3.5 s carries it past its end.
    ASSERT_TRUE(tapRow(1)); // 3 s
    driver.advance(3.5);
    EXPECT_TRUE(screen->buttonPlayPauseMusic->isSelected()) << "the button still shows Pause";
    EXPECT_LT(output.listen([this] { driver.advance(0.5); }), 1e-4) << "silent after the end";

    ASSERT_TRUE(driver.tap("buttonPlayPauseMusic"));
    expectPlaying(false, *screen->buttonPlayPauseMusic);
    ASSERT_TRUE(driver.tap("buttonPlayPauseMusic"));
    expectPlaying(true, *screen->buttonPlayPauseMusic);
    EXPECT_GT(output.listen([this] { driver.advance(1.05); }), 0.1) << "heard again";
    // Starting over clears the seek offset, so time counts from the file's start.
    EXPECT_DOUBLE_EQ(screen->seekOffset, 0.0);
    // About 1.05 s after the restart, the slider shows roughly 1.0.
    EXPECT_NEAR(screen->musicSlider->value(), 1.0, 0.1) << "the time counts from 0";
    EXPECT_TRUE(screen->minLbl->text() == "00:00" || screen->minLbl->text() == "00:01") << screen->minLbl->text();

    // Before the end a pause and a play go on from where the song stood.
    ASSERT_TRUE(driver.tap("buttonPlayPauseMusic"));
    // While paused the position holds; 2 s pass with no change.
    driver.advance(2.0);
    ASSERT_TRUE(driver.tap("buttonPlayPauseMusic"));
    driver.advance(1.0);
    // About 1.05 s before the pause plus 1.0 s after resuming puts the slider near 2.0.
    EXPECT_NEAR(screen->musicSlider->value(), 2.0, 0.1);
    EXPECT_GT(output.listen([this] { driver.advance(0.5); }), 0.1);
}

// A plain test with no fixture, so no library is installed and nothing is pushed. The type checks
// sit in double parentheses so the comma inside the template arguments does not split the macro's
// arguments.
TEST(MusicBoostVCDeclaration, LevelBarsAreOutletCollectionsAndFieldsStandInDeclarationOrder)
{
    EXPECT_TRUE((std::is_same_v<decltype(MusicBoostVC::view1), UI::OutletCollection<UI::View>>));
    EXPECT_TRUE((std::is_same_v<decltype(MusicBoostVC::view7), UI::OutletCollection<UI::View>>));
    // A bare screen object is enough here; only member addresses are read, and no view is loaded.
    auto screen = std::make_shared<MusicBoostVC>();
    // All public: later fields stand at higher addresses.
    const std::pair<const char*, const void*> fields[] = {
        {"allMusicAlbumsIniTunes", &screen->allMusicAlbumsIniTunes},
        {"filteredMusicAlbumsIniTunes", &screen->filteredMusicAlbumsIniTunes},
        {"songsQuery", &screen->songsQuery},
        {"currentPlayingMusic", &screen->currentPlayingMusic},
        {"elaspedMusicTime", &screen->elaspedMusicTime},
        {"isFromFiles", &screen->isFromFiles},
        {"audioFileURL", &screen->audioFileURL},
        {"currentPlayingMusicFiles", &screen->currentPlayingMusicFiles},
        {"progressTimer", &screen->progressTimer},
        {"sliderVelue", &screen->sliderVelue},
        {"isFirstTime", &screen->isFirstTime},
    };
    // Compares each neighbouring pair as integers, and the failure message names both fields.
    for (std::size_t i = 1; i < std::size(fields); ++i)
        EXPECT_LT(reinterpret_cast<std::uintptr_t>(fields[i - 1].second), reinterpret_cast<std::uintptr_t>(fields[i].second))
            << fields[i - 1].first << " before " << fields[i].first;
}

TEST_F(MusicBoostVCTest, LevelSliderSetsGainVolumeAndBarsOnly)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    ASSERT_NO_FATAL_FAILURE(openPanel());
    EXPECT_TRUE(driver.isVisible("boosterView"));
    EXPECT_FALSE(screen->buttonBoostArea->isSelected());
    // Clears the log so the later count of "Audio is playing" covers only what the drag caused.
    log.clear();
    // Worked: 0.2502 of the track gives sliderVelue 250, the text "250%" and a gain of 2.5 on the
    // screen and the player node, lighting bars 0 and 1 but not bar 2.
    ASSERT_NO_FATAL_FAILURE(dragLevel(0.2502));
    EXPECT_EQ(screen->volumeSlider()->percentageText(), "250%");
    EXPECT_EQ(screen->sliderVelue, 250);
    EXPECT_EQ(screen->audioBoostPercentage, 2.5f);
    EXPECT_EQ(screen->playerNode->volume(), 2.5f);
    EXPECT_TRUE(log.contains("250%"));
    EXPECT_TRUE(barLit(0));
    EXPECT_TRUE(barLit(1));
    EXPECT_FALSE(barLit(2));
    // A level change only sets the node's volume; it schedules no new playback, so no "Audio is
    // playing" line appears.
    EXPECT_EQ(log.count("Audio is playing"), 0u) << "a level change schedules nothing";
    EXPECT_TRUE(screen->playerNode->isPlaying());

    // Done closes the panel again.
    ASSERT_TRUE(driver.tap("boost.done"));
    driver.advance(0.6);
    // The boost-area button turns selected only once Done closes the panel; it was unselected
    // while the panel was open.
    EXPECT_TRUE(screen->buttonBoostArea->isSelected());
    EXPECT_FALSE(driver.isVisible("boosterView"));
}

TEST_F(MusicBoostVCTest, RestoredLevelAppliesWhenTheScreenLoads)
{
    // A third of the main screen's height; the saved height and last drag value are a quarter of
    // it, and the saved progress is 2.5.
    const double h = UI::Screen::main().bounds().height() / 3;
    savedSliderHeight = h / 4;
    savedSliderProgress = 2.5;
    savedLastDragValue = h / 4;
    // The saved values are set before push so the screen applies them while it loads, before any
    // song is chosen.
    push();
    EXPECT_EQ(screen->audioBoostPercentage, 2.5f);
    EXPECT_EQ(screen->playerNode->volume(), 2.5f);
    EXPECT_TRUE(barLit(1));
    EXPECT_FALSE(barLit(2));
    ASSERT_TRUE(tapRow(1));
    driver.advance(0.2);
    // Choosing a song afterwards keeps the node at the restored 2.5.
    EXPECT_EQ(screen->playerNode->volume(), 2.5f) << "the chosen song plays at the level shown";
}

TEST_F(MusicBoostVCTest, TapOnTheNowPlayingAreaSeeksAndTheTimeCountsFromThere)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(1.0);
    const UI::Rect slider = screen->musicSlider->frame();
    // The tap handler is called directly with the x of the slider frame's middle, so on the 10 s
    // song it seeks to 5.0.
    screen->sliderCurrentPlayingSongProgressChangedOnTap(slider.minX() + slider.width() / 2);
    EXPECT_DOUBLE_EQ(screen->musicSlider->value(), 5.0);
    EXPECT_DOUBLE_EQ(screen->seekOffset, 5.0);
    EXPECT_TRUE(screen->playerNode->isPlaying());
    driver.advance(2.05);
    // Worked: the seek point 5.0 plus about 2 s of play gives roughly 7, so the slider must read
    // between 6.0 and 7.1.
    EXPECT_GE(screen->musicSlider->value(), 6.0) << "seek point plus player time, not from zero";
    EXPECT_LE(screen->musicSlider->value(), 7.1);
    EXPECT_TRUE(screen->minLbl->text() == "00:06" || screen->minLbl->text() == "00:07") << screen->minLbl->text();

    // Near the end the display stops at the duration.
    screen->seekPlayerNode(9.5);
    driver.advance(3.0);
    EXPECT_LE(screen->musicSlider->value(), 10.0);
}

TEST_F(MusicBoostVCTest, SeekAtTheEndIsRefusedAndZeroWidthTapsAreIgnored)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    log.clear();
    // A seek to exactly the duration is refused with a log line and leaves playback as it was.
    screen->seekPlayerNode(10.0);
    EXPECT_TRUE(log.contains("Invalid sample time."));
    EXPECT_TRUE(screen->playerNode->isPlaying()) << "playback as it was";

    log.clear();
    const double before = screen->musicSlider->value();
    auto frame = screen->musicSlider->frame();
    // A zero-width frame; the tap at its left edge must change nothing and log nothing.
    screen->musicSlider->setFrame({frame.minX(), frame.minY(), 0, frame.height()});
    screen->sliderCurrentPlayingSongProgressChangedOnTap(frame.minX());
    EXPECT_EQ(screen->musicSlider->value(), before);
    EXPECT_FALSE(log.contains("Invalid sample time."));
}

TEST_F(MusicBoostVCTest, ARowWhoseSongLeftTheLibraryIsEmptyAndDoesNothing)
{
    push();
    // The library loses its middle song after the screen loaded, but row 2 still exists
    // afterwards.
    Media::MusicLibrary::shared().setItemsForTesting({library[0], library[2]});
    screen->tableViewSongsList->reloadData();
    driver.advance(0.1);
    auto cell = std::dynamic_pointer_cast<TableViewCellSongListDetail>(screen->tableViewSongsList->cellForRowAt({0, 1}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->labelSongName->text(), "");
    EXPECT_EQ(cell->imageViewSongIcon->image(), nullptr);
    // Tapping the emptied row still finds a cell but neither sets a title nor shows the boost
    // button.
    ASSERT_TRUE(tapRow(1));
    driver.advance(0.2);
    EXPECT_EQ(screen->labelSongTitle->text(), "");
    EXPECT_TRUE(screen->buttonBoostArea->isHidden());
    // Rows keep their indexes: row 2 is still the third song.
    ASSERT_TRUE(tapRow(2));
    driver.advance(0.2);
    EXPECT_EQ(screen->labelSongTitle->text(), "Third Song");
}

TEST_F(MusicBoostVCTest, NextPlaysTheFollowingRow)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    // The title changes at once, with no driver time passing after the tap.
    ASSERT_TRUE(driver.tap("buttonPlayNextMusic"));
    EXPECT_EQ(screen->labelSongTitle->text(), "Second Song");
    EXPECT_EQ(screen->currentRow(), 1);
}

TEST_F(MusicBoostVCTest, PickedFileTakesItsNameAndKeepsTheArtist)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.2);
    // An empty list of picked URLs leaves the current song in place.
    screen->importPickedFile({});
    EXPECT_EQ(screen->labelSongTitle->text(), "Morning Drive") << "an empty pick changes nothing";
    screen->importPickedFile({urls[1]});
    // The title becomes the file name with its extension, while the artist line keeps the previous
    // song's artist.
    EXPECT_EQ(screen->labelSongTitle->text(), "song-second.wav");
    EXPECT_EQ(screen->labelSongDescription->text(), "The Testers");
    EXPECT_EQ(screen->audioFileURL, urls[1]);
    EXPECT_TRUE(screen->playerNode->isPlaying());
}

TEST_F(MusicBoostVCTest, BackStopsTheTimerAndTheEngine)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    // A song is playing first so there is a timer and an engine for the back button to stop.
    expectBackStopsPlayback("boost.back");
}

TEST_F(MusicBoostVCTest, ReleasingTheScreenStopsTheTimerAndTheEngine)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    expectReleaseStopsPlayback();
}

TEST_F(MusicBoostVCTest, EndToEndBoostedSongIsSavedAtTheLevelShown)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(1.0);
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(dragLevel(0.2502));
    ASSERT_EQ(screen->volumeSlider()->percentageText(), "250%");

    screenshot("MusicBoostVC_level250.png", 3);
    screenshot("MusicBoostVC_level250_1x.png", 1);

    ASSERT_TRUE(driver.tap("saveButton"));
    driver.advance(0.3);
    // The export is under way right after the tap, and the player has been paused for it.
    EXPECT_TRUE(screen->isExporting());
    EXPECT_FALSE(screen->buttonPlayPauseMusic->isSelected()) << "the button follows the paused player";
    ASSERT_TRUE(finishExport(0.6));

    // The saved name is "boosted_", the song title and the percentage: "Morning Drive" at 250
    // gives "boosted_Morning Drive250%.m4a".
    const std::string path = outputFolder() + "/boosted_Morning Drive250%.m4a";
    ASSERT_TRUE(fs::exists(path));
    // The saved file's RMS must be 2.5 ± 0.05 times the source's, so the gain is applied to the
    // samples themselves.
    EXPECT_NEAR(rms(decode(path)) / rms(decode(urls[0].path())), 2.5, 0.05);
    auto player = std::dynamic_pointer_cast<StubPlayerVC>(nav->topViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->songUrl->path(), path);
    // After saving, the boost screen's player stays stopped while the player screen is on top.
    EXPECT_FALSE(screen->playerNode->isPlaying());
}

TEST_F(MusicBoostVCTest, ScreenshotOfTheLibraryWithASongPlaying)
{
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(3.0);
    screenshot("MusicBoostVC_playing.png", 3);
}

TEST_F(MusicBoostVCTest, SavedFileOpensInTheSavedFilePlayer)
{
    // Replaces the test storyboard so the app's real PlayerVC scene, not the stub, receives the
    // saved file.
    UI::Storyboard::remove("Main");
    defineMainStoryboard(); // the app's own "PlayerVC"
    push();
    ASSERT_TRUE(tapRow(1));
    driver.advance(0.5);
    // Sets the level directly to 3.0 instead of dragging, which names the file "300%".
    screen->applyBoostLevel(3.0);
    ASSERT_TRUE(driver.tap("buttonBoostArea"));
    driver.advance(0.6);
    ASSERT_TRUE(driver.tap("saveButton"));
    driver.advance(0.3);
    ASSERT_TRUE(finishExport(0.6));
    auto player = std::dynamic_pointer_cast<PlayerVC>(nav->topViewController());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->songUrl);
    EXPECT_EQ(player->songUrl->path(), outputFolder() + "/boosted_Second Song300%.m4a");
    EXPECT_EQ(player->musicName->text(), "boosted_Second Song300%.m4a");
    // Lets the real player run for 2 s with the saved file loaded.
    driver.advance(2.0);
}

TEST_F(MusicBoostVCTest, BannerAtTheBottomHiddenBySaveAndTheInterstitialShownBeforeThePlayer)
{
    // Ads are served before push so the banner and an interstitial exist by the time the screen
    // loads.
    serveAds();
    push();
    driver.advance(0.5);
    ASSERT_NE(screen->bannerView, nullptr);
    EXPECT_EQ(screen->bannerView->superview(), screen->view().get());
    // The bottom constraint leaves the banner's height plus 5 points.
    EXPECT_EQ(screen->bottomConst->constant(), screen->bannerView->frame().height() + 5);
    ASSERT_NE(screen->interstitial, nullptr);
    // Kept to show that the interstitial shown after saving is the one loaded earlier, and that
    // closing it loads a different one.
    auto firstAd = screen->interstitial;

    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    // Calls the save action directly rather than through the panel's button.
    screen->saveBoostedAudio();
    driver.advance(0.1);
    EXPECT_TRUE(screen->bannerView->isHidden()) << "hidden from the start of the export";
    ASSERT_TRUE(finishExport(0.1));
    auto shown = std::dynamic_pointer_cast<Services::FullScreenAdViewController>(nav->presentedViewController());
    ASSERT_NE(shown, nullptr) << "the held interstitial comes first";
    EXPECT_EQ(shown->ad(), firstAd);
    driver.advance(1.0);
    // The player screen is pushed underneath while the ad covers it.
    EXPECT_NE(std::dynamic_pointer_cast<StubPlayerVC>(nav->topViewController()), nullptr);

    // Closing the ad loads a new one.
    ASSERT_TRUE(driver.tap("ad.close"));
    driver.advance(1.0);
    ASSERT_NE(screen->interstitial, nullptr);
    // Pointer comparison: a new interstitial object replaced the first one.
    EXPECT_NE(screen->interstitial, firstAd);
    // The banner stays hidden after the ad closes.
    EXPECT_TRUE(screen->bannerView->isHidden());
}

TEST_F(MusicBoostVCTest, TabletRowsAreTallerAndThePanelFits)
{
    // This test builds its own window, driver and navigation stack under the tablet profile
    // instead of using the fixture's push.
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::tablet());
    window = std::make_shared<UI::Window>(UI::Rect(0, 0, UI::Screen::main().bounds().width(), UI::Screen::main().bounds().height()));
    UI::TestDriver tabletDriver(window);
    screen = UI::Storyboard::named("Main")->instantiate<MusicBoostVC>("MusicBoostVC");
    nav = UI::NavigationController::make(std::make_shared<HomeVC>());
    nav->pushViewController(screen, false);
    UI::setRootViewController(*window, nav);
    tabletDriver.advance(0.2);
    // Tablet rows are 160 points tall, against 80 on the phone.
    EXPECT_EQ(screen->tableViewSongsList->rectForRowAt({0, 0}).height(), 160);
    screen->selectLibrarySong(0);
    screen->toggleBoostPanel();
    tabletDriver.advance(0.8);
    auto slider = screen->volumeSlider();
    // A negative distance drags upward; half the track plus 0.2 points reads as "500%", a gain of
    // 5.0.
    slider->dragChanged(-(slider->maxHeight() * 0.5 + 0.2));
    slider->dragEnded();
    tabletDriver.advance(0.2);
    EXPECT_EQ(slider->percentageText(), "500%");
    EXPECT_EQ(screen->audioBoostPercentage, 5.0f);
    // The level column stands in its container, wherever the panel put it.
    auto& column = screen->volumeSlider()->column();
    const UI::Rect columnInWindow = column.convertRectTo(column.bounds(), window.get());
    const UI::Rect containerInWindow = screen->containerView->convertRectTo(screen->containerView->bounds(), window.get());
    EXPECT_NEAR(columnInWindow.minY(), containerInWindow.minY(), 0.5);
    EXPECT_NEAR(columnInWindow.maxY(), containerInWindow.maxY(), 0.5);
    auto* save = tabletDriver.find("saveButton");
    ASSERT_NE(save, nullptr);
    const UI::Rect saveInWindow = save->convertRectTo(save->bounds(), window.get());
    EXPECT_LE(saveInWindow.maxY(), window->bounds().height()) << "the Save button is on screen";
    screenshot(tabletDriver, "MusicBoostVC_tablet_level500.png", 1);
    // The screen and the navigation stack are released, and the window's root is cleared, before
    // the phone profile is restored, so later tests start from phone layout.
    screen.reset();
    nav.reset();
    UI::setRootViewController(*window, nullptr);
    tabletDriver.advance(0.1);
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
}

TEST_F(MusicBoostVCTest, FilesButtonPresentsTheAudioPickerFullScreen)
{
    push();
    // The screen presents a full-screen picker limited to "public.audio", with a single selection.
    ASSERT_TRUE(driver.tap("boost.files"));
    driver.advance(0.8);
    auto picker = std::dynamic_pointer_cast<Media::DocumentPickerViewController>(nav->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->contentTypes(), std::vector<std::string>{"public.audio"});
    EXPECT_FALSE(picker->allowsMultipleSelection());
    EXPECT_EQ(picker->modalPresentationStyle(), UI::ModalPresentationStyle::FullScreen);
    // Dismissing the picker leaves nothing presented on the navigation controller when the test
    // ends.
    picker->dismiss(false);
    driver.advance(0.5);
}

TEST_F(MusicBoostVCTest, EndToEndTheSavedSongIsListedFirstAndPlaysAtItsBoostedLevel)
{
    // Uses the app's real storyboard so both the saved-file player and the creations list are the
    // real screens.
    UI::Storyboard::remove("Main");
    defineMainStoryboard(); // the app's own saved-file player and creations list
    push();
    ASSERT_TRUE(tapRow(0));
    driver.advance(0.5);
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(dragLevel(0.2502));
    ASSERT_TRUE(driver.tap("saveButton"));
    driver.advance(0.3);
    ASSERT_TRUE(finishExport(2.0));
    const std::string path = outputFolder() + "/boosted_Morning Drive250%.m4a";
    ASSERT_NE(std::dynamic_pointer_cast<PlayerVC>(nav->topViewController()), nullptr);

    // The creations list shows it first; its row opens the saved-file player, heard through the
    // capture output at the boosted level (the source's 0.2 becomes 0.5).
    nav->popToRootViewController(false);
    driver.advance(0.5);
    auto list = UI::Storyboard::named("Main")->instantiate<MyCreationVC>("MyCreationVC");
    ASSERT_NE(list, nullptr);
    nav->pushViewController(list, false);
    driver.advance(0.5);
    ASSERT_FALSE(list->files.empty());
    EXPECT_EQ(list->files.front().name, "boosted_Morning Drive250%.m4a");

    const std::string capture = TestSupport::temporaryRoot() + "/boost-e2e-capture.wav";
    // A "capture:" kind writes whatever the device plays into that WAV file, so the test can
    // measure the level actually heard.
    Audio::OutputDevice::shared().setKindForTesting("capture:" + capture);
    window->layoutIfNeeded();
    auto cell = list->audiosTV->cellForRowAt({0, 0});
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver.tap(*cell));
    driver.advance(3.0);
    auto player = std::dynamic_pointer_cast<PlayerVC>(nav->topViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->songUrl->path(), path);
    // The capture is flushed before the device is switched to "null", so the file is complete when
    // it is decoded.
    Audio::OutputDevice::shared().flushCapture();
    Audio::OutputDevice::shared().setKindForTesting("null");
    const Decoded heard = decode(capture);
    // More than 44100 frames means over a second of audio was captured during the 3 s of play.
    ASSERT_GT(heard.frames(), 44100);
    float peak = 0;
    for (float v : heard.samples[0]) peak = std::max(peak, std::abs(v));
    // The peak of channel 0 must be 0.2 × 2.5 = 0.5, within 0.08.
    EXPECT_NEAR(peak, 0.5f, 0.08f);
}
