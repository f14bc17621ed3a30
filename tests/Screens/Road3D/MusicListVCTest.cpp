/*
 * Exercises the music list screen against the shared queue manager. SetUp fills the library with
 * four 6-second tone songs. The helpers open the screen from the storyboard, tap a row to play it,
 * open the speaker panel and read the source position from the queue's player node. Tests tap
 * controls through the driver or post player notifications on the default centre, then advance its
 * clock. They check the table, the playing bar, queue state, seek frames, speaker positions, the
 * import flow into the speaker screen, the permission alert, leftover registrations once the
 * screen goes, and banner layout.
 */
#include "Screens/MusicList/MusicListVC.h"
#include "Screens/Speaker3D/Speaker3DVC.h"

#include "MediaFixture.h"
#include "Road3DTestSupport.h"
#include "ViewSearch.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/TableViewCellSongListDetail.h"
#include "AudioEngine/PlayerNotifications.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/DocumentPickerViewController.h"
#include "Platform/UI/AlertController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

using Road3DTest::librarySong;
using Road3DTest::playerRegistrations;
using Road3DTest::toneFile;
using Road3DTest::xyz;

namespace {

class MusicListVCTest : public Road3DTest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        songs = {
            librarySong("Amber Road", "The Night Owls", toneFile("amber.wav", 6), 6),
            librarySong("Blue Hour", "Lumen", toneFile("blue.wav", 6), 6),
            librarySong("Cinder", "Lumen", toneFile("cinder.wav", 6), 6),
            librarySong("Drift", "Northbound", toneFile("drift.wav", 6), 6),
        };
        Media::MusicLibrary::shared().setItemsForTesting(songs);
    }

    // EXPECT rather than ASSERT, since a helper that returns a value cannot use ASSERT; a null
    // result still fails the test.
    std::shared_ptr<MusicListVC> open()
    {
        auto vc = storyboard->instantiate<MusicListVC>("MusicListVC");
        EXPECT_TRUE(vc);
        push(vc);
        return vc;
    }
    static std::shared_ptr<RSQueuedAudioPlayerManager> queue() { return RSQueuedAudioPlayerManager::shared(); }
    // The queue's player node, reached through the manager's player and its engine manager;
    // position reads the 3D source position from the node held inside it.
    static CustomAudioNode& queueNode() { return *queue()->rsAudioPlayer->audioEngineManager->audioPlayerNode; }
    static Audio::Point3D position() { return queueNode().audioPlayerNode->position(); }
    // Uses ASSERT inside a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test when the cell is missing or the tap fails.
    void tapRow(MusicListVC& vc, int row)
    {
        auto cell = vc.tableViewSongsList->cellForRowAt(UI::IndexPath(0, row));
        ASSERT_TRUE(cell) << row;
        ASSERT_TRUE(driver->tap(*cell)) << row;
        driver->advance(0.05);
    }
    // Tapping the boom-area toggle opens the speaker panel; 0.8 s of clock passes before the
    // caller checks it.
    void openPanel(MusicListVC& vc)
    {
        ASSERT_TRUE(driver->tap(*vc.buttonOpenBoomArea));
        driver->advance(0.8);
    }
    // The slider's middle in window coordinates, for tapAt; on a 6-second song this is the
    // 3-second point.
    UI::Point sliderMiddle(MusicListVC& vc)
    {
        const UI::Rect f = vc.musicSlider->convertRectTo(vc.musicSlider->bounds(), window.get());
        return {f.midX(), f.midY()};
    }

    std::vector<Media::MediaItemPtr> songs;
};

