/*
 * Checks the mini music player as a child screen. SetUp puts two 4-second tone songs in the
 * library and pushes MiniPlayerHost, whose viewDidLoad builds a few content rows and adds the mini
 * player's view along the bottom. Each test then drives the shared queue manager through
 * playFromQueue, or posts player notifications on the default centre, and advances the driver's
 * clock. It then reads the mini player's labels, play/pause button, progress bar or notification
 * registrations.
 */
#include "Screens/MiniPlayer/MiniMusicPlayerViewController.h"

#include "Road3DTestSupport.h"

#include "CapturedOutput.h"

#include "AudioEngine/PlayerNotifications.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Toolkit/Theme.h"

#include <gtest/gtest.h>

using Road3DTest::librarySong;
using Road3DTest::toneFile;

namespace {

// A screen that hosts the mini player as a child along its bottom edge, as a host screen would.
class MiniPlayerHost : public UI::ViewController {
public:
    void viewDidLoad() override
    {
        auto root = view();
        root->setBackgroundColor(Theme::background());
        auto title = std::make_shared<UI::Label>(UI::Rect(Theme::kSideMarginPhone, 100, 300, 44));
        title->setText("Library");
        title->setFont(Theme::largeTitle());
        title->setTextColor(Theme::textPrimary());
        root->addSubview(title);
        // A few rows of the host's own content above the bar.
        const std::pair<const char*, const char*> rows[] = {
            {"Amber Road", "The Night Owls"}, {"Blue Hour", "Lumen"}, {"Cinder", "Lumen"}, {"Drift", "Northbound"}};
        // Rows start at y 164 and step by 72, which is the 64-point row height plus an 8-point
        // gap, so the four rows sit at 164, 236, 308 and 380.
        double y = 164;
        for (const auto& [name, artist] : rows) {
            auto row = std::make_shared<UI::View>(UI::Rect(Theme::kSideMarginPhone, y, 358, 64));
            row->setBackgroundColor(Theme::surface());
            row->layer().setCornerRadius(Theme::kRadiusCard);
            auto n = std::make_shared<UI::Label>(UI::Rect(16, 10, 320, 24));
            n->setText(name);
            n->setFont(Theme::body());
            n->setTextColor(Theme::textPrimary());
            auto a = std::make_shared<UI::Label>(UI::Rect(16, 34, 320, 20));
            a->setText(artist);
            a->setFont(Theme::subtitle());
            a->setTextColor(Theme::textSecondary());
            row->addSubview(n);
            row->addSubview(a);
            root->addSubview(row);
            y += 72;
        }
        // Kept in a member so the fixture reaches the player through mini(); while the host lives,
        // this member holds a strong reference to it.
        mini = std::make_shared<MiniMusicPlayerViewController>();
        // The order is addChild, then addSubview, then didMove(this): the child is attached before
        // its view joins the hierarchy, and is told it has moved only once its view is in place.
        addChild(mini);
        const UI::Rect b = root->bounds();
        // The bar is 76 high and inset by kSpace16 on each side; its top is the bounds' height
        // less 34, kSpace8 and its own 76. With a bounds height of 800 and a kSpace8 of 8, the top
        // is 800 - 34 - 8 - 76 = 682.
        mini->view()->setFrame({Theme::kSpace16, b.height() - 34 - Theme::kSpace8 - 76, b.width() - 2 * Theme::kSpace16, 76});
        // Flexible width and top margin keep the bar spanning the width and pinned to the bottom
        // if the root view is resized after this frame is set.
        mini->view()->setAutoresizingMask(UI::Autoresizing::FlexibleWidth | UI::Autoresizing::FlexibleTopMargin);
        root->addSubview(mini->view());
        mini->didMove(this);
    }
    std::shared_ptr<MiniMusicPlayerViewController> mini;
};

class MiniMusicPlayerTest : public Road3DTest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        songs = {librarySong("Amber Road", "The Night Owls", toneFile("mini-amber.wav", 4), 4),
                 librarySong("Blue Hour", "Lumen", toneFile("mini-blue.wav", 4), 4)};
        Media::MusicLibrary::shared().setItemsForTesting(songs);
        host = std::make_shared<MiniPlayerHost>();
        push(host);
    }
    void TearDown() override
    {
        // The fixture's reference is dropped before the base teardown runs, so this member does
        // not keep the host and its mini player alive through it.
        host.reset();
        ScreenTest::TearDown();
    }
    MiniMusicPlayerViewController& mini() { return *host->mini; }
    // Both queues get the same songs, the song at index is played, and the clock advances 0.05 s
    // before the caller checks the bar.
    void playFromQueue(std::int64_t index)
    {
        auto queue = RSQueuedAudioPlayerManager::shared();
        queue->audioPlayerQueue = songs;
        queue->originalAudioPlayerQueue = songs;
        queue->playSongAtIndex(index);
        driver->advance(0.05);
    }

    std::vector<Media::MediaItemPtr> songs;
    std::shared_ptr<MiniPlayerHost> host;
};

TEST_F(MiniMusicPlayerTest, HiddenUntilASongIsCurrentAndHiddenAgainWithoutOne)
{
    EXPECT_TRUE(mini().view()->isHidden());
    EXPECT_EQ(mini().buttonPlayPauseMusic->currentTitle(), "Play");
    // Index 1 is Blue Hour by Lumen, which the checks below expect to have no artwork.
    playFromQueue(1);
    EXPECT_FALSE(mini().view()->isHidden());
    EXPECT_EQ(mini().labelSongTitle->text(), "Blue Hour");
    EXPECT_EQ(mini().labelSongDescription->text(), "Lumen");
    EXPECT_FALSE(mini().imageViewSongIcon->image()) << "a song without artwork shows no image";
    EXPECT_TRUE(mini().buttonPlayPauseMusic->isSelected());
    EXPECT_EQ(mini().buttonPlayPauseMusic->currentTitle(), "Pause");

    // Posted with no song attached: the mini player is expected to treat that as no current song,
    // clearing its title, deselecting the button and hiding itself.
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::didReceiveCurrentSongToBePlayed);
    EXPECT_TRUE(mini().view()->isHidden());
    EXPECT_FALSE(mini().currentPlayingMusic);
    EXPECT_FALSE(mini().buttonPlayPauseMusic->isSelected());
    EXPECT_EQ(mini().buttonPlayPauseMusic->currentTitle(), "Play");
    EXPECT_EQ(mini().labelSongTitle->text(), "");
}

