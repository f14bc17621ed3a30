// The video views on the virtual clock: the player panel's layer size, play/pause, exact seeks,
// its time observer; the looping video view restarting only on its own item's end; screenshots
// of both showing a generated clip.
#include "TestSupport.h"

#include "Platform/Audio/OutputDevice.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/Player.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"
#include "Toolkit/FinalVideoPlayerView.h"
#include "Toolkit/PlayerView.h"

#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

using Media::Player;
using Media::Time;

namespace {

// All generated media lives under a "video-views" folder in the test-support temporary root, so
// later runs can reuse it.
std::string fixture(const std::string& name) { return TestSupport::temporaryRoot() + "/video-views/" + name; }
Foundation::URL fileURL(const std::string& name) { return Foundation::URL::fileURL(fixture(name)); }

// Runs ffmpeg to completion. -y overwrites existing files and -nostdin stops it waiting for input;
// error-level logging keeps the merged output short enough to print on failure.
void ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    // Fails if ffmpeg cannot start, runs past 60 s, crashes or exits non-zero. A fatal assertion
    // only returns from this void helper, so each caller wraps it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << process.readAll().toStdString();
}

class VideoViewsTest : public testing::Test {
protected:
    // Runs once per suite. clip.mp4 is generated last, so its presence is taken to mean all four
    // files exist.
    static void SetUpTestSuite()
    {
        // If an earlier run stopped part way, clip.mp4 is absent and every file is regenerated.
        if (std::filesystem::exists(fixture("clip.mp4"))) return;
        std::filesystem::create_directories(fixture(""));
        // A 20-second mono 330 Hz tone; its length gives the "00:20" end label.
        ASSERT_NO_FATAL_FAILURE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=20", "-ac", "1",
                QString::fromStdString(fixture("song.wav"))}));
        // A single 64 x 64 red frame used as cover art.
        ASSERT_NO_FATAL_FAILURE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-frames:v", "1", QString::fromStdString(fixture("cover.jpg"))}));
        // A 1-second tone with cover.jpg attached as picture, copied without re-encoding; it
        // supplies the 64 x 64 artwork expected later.
        ASSERT_NO_FATAL_FAILURE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=1", "-i",
                QString::fromStdString(fixture("cover.jpg")), "-map", "0:a", "-map", "1:v", "-c:v", "copy",
                "-disposition:v", "attached_pic", "-id3v2_version", "3", QString::fromStdString(fixture("covered.mp3"))}));
        // A 1.5-second 320 x 240 test pattern at 25 fps. The timing tests advance past 1.5 s to
        // reach its end.
        ASSERT_NO_FATAL_FAILURE(ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1.5:size=320x240:rate=25", "-c:v", "mpeg4", "-q:v", "2",
                "-pix_fmt", "yuv420p", QString::fromStdString(fixture("clip.mp4"))}));
    }
    void SetUp() override
    {
        // Each test starts on the phone profile, with the audio output set to the "null" kind.
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
        Audio::OutputDevice::shared().setKindForTesting("null");
    }
    // Puts the phone profile back, whatever a test changed it to.
    void TearDown() override { UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone()); }
};

void saveScreenshot(UI::Window& window, const std::string& name)
{
    // The output folder is created first, because QImage::save fails when the directory is
    // missing.
    const std::string folder = THRUMBELT_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    // Renders at scale 3, so the saved PNG has three pixels per point.
    auto image = window.renderImage(3);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->qimage().save(QString::fromStdString(folder + "/" + name + ".png")));
}

} // namespace

namespace Media {
// gtest finds this printer through the Media namespace, so a failing Time comparison prints
// value/timescale.
void PrintTo(const Time& time, std::ostream* out) { *out << time.value << "/" << time.timescale; }
} // namespace Media