TEST_F(MusicListVCTest, LoadsTheLibraryWithTheBarHiddenAndEverySpeakerOn)
{
    auto vc = open();
    // Four rows, one for each song that SetUp put in the library.
    EXPECT_EQ(vc->tableViewSongsList->numberOfRowsInSection(0), 4);
    EXPECT_EQ(vc->filteredMusicAlbumsIniTunes.songInfo.size(), 4u);
    // A height under half a point means the playing bar is collapsed while nothing plays.
    EXPECT_LT(vc->viewCurrentPlayingMusic->frame().height(), 0.5);
    // All eight buttons start selected: the panel toggle and the seven speakers, where selected
    // means the speaker is on.
    for (auto* b : {&vc->buttonOpenBoomArea, &vc->topRightBtn, &vc->backSliide, &vc->bottomRight, &vc->bottomLeft,
                    &vc->rightBtn, &vc->topLeftBtn, &vc->leftBtn})
        EXPECT_TRUE((*b)->isSelected()) << b->name();
    // No source position has been logged before any speaker is pressed.
    EXPECT_FALSE(log.containsPrefix("Setting Sound Source Position"));
    EXPECT_EQ(vc->musicView->alpha(), 0);
    EXPECT_EQ(vc->bgTrsView->alpha(), 0);
    EXPECT_EQ(vc->bootomConst->constant(), 65);
    EXPECT_EQ(driver->text("buttonPlayPauseMusic"), "Play");
    auto cell = std::dynamic_pointer_cast<TableViewCellSongListDetail>(vc->tableViewSongsList->cellForRowAt(UI::IndexPath(0, 1)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->labelSongName->text(), "Blue Hour");
    EXPECT_EQ(cell->labelSongDescription->text(), "Lumen");
    // The more-options button's tag carries the row's song ID.
    EXPECT_EQ(cell->buttonOpenMoreOptions->tag(), vc->filteredMusicAlbumsIniTunes.songInfo[1].songID);
    EXPECT_EQ(cell->frame().height(), 80);
    EXPECT_EQ(vc->tableViewSongsList->separatorStyle(), UI::TableViewSeparatorStyle::None)
        << "the cards part the rows; a line would run past them to the screen's edges";
}

TEST_F(MusicListVCTest, TappingARowFillsBothQueuesAndPlaysThatRow)
{
    auto vc = open();
    std::vector<std::string> order;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver("", nullptr, [&](const Foundation::Notification& n) {
        if (n.name == PlayerNotification::isMusicToBePlayed || n.name == PlayerNotification::didReceiveCurrentSongToBePlayed)
            order.push_back(n.name);
    });
    // Row 2 is Cinder by Lumen; both queues get all four songs and play starts at index 2.
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 2));
    EXPECT_EQ(queue()->audioPlayerQueue.size(), 4u);
    EXPECT_EQ(queue()->originalAudioPlayerQueue.size(), 4u);
    EXPECT_EQ(queue()->currentPlayingSongNoFromQueue, 2);
    EXPECT_EQ(queue()->currentPlayingSong->title(), "Cinder");
    EXPECT_TRUE(queue()->isCurrentlyPlaying);
    EXPECT_EQ(vc->isFromFiles, false);
    EXPECT_EQ(vc->labelSongTitle->text(), "Cinder");
    EXPECT_EQ(vc->labelSongDescription->text(), "Lumen");
    // maxLbl shows the song length as mm:ss, so 6 s reads 00:06.
    EXPECT_EQ(driver->text("maxLbl"), "00:06");
    EXPECT_EQ(driver->text("buttonPlayPauseMusic"), "Pause");
    driver->advance(0.6);
    // After 0.6 s the bar has grown from collapsed to over 100 points.
    EXPECT_GT(vc->viewCurrentPlayingMusic->frame().height(), 100);
    ASSERT_GE(order.size(), 2u);
    // isMusicToBePlayed arrives before the song notification.
    EXPECT_EQ(order[0], PlayerNotification::isMusicToBePlayed);
    EXPECT_EQ(order[1], PlayerNotification::didReceiveCurrentSongToBePlayed);

    // Another row while this one plays replaces the queue and starts the tapped song.
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 0));
    EXPECT_EQ(queue()->currentPlayingSongNoFromQueue, 0);
    EXPECT_EQ(vc->labelSongTitle->text(), "Amber Road");
    // Removed here because the closure captures the local order vector by reference.
    Foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(MusicListVCTest, PlayerNotificationsUpdateTheBarOnceEach)
{
    auto vc = open();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // The same song posted three times must not stack tap recognizers on the slider.
    for (int i = 0; i < 3; ++i) center.post(PlayerNotification::didReceiveCurrentSongToBePlayed, songs[1]);
    EXPECT_EQ(vc->musicSlider->gestureRecognizers().size(), 1u); // one tap recognizer, however many songs
    EXPECT_EQ(vc->currentPlayingMusic, songs[1]);
    center.post(PlayerNotification::progressOfCurrentPlayingSong, 0.5);
    // Progress is a fraction of the song: 0.5 of 6 s puts the slider and the elapsed time at 3.0
    // and minLbl at 00:03.
    EXPECT_DOUBLE_EQ(vc->musicSlider->value(), 3.0);
    EXPECT_DOUBLE_EQ(vc->elaspedMusicTime, 3.0);
    EXPECT_EQ(driver->text("minLbl"), "00:03");
    // A false play flag turns the button back to Play.
    center.post(PlayerNotification::isMusicToBePlayed, false);
    EXPECT_FALSE(vc->buttonPlayPauseMusic->isSelected());
    EXPECT_EQ(driver->text("buttonPlayPauseMusic"), "Play");
    // NaN and infinity are each expected to leave the slider at 0.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        center.post(PlayerNotification::progressOfCurrentPlayingSong, bad);
        EXPECT_EQ(vc->musicSlider->value(), 0);
    }
    // A payload that is not a media item counts as no song: currentPlayingMusic is cleared and the
    // title emptied.
    center.post(PlayerNotification::didReceiveCurrentSongToBePlayed, std::string("not a song"));
    EXPECT_FALSE(vc->currentPlayingMusic);
    EXPECT_EQ(vc->labelSongTitle->text(), "");

    // The registration routine registers an observer once, however often it is called.
    struct Counter : MusicPlayerObserver {
        int songs = 0, progress = 0, play = 0;
        void setCurrentSongToBePlayed(const Foundation::Notification&) override { ++songs; }
        void setProgressOfCurrentPlayingSong(const Foundation::Notification&) override { ++progress; }
        void setMusicPlayerToPlay(const Foundation::Notification&) override { ++play; }
    };
    auto counter = std::make_shared<Counter>();
    addMusicPlayerObservers(counter);
    addMusicPlayerObservers(counter);
    center.post(PlayerNotification::didReceiveCurrentSongToBePlayed, songs[0]);
    center.post(PlayerNotification::progressOfCurrentPlayingSong, 0.1);
    center.post(PlayerNotification::isMusicToBePlayed, true);
    // One count each, though the counter was registered twice.
    EXPECT_EQ(counter->songs, 1);
    EXPECT_EQ(counter->progress, 1);
    EXPECT_EQ(counter->play, 1);
    // Removed so the counter leaves no registration in the shared centre for later posts.
    removeMusicPlayerObservers(*counter);
}