TEST_F(MiniMusicPlayerTest, ProgressFillsTheBarByTheFractionPlayed)
{
    playFromQueue(0);
    // A posted fraction is shown as it comes: 0.25 fills a quarter of the bar.
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::progressOfCurrentPlayingSong, 0.25);
    EXPECT_FLOAT_EQ(mini().progressBarCurrentMusic->progress(), 0.25f);
    // The queue's own ticks move it on.
    driver->advance(2.0);
    // Play began about 0.05 s in, so after 2.0 s more the queue has played roughly 2.05 of 4 s,
    // about 0.51; hence 0.5 is checked with a 0.05 tolerance.
    EXPECT_NEAR(mini().progressBarCurrentMusic->progress(), 0.5, 0.05);
}

TEST_F(MiniMusicPlayerTest, PlayPauseDrivesTheQueueAndTheButtonFollowsItsNotification)
{
    playFromQueue(0);
    auto queue = RSQueuedAudioPlayerManager::shared();
    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    EXPECT_FALSE(queue->isCurrentlyPlaying);
    EXPECT_FALSE(mini().buttonPlayPauseMusic->isSelected());
    EXPECT_EQ(mini().buttonPlayPauseMusic->currentTitle(), "Play");
    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    EXPECT_TRUE(queue->isCurrentlyPlaying);
    EXPECT_TRUE(mini().buttonPlayPauseMusic->isSelected());

    ASSERT_TRUE(driver->tap("buttonPlayNextMusic"));
    EXPECT_EQ(queue->currentPlayingSongNoFromQueue, 1);
    EXPECT_EQ(mini().labelSongTitle->text(), "Blue Hour");
    // The other two do nothing.
    ASSERT_TRUE(driver->tap("buttonOpenBoomArea"));
    // tapAt takes window coordinates, so the title's bounds are converted into the window before
    // its middle is tapped.
    const UI::Rect title = mini().labelSongTitle->convertRectTo(mini().labelSongTitle->bounds(), window.get());
    ASSERT_TRUE(driver->tapAt({title.midX(), title.midY()}));
    // Neither the boom-area button nor a tap on the title changes the queue: it is still on index
    // 1.
    EXPECT_EQ(queue->currentPlayingSongNoFromQueue, 1);
}

TEST_F(MiniMusicPlayerTest, AfterTheLastSongEndedTheButtonOffersPlayAndPlaysItAgain)
{
    // Index 1 is the last of the two songs and is 4 s long, so 5 s of clock runs past its end.
    playFromQueue(1);
    driver->advance(5.0); // the last song of the queue ends; nothing follows: the queue pauses
    EXPECT_FALSE(RSQueuedAudioPlayerManager::shared()->isCurrentlyPlaying);
    ASSERT_FALSE(mini().buttonPlayPauseMusic->isSelected()) << "the button offers play";

    TestSupport::CapturedOutput output("mini-player-after-end");
    // listen returns a level for what the capture output receives while the closure runs: the tap
    // on play and one second of clock.
    const double heard = output.listen([this] {
        EXPECT_TRUE(driver->tap("buttonPlayPauseMusic"));
        driver->advance(1.0);
    });
    EXPECT_GT(heard, 0.05) << "the song is heard again";
    EXPECT_TRUE(mini().buttonPlayPauseMusic->isSelected());
    // One second of a 4-second song is 0.25, so the song is expected to have started again from
    // its beginning.
    EXPECT_NEAR(mini().progressBarCurrentMusic->progress(), 0.25, 0.05);
}

TEST_F(MiniMusicPlayerTest, OnceGoneItHearsNothing)
{
    std::weak_ptr<MiniMusicPlayerViewController> weak = host->mini;
    // The raw pointer serves only as an identity for playerRegistrations once the object is gone;
    // the weak pointer shows whether it was released.
    const MusicPlayerObserver* observer = host->mini.get();
    // One registration for each of the three player notifications while the player is alive.
    EXPECT_EQ(Road3DTest::playerRegistrations(observer), (std::vector<std::size_t>{1, 1, 1}));
    // Popping and advancing lets the navigation stack drop the host, so the reset below leaves the
    // weak pointer expired.
    nav->popToRootViewController(false);
    driver->advance(0.1);
    host.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Road3DTest::playerRegistrations(observer), (std::vector<std::size_t>{0, 0, 0}))
        << "the centre keeps nothing of it";
    // These posts must reach no released observer; the test passes if they return without touching
    // it.
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::didReceiveCurrentSongToBePlayed, songs[0]);
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::progressOfCurrentPlayingSong, 0.5);
}

TEST_F(MiniMusicPlayerTest, Screenshot)
{
    playFromQueue(0);
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::progressOfCurrentPlayingSong, 0.25);
    driver->advance(0.1);
    // Posted again after the 0.1 s advance, so the picture shows a quarter-filled bar whatever the
    // queue's tick set in between.
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::progressOfCurrentPlayingSong, 0.25);
    EXPECT_TRUE(driver->saveScreenshot(screenshotPath("mini_player"), 3));
}

} // namespace