TEST_F(VideoViewsTest, playerViewLoadsItsNibAndSizesItsLayerFromTheScreen)
{
    // The layer size is derived from the main screen, so the 390 x 844 phone screen is asserted
    // first.
    ASSERT_EQ(UI::Screen::main().bounds().size, (UI::Size{390, 844}));
    auto view = PlayerView::make(UI::Rect(0, 0, 300, 500));
    ASSERT_TRUE(view->buttonPlayPause.isConnected());
    ASSERT_TRUE(view->playerSeekSlider.isConnected());
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0]->frame(), view->bounds());
    // Before any player is set, the audio thumbnail shows.
    EXPECT_FALSE(view->audioThumbImage->isHidden()); // not a video yet
    EXPECT_EQ(view->avPlayer(), nullptr);
    EXPECT_EQ(view->avPlayerLayer(), nullptr);

    view->setPlayer(Player::make(fileURL("clip.mp4")), true);
    EXPECT_TRUE(view->audioThumbImage->isHidden());
    view->layoutIfNeeded();
    ASSERT_NE(view->avPlayerLayer(), nullptr);
    // The expected layer size does not follow the view's 300 x 500 bounds; it is pinned to values
    // for the 390 x 844 screen.
    const UI::Rect frame = view->avPlayerLayer()->frame();
    EXPECT_DOUBLE_EQ(frame.x(), 0);
    EXPECT_DOUBLE_EQ(frame.y(), 0);
    EXPECT_NEAR(frame.width(), 362.7, 1e-9);
    EXPECT_NEAR(frame.height(), 464.2, 1e-9);
    // The layer is hosted in viewAVPlayer's layer, not in the panel's own layer.
    EXPECT_EQ(view->avPlayerLayer()->superlayer(), &view->viewAVPlayer->layer());
    // The 1.5 s clip's end label reads "00:01".
    EXPECT_EQ(view->labelEndTime->text(), "00:01");

    view->setPlayer(Player::make(fileURL("song.wav")), false);
    EXPECT_FALSE(view->audioThumbImage->isHidden());
    EXPECT_EQ(view->labelEndTime->text(), "00:20");
    // The audio file has no artwork, so a 160 x 160 placeholder image is shown.
    ASSERT_NE(view->audioThumbImage->image(), nullptr); // the placeholder: the file has no artwork
    EXPECT_EQ(view->audioThumbImage->image()->size(), (UI::Size{160, 160}));

    view->setPlayer(Player::make(fileURL("covered.mp3")), false);
    ASSERT_NE(view->audioThumbImage->image(), nullptr); // its own 64 x 64 cover
    EXPECT_EQ(view->audioThumbImage->image()->size(), (UI::Size{64, 64}));
}

TEST_F(VideoViewsTest, playerViewPlaysPausesAndSeeksExactlyWithoutResuming)
{
    auto view = PlayerView::make();
    auto player = Player::make(fileURL("song.wav"));
    view->setPlayer(player, false);
    auto& button = *view->buttonPlayPause;

    // Calls the action method directly rather than tapping, so no window is needed.
    view->buttonPlayPauseAction(button);
    EXPECT_TRUE(button.isSelected());
    EXPECT_EQ(player->rate(), 1.0f);
    // On the virtual clock, 1 s of playback lets the periodic observer update both the label and
    // the slider.
    TestSupport::advanceBy(1.0);
    EXPECT_EQ(view->labelStartTime->text(), "00:01");
    EXPECT_DOUBLE_EQ(view->playerSeekSlider->value(), 1.0);

    auto& slider = *view->playerSeekSlider;
    // The slider is marked selected as during a drag. The ValueChanged seek clears both selections
    // and pauses.
    slider.setSelected(true);
    slider.setValue(12.5);
    slider.sendActions(UI::ControlEvent::ValueChanged);
    EXPECT_FALSE(slider.isSelected());
    EXPECT_FALSE(button.isSelected());
    EXPECT_EQ(player->rate(), 0.0f);
    // The seek is exact: 12.5 s as 12 500 000 on a microsecond timescale, with no tolerance.
    EXPECT_EQ(player->currentTime(), Time(12'500'000, 1'000'000));
    EXPECT_EQ(view->labelStartTime->text(), "00:12");
    TestSupport::advanceBy(1.0);
    // Still paused after the seek, so another second leaves the time unchanged.
    EXPECT_EQ(player->currentTime(), Time(12'500'000, 1'000'000)); // playback does not resume

    view->buttonPlayPauseAction(button);
    EXPECT_TRUE(button.isSelected());
    TestSupport::advanceBy(0.5);
    // 12.5 + 0.5 = 13.0 s, shown as "00:13".
    EXPECT_EQ(view->labelStartTime->text(), "00:13");
    view->buttonPlayPauseAction(button);
    EXPECT_FALSE(button.isSelected());
    EXPECT_EQ(player->rate(), 0.0f);
}

TEST_F(VideoViewsTest, playerViewWithoutAPlayerIgnoresItsControls)
{
    auto view = PlayerView::make();
    // With no player, the play action leaves the button unselected, the seek does nothing, and
    // layout creates no layer.
    view->buttonPlayPauseAction(*view->buttonPlayPause);
    EXPECT_FALSE(view->buttonPlayPause->isSelected());
    view->playerSeekSlider->setValue(3);
    view->playerSeekSlider->sendActions(UI::ControlEvent::ValueChanged);
    view->layoutIfNeeded();
    EXPECT_EQ(view->avPlayerLayer(), nullptr);
}