TEST_F(MusicListVCTest, DirectionButtonsPlaceTheSourceOnTheQueuesNode)
{
    // Each case is a name and a list of presses, each paired with the position expected on the
    // queue's node after that press. (-500, -500, -500) is what the second case expects once every
    // speaker is off.
    const std::vector<DirectionCase> cases{
        {"left from the start state, then right", {{"leftBtn", xyz(5, 0, 0)}, {"rightBtn", xyz(5, 0, 0)}}},
        {"every speaker off, then only the back one on",
         {{"leftBtn", xyz(5, 0, 0)}, {"rightBtn", xyz(5, 0, 0)}, {"topLeftBtn", xyz(5, -5, 0)},
          {"bottomRight", xyz(5, -5, 0)}, {"topRightBtn", xyz(5, -5, -5)},
          {"bottomLeft", xyz(0, -10, 0)}, // the last of the six: only the back speaker is left on
          {"backSliide", xyz(-500, -500, -500)}, {"backSliide", xyz(0, -10, 0)}}},
        {"rear-left with its partner off", {{"topRightBtn", xyz(0, 0, -5)}, {"bottomLeft", xyz(-2, 0, 5)}}},
    };
    // Given the cases, a setup that opens the screen, plays row 0 and opens the panel, and
    // position to read the node after each press.
    runDirectionCases(
        cases,
        [this] {
            auto vc = open();
            ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 0));
            ASSERT_NO_FATAL_FAILURE(openPanel(*vc));
        },
        position);
}

TEST_F(MusicListVCTest, ProgressSliderSeeksAtTheReleaseAndATapAtTheMiddleSeeksToHalf)
{
    auto vc = open();
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 1));
    driver->advance(0.6);
    auto& slider = *vc->musicSlider;
    auto& node = queueNode();
    // The frame before dragging; every ValueChanged seen while the slider is still tracking must
    // leave the seek frame there.
    const auto startFrame = node.seekFrame;
    std::vector<std::int64_t> framesWhileDragging;
    slider.addAction([&](UI::Control& c, const UI::Event*) {
        if (c.isTracking()) framesWhileDragging.push_back(node.seekFrame);
    }, UI::ControlEvent::ValueChanged);
    const UI::Rect thumb = slider.thumbView()->frame();
    const UI::Point from{thumb.midX(), thumb.midY()};
    // Drags the thumb 0.6 of the slider's width to the right in 8 steps.
    ASSERT_TRUE(driver->drag(slider, from, {from.x + slider.bounds().width() * 0.6, from.y}, 8));
    ASSERT_FALSE(framesWhileDragging.empty());
    for (auto f : framesWhileDragging) EXPECT_EQ(f, startFrame);
    // The seek lands only at release; the expectation converts the slider's seconds to frames at
    // 8000 per second, within 10 frames.
    EXPECT_NEAR(node.seekFrame, std::llround(slider.value() * 8000), 10);

    ASSERT_TRUE(driver->tapAt(sliderMiddle(*vc)));
    // Row 1 is 6 s long, so a tap at the middle is 3.0 s, or 3 × 8000 = 24000 frames, within 400.
    EXPECT_NEAR(slider.value(), 3.0, 0.05);
    EXPECT_NEAR(node.seekFrame, 3 * 8000, 400);

    // A slider without width cannot place a tap: nothing happens.
    const auto frame = node.seekFrame;
    // A zero-width frame leaves no length to map a tap onto.
    slider.setFrame({slider.frame().x(), slider.frame().y(), 0, slider.frame().height()});
    UI::TapGestureRecognizer tap;
    // The tap handler is called directly with a bare recognizer; the seek frame must not move and
    // the value must stay finite.
    vc->sliderCurrentPlayingSongProgressChangedOnTap(tap);
    EXPECT_EQ(node.seekFrame, frame);
    EXPECT_TRUE(std::isfinite(slider.value()));
}

TEST_F(MusicListVCTest, ASongThatLeftTheLibraryShowsAnEmptyRowAndTheOthersPlayTheirOwnSong)
{
    auto vc = open();
    // Only the library changes; the table still offers a row 1, which now has no library item
    // behind it.
    Media::MusicLibrary::shared().setItemsForTesting({songs[0], songs[2], songs[3]}); // "Blue Hour" is gone
    vc->tableViewSongsList->reloadData();
    driver->advance(0.05);
    auto gone = std::dynamic_pointer_cast<TableViewCellSongListDetail>(vc->tableViewSongsList->cellForRowAt(UI::IndexPath(0, 1)));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->labelSongName->text(), "");
    EXPECT_FALSE(gone->imageViewSongIcon->image());
    // Tapping that empty row plays nothing and leaves the bar collapsed.
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 1));
    EXPECT_FALSE(vc->currentPlayingMusic);
    EXPECT_LT(vc->viewCurrentPlayingMusic->frame().height(), 0.5);

    // Row 2 still plays Cinder, its own song.
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 2));
    EXPECT_EQ(queue()->currentPlayingSong->title(), "Cinder");
    EXPECT_EQ(vc->labelSongTitle->text(), "Cinder");
}