TEST_F(VideoViewsTest, playerViewRemovesItsTimeObserverWhenThePlayerIsReplacedOrTheViewGoes)
{
    auto first = Player::make(fileURL("song.wav"));
    auto second = Player::make(fileURL("clip.mp4"));
    auto view = PlayerView::make();
    view->setPlayer(first, false);
    // Setting a player adds exactly one periodic time observer to it.
    EXPECT_EQ(first->periodicTimeObserverCount(), 1u);
    view->setPlayer(second, true);
    // Replacing the player takes the observer off the first one.
    EXPECT_EQ(first->periodicTimeObserverCount(), 0u);
    EXPECT_EQ(second->periodicTimeObserverCount(), 1u);
    first->play();
    TestSupport::advanceBy(1.0);
    // The old player plays for a second, but the panel's label stays at "00:00".
    EXPECT_EQ(view->labelStartTime->text(), "00:00"); // the old player no longer moves the panel

    view.reset();
    // Destroying the view removes its observer from the current player. The advance afterwards
    // passes if no callback reaches the destroyed view.
    EXPECT_EQ(second->periodicTimeObserverCount(), 0u);
    second->play();
    TestSupport::advanceBy(0.6); // nothing left to call
}

TEST_F(VideoViewsTest, playerViewReactsOnlyToItsOwnItemsEnd)
{
    auto view = PlayerView::make();
    auto player = Player::make(fileURL("clip.mp4"));
    view->setPlayer(player, true);
    view->buttonPlayPauseAction(*view->buttonPlayPause);
    // An end notification for a different item (song.wav) leaves the play state alone.
    Foundation::NotificationCenter::defaultCenter().post(Media::kPlayerItemDidPlayToEndTimeNotification,
                                                         Media::PlayerItem::make(fileURL("song.wav")));
    EXPECT_TRUE(view->buttonPlayPause->isSelected());
    // 1.6 s is past the 1.5 s clip, so the player's own item ends; the button shows play and the
    // time is back at zero.
    TestSupport::advanceBy(1.6);
    EXPECT_FALSE(view->buttonPlayPause->isSelected()); // its own end: shows play, back at the start
    EXPECT_EQ(player->currentTime(), Time::zero());
}

TEST_F(VideoViewsTest, finalVideoViewLoopsOnlyOnItsOwnPlayersEnd)
{
    auto looping = FinalVideoPlayerView::make(UI::Rect(0, 0, 200, 150));
    auto other = FinalVideoPlayerView::make(UI::Rect(0, 0, 200, 150));
    // Looping is on by default, and the layer uses aspect fill inside the view's own layer.
    EXPECT_TRUE(looping->isLooping);
    EXPECT_EQ(looping->playerLayer()->videoGravity(), Media::VideoGravity::ResizeAspectFill);
    EXPECT_EQ(looping->playerLayer()->superlayer(), &looping->layer());
    auto player = Player::make(fileURL("clip.mp4"));
    // Two players on the same file show that one item's end does not move the other view.
    auto otherPlayer = Player::make(fileURL("clip.mp4"));
    looping->setPlayer(player);
    other->setPlayer(otherPlayer);
    EXPECT_EQ(looping->playerItem(), player->currentItem());

    // Another item's end (even of the same file) does not restart it.
    player->play();
    TestSupport::advanceBy(0.5);
    // A new item for the same file is a different object, and it is posted as the notification's
    // object; the looping player stays at 0.5 s.
    auto stranger = Media::PlayerItem::make(fileURL("clip.mp4"));
    Foundation::NotificationCenter::defaultCenter().post(Media::kPlayerItemDidPlayToEndTimeNotification, stranger, {},
                                                         stranger.get());
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0.5);
    EXPECT_EQ(otherPlayer->rate(), 0.0f);

    // Its own end: back to zero and playing at once; the other view's player stays put.
    TestSupport::advanceBy(1.05);
    EXPECT_EQ(player->rate(), 1.0f);
    EXPECT_LT(player->currentTime().seconds(), 0.1);
    EXPECT_EQ(otherPlayer->rate(), 0.0f);
    EXPECT_EQ(otherPlayer->currentTime(), Time::zero());
    // Three seconds more is two further 1.5 s passes; it is still playing.
    TestSupport::advanceBy(3.0); // twice more round
    EXPECT_EQ(player->rate(), 1.0f);

    // Not looping: it stays at the end.
    looping->isLooping = false;
    TestSupport::advanceBy(1.6);
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_EQ(player->currentTime(), player->currentItem()->duration());

    // A view that is gone no longer restarts its player.
    looping->isLooping = true;
    looping.reset();
    // With the view gone, the player seeks to 1.4 s (14/10) and plays. 0.2 s reaches the 1.5 s
    // end, and it stays stopped.
    player->seek(Time(14, 10));
    player->play();
    TestSupport::advanceBy(0.2);
    EXPECT_EQ(player->rate(), 0.0f);
}