TEST_F(MusicListVCTest, NextPlaysTheFollowingSongAndPastTheEndKeepsTheBarMoving)
{
    auto vc = open();
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 2));
    ASSERT_TRUE(driver->tap("buttonPlayNextMusic"));
    // Next from index 2 moves to 3, Drift.
    EXPECT_EQ(queue()->currentPlayingSongNoFromQueue, 3);
    EXPECT_EQ(vc->labelSongTitle->text(), "Drift");
    ASSERT_TRUE(driver->tap("buttonPlayNextMusic"));
    // Next at the last index stays on 3, while the seek timer stays valid so minLbl keeps
    // counting: 1.5 s shows 00:01.
    EXPECT_EQ(queue()->currentPlayingSongNoFromQueue, 3);
    ASSERT_TRUE(queue()->seekTimer);
    EXPECT_TRUE(queue()->seekTimer->isValid());
    driver->advance(1.5);
    EXPECT_EQ(driver->text("minLbl"), "00:01");
}

TEST_F(MusicListVCTest, PlayPauseDrivesTheQueue)
{
    auto vc = open();
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 0));
    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    EXPECT_FALSE(queue()->isCurrentlyPlaying);
    EXPECT_FALSE(vc->buttonPlayPauseMusic->isSelected());
    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    EXPECT_TRUE(queue()->isCurrentlyPlaying);
    EXPECT_TRUE(vc->buttonPlayPauseMusic->isSelected());
}

TEST_F(MusicListVCTest, AFilesPickPausesTheQueueAndOpensTheSpeakerScreen)
{
    const std::string folder = TestSupport::temporaryRoot() + "/picked";
    MediaFixture::writeCover(folder + "/cover.jpg", "red");
    // This mp3 carries a title and the cover as artwork; the second case uses a plain wav with
    // none.
    MediaFixture::writeTone(folder + "/with-cover.mp3", 2, {std::string("Covered"), std::nullopt, std::nullopt}, folder + "/cover.jpg");
    struct Case {
        const char* name;
        Foundation::URL file;
        bool artwork;
    };
    for (const auto& c : {Case{"with artwork", Foundation::URL::fileURL(folder + "/with-cover.mp3"), true},
                          Case{"without artwork", toneFile("plain.wav", 2), false}}) {
        SCOPED_TRACE(c.name);
        auto vc = open();
        ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 0));
        ASSERT_TRUE(driver->tap("importButton"));
        driver->advance(0.6);
        auto picker = std::dynamic_pointer_cast<Media::DocumentPickerViewController>(vc->presentedViewController());
        ASSERT_TRUE(picker);
        // The picker takes only audio and one file at a time.
        EXPECT_EQ(picker->contentTypes(), std::vector<std::string>{"public.audio"});
        EXPECT_FALSE(picker->allowsMultipleSelection());
        ASSERT_TRUE(picker->importFile(c.file.path()));
        // The copy runs on its own thread; its end comes back to the main queue.
        ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return !picker->isImporting(); }));
        // One more second of clock before the top of the navigation stack is read.
        driver->advance(1.0);
        auto speaker = std::dynamic_pointer_cast<Speaker3DVC>(nav->topViewController());
        ASSERT_TRUE(speaker);
        // The pick pauses the queue; the speaker screen's asset is the file at its audioFileURL.
        EXPECT_FALSE(queue()->isCurrentlyPlaying);
        ASSERT_TRUE(speaker->audioFileURL);
        EXPECT_EQ(speaker->currentPlayingMusic->url(), *speaker->audioFileURL);
        EXPECT_EQ(bool(speaker->image), c.artwork);
        if (!c.artwork) {
            // Without artwork the screen falls back to the image named Default.
            EXPECT_EQ(speaker->musicImage->image(), UI::Image::named("Default"));
        }
        // Back to the root between cases, so the next case opens a fresh list.
        nav->popToRootViewController(false);
        driver->advance(0.1);
    }
    // artworkImageFromAsset finds no image in a plain wav.
    EXPECT_FALSE(artworkImageFromAsset(*Media::URLAsset::make(toneFile("plain.wav", 2))));
}

TEST_F(MusicListVCTest, WithoutLibraryAccessTheAlertsCancelLeavesTheScreen)
{
    // With library access denied, the screen presents an alert and shows no rows.
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Denied);
    auto vc = open();
    driver->advance(0.5);
    auto alert = std::dynamic_pointer_cast<UI::AlertController>(vc->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Apple iTunes Library Permissions Not Enabled");
    EXPECT_EQ(alert->message(), "Please Enable Apple iTunes Library Access Permissions To Use This Application");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->preferredAction()->title(), "Open Settings");
    EXPECT_EQ(vc->tableViewSongsList->numberOfRowsInSection(0), 0);
    // actions()[0] is not the preferred Open Settings action; performing it returns the navigation
    // to home.
    alert->performAction(alert->actions()[0]);
    driver->advance(1.0);
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(MusicListVCTest, BackPausesTheQueueAndLetsTheScreenGo)
{
    std::weak_ptr<MusicListVC> weak;
    {
        auto vc = open();
        weak = vc;
        ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 0));
    }
    // Back is expected to pause the queue and pop to home, and, once the clock runs, to let the
    // screen be released.
    ASSERT_TRUE(driver->tap("backButton"));
    driver->advance(1.0);
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_FALSE(queue()->isCurrentlyPlaying);
    EXPECT_TRUE(weak.expired());
    // The queue's notifications reach nobody now.
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::didReceiveCurrentSongToBePlayed, songs[0]);
}

// Once the screen goes, by its Back button or by being released, the notification centre keeps
// none of its registrations.
TEST_F(MusicListVCTest, OnceGoneTheCentreKeepsNoRegistrationOfIt)
{
    // Zero registrations for each of the three player notifications.
    const std::vector<std::size_t> none{0, 0, 0};
    {
        SCOPED_TRACE("Back");
        auto vc = open();
        EXPECT_EQ(playerRegistrations(vc.get()), (std::vector<std::size_t>{1, 1, 1}));
        ASSERT_TRUE(driver->tap("backButton"));
        driver->advance(1.0);
        ASSERT_EQ(nav->topViewController(), home);
        // vc still holds the screen here, so the zero count comes from Back and not from release.
        EXPECT_EQ(playerRegistrations(vc.get()), none) << "gone at Back, while the screen itself still exists";
    }
    {
        SCOPED_TRACE("released");
        std::weak_ptr<MusicListVC> weak;
        const MusicPlayerObserver* observer = nullptr;
        {
            auto vc = open();
            weak = vc;
            observer = vc.get();
        }
        // Popped without a Back tap, so only the release can remove the registrations.
        nav->popToRootViewController(false);
        driver->advance(1.0);
        ASSERT_TRUE(weak.expired());
        EXPECT_EQ(playerRegistrations(observer), none);
    }
}