TEST_F(VideoViewsTest, finalVideoViewFillsItsBoundsAndIgnoresEndsWhenNotLooping)
{
    auto view = FinalVideoPlayerView::make(UI::Rect(0, 0, 240, 135));
    // The test supplies snapshotImageView, and layout sizes it to the bounds along with the player
    // layer.
    view->snapshotImageView = std::make_shared<UI::ImageView>();
    view->addSubview(view->snapshotImageView);
    // The frame changes after creation; layout must follow the new 300 x 200 bounds, not the 240 x
    // 135 ones.
    view->setFrame(UI::Rect(0, 0, 300, 200));
    view->layoutIfNeeded();
    EXPECT_EQ(view->playerLayer()->frame(), UI::Rect(0, 0, 300, 200));
    EXPECT_EQ(view->snapshotImageView->frame(), UI::Rect(0, 0, 300, 200));

    auto player = Player::make(fileURL("clip.mp4"));
    view->setPlayer(player);
    view->isLooping = false;
    // The player is paused at 1 s, and its own item's end is posted while looping is off; neither
    // time nor rate moves.
    player->seek(Time(1, 1));
    Foundation::NotificationCenter::defaultCenter().post(Media::kPlayerItemDidPlayToEndTimeNotification,
                                                         player->currentItem(), {}, player->currentItem().get());
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_EQ(player->currentTime(), Time(1, 1));
}

TEST_F(VideoViewsTest, screenshotsShowALoopingVideoAndThePlayerPanel)
{
    {
        auto window = std::make_shared<UI::Window>();
        // A dark window colour lets the centre sample tell a video pixel from the background.
        window->setBackgroundColor(*UI::Color::fromHex("0C0C0F"));
        const double width = window->bounds().width() - 32;
        // 16-point margins on both sides, with a 4:3 height.
        auto view = FinalVideoPlayerView::make(UI::Rect(16, 240, width, width * 3 / 4));
        view->layer().setCornerRadius(16);
        view->setClipsToBounds(true);
        window->addSubview(view);
        auto player = Player::make(fileURL("clip.mp4"));
        view->setPlayer(player);
        player->play();
        // 2.3 s = 1.5 s + 0.8 s, hence a current time near 0.8 in the second pass.
        TestSupport::advanceBy(2.3); // once round and on into the second pass
        EXPECT_EQ(player->rate(), 1.0f);
        EXPECT_NEAR(player->currentTime().seconds(), 0.8, 0.05);
        ASSERT_TRUE(view->playerLayer()->isReadyForDisplay());
        window->layoutIfNeeded();
        // A real frame: testsrc's colour bars fill the layer (aspect fill).
        auto shot = window->renderImage(1);
        // Sampled at x 195, half the 390-point window, and at the view's vertical middle: 240 +
        // (width·3/4)/2.
        const QColor centre = shot->qimage().pixelColor(195, 240 + static_cast<int>(width * 3 / 8));
        EXPECT_FALSE(centre == QColor(0x0C, 0x0C, 0x0F));
        ASSERT_NO_FATAL_FAILURE(saveScreenshot(*window, "final-video-player"));
    }
    {
        auto window = std::make_shared<UI::Window>();
        window->setBackgroundColor(*UI::Color::fromHex("0C0C0F"));
        // 362.7 is the layer width computed for this screen in the first test.
        auto view = PlayerView::make(UI::Rect(14, 100, 362.7, 600));
        window->addSubview(view);
        auto player = Player::make(fileURL("clip.mp4"));
        view->setPlayer(player, true);
        // Started through the button action, then played 1 s before the capture.
        view->buttonPlayPauseAction(*view->buttonPlayPause);
        TestSupport::advanceBy(1.0);
        window->layoutIfNeeded();
        ASSERT_NO_FATAL_FAILURE(saveScreenshot(*window, "player-view"));
    }
}