TEST_F(MusicListVCTest, WithThePanelOpenTheHeaderStaysWithinReach)
{
    auto vc = open();
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 0));
    ASSERT_NO_FATAL_FAILURE(openPanel(*vc));
    // Unselected means open; selected is the closed state.
    EXPECT_FALSE(vc->buttonOpenBoomArea->isSelected()) << "open";
    // The dimming layer covers the list, not the header: the toggle closes the panel again...
    ASSERT_TRUE(driver->tap("buttonOpenBoomArea"));
    driver->advance(0.8);
    EXPECT_TRUE(vc->buttonOpenBoomArea->isSelected()) << "closed";
    // The dimming view is faded out once the panel closes.
    EXPECT_LE(vc->bgTrsView->alpha(), 0.01);
    // ...and back leaves the screen while the panel is open.
    ASSERT_NO_FATAL_FAILURE(openPanel(*vc));
    ASSERT_TRUE(driver->tap("backButton"));
    driver->advance(1.0);
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(MusicListVCTest, Screenshot)
{
    auto vc = open();
    ASSERT_NO_FATAL_FAILURE(tapRow(*vc, 1));
    driver->advance(2.4);
    EXPECT_TRUE(driver->saveScreenshot(screenshotPath("music_list_playing"), 3));
    ASSERT_NO_FATAL_FAILURE(openPanel(*vc));
    EXPECT_EQ(labelsWithText(*vc->view(), "Tap a speaker to switch it on or off").size(), 1u)
        << "the caption says what a tap on a speaker does";
    // The left speaker is pressed before the second picture is taken.
    ASSERT_TRUE(driver->tap("leftBtn"));
    driver->advance(0.2);
    EXPECT_TRUE(driver->saveScreenshot(screenshotPath("music_list_speakers"), 3));
}

} // namespace

// Both 3D screens keep 65 points for their banner until an ad arrives, then the banner's height + 5.
TEST_F(MusicListVCTest, BothScreensShowTheirBannerAtTheBottom)
{
    // The two ad unit globals are swapped for test values and restored at the end.
    const std::string savedList = bannerMusicListAdUnitID, savedSpeaker = bannerSpeaker3DAdUnitID;
    bannerMusicListAdUnitID = "house-banner-music-list";
    bannerSpeaker3DAdUnitID = "house-banner-speaker3d";
    auto list = storyboard->instantiate<MusicListVC>("MusicListVC");
    push(list);
    ASSERT_TRUE(list->bannerView);
    EXPECT_EQ(list->bannerView->adUnitID(), "house-banner-music-list");
    EXPECT_EQ(list->bootomConst->constant(), 65);
    auto speaker = storyboard->instantiate<Speaker3DVC>("Speaker3DVC");
    speaker->audioFileURL = toneFile("amber.wav", 6);
    speaker->currentPlayingMusic = Media::URLAsset::make(*speaker->audioFileURL);
    push(speaker);
    ASSERT_TRUE(speaker->bannerView);
    EXPECT_EQ(speaker->bannerView->adUnitID(), "house-banner-speaker3d");
    EXPECT_EQ(speaker->bottomConstraint->constant(), 65);
    driver->advance(1.0);
    // A layout pass after the 1 s advance, so the banner frames are current before the constraint
    // check.
    window->layoutIfNeeded();
    // The same checks run on both screens, each given as its view controller, banner and bottom
    // constraint.
    for (const auto& [screen, banner, bottom] :
         {std::tuple{std::static_pointer_cast<UI::ViewController>(list), list->bannerView, list->bootomConst.ptr()},
          std::tuple{std::static_pointer_cast<UI::ViewController>(speaker), speaker->bannerView, speaker->bottomConstraint.ptr()}}) {
        // The banner is a direct subview of its screen's view.
        EXPECT_EQ(banner->superview(), screen->view().get());
        EXPECT_EQ(bottom->constant(), banner->frame().height() + 5);
    }
    EXPECT_TRUE(driver->saveScreenshot(screenshotPath("speaker3d_banner"), 3));
    // Restores the globals so later tests see their usual unit IDs.
    bannerMusicListAdUnitID = savedList;
    bannerSpeaker3DAdUnitID = savedSpeaker;
}
