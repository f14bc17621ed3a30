// The saved-file player on the virtual clock with generated audio files: the confirmation toast
// after an export and none from the creations list, the two ways back, seeking at the release and
// the play state, the time texts, a missing file, its banner, and its screenshots.
#include "SavedScreensFixture.h"

#include "CapturedOutput.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Media/Player.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Toast.h"
#include "AppShell/AdvertisingConfig.h"
#include "Platform/Foundation/MainLoop.h"
#include "Screens/Player/PlayerVC.h"

#include <cmath>
#include <filesystem>

using namespace SavedScreens;

namespace {

// Generated audio for these tests lives under the test data root and is created once per suite.
std::string fixture(const std::string& name) { return TestSupport::temporaryRoot() + "/player-vc/" + name; }

class PlayerVCTest : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        // If the first file exists, both files are taken as already written.
        if (std::filesystem::exists(fixture("boosted_Intro250%.m4a"))) return;
        // The 185 s length gives the "03:05" duration, and short.wav lasts 20 s, which the
        // end-of-file test relies on.
        writeTone(fixture("boosted_Intro250%.m4a"), 185);
        writeTone(fixture("short.wav"), 20, 330);
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        // isFromMyCreation is global. Each test starts with it unset, so the export road is the
        // default.
        isFromMyCreation.reset();
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        isFromMyCreation.reset();
    }

    // The player scene from "Main" on `file`, pushed over the home screen (and `between`).
    std::shared_ptr<PlayerVC> open(AppWindow& app, std::optional<std::string> file,
                                   std::shared_ptr<UI::ViewController> between = nullptr)
    {
        // This screen is pushed before the player so that, on the list road, the player's back
        // pops to it.
        if (between) app.push(between);
        auto player = app.main->instantiate<PlayerVC>("PlayerVC");
        EXPECT_TRUE(player);
        // With no file, songUrl stays unset and the player has nothing to load.
        if (file) player->songUrl = Foundation::URL::fileURL(fixture(*file));
        app.push(player);
        return player;
    }

    // This returns the texts of the toast currently on the player's view, compared as a whole
    // list.
    static std::vector<std::string> toastTexts(PlayerVC& vc) { return textsIn(UI::Toast::activeToast(*vc.view())); }
};

} // namespace

TEST_F(PlayerVCTest, afterAnExportItPlaysConfirmsTheSaveAndReturnsHome)
{
    // The log is captured before the push so the line logged at load is seen.
    TestSupport::LogCapture log;
    AppWindow app;
    auto vc = open(app, "boosted_Intro250%.m4a");
    ASSERT_TRUE(vc->player);
    EXPECT_EQ(vc->musicName->text(), "boosted_Intro250%.m4a");
    EXPECT_TRUE(log.contains("Playing audio from: " + vc->songUrl->absoluteString()));
    EXPECT_EQ(vc->player->rate(), 1.0f);
    EXPECT_TRUE(vc->playpauseBtn->isSelected()); // playback started at load
    // No ad has arrived yet, so the bottom keeps its 65 points.
    EXPECT_EQ(vc->bottomConstain->constant(), 65);

    // The toast comes one second after the view loaded (the push took 0.5 s of it).
    TestSupport::advanceBy(0.4);
    EXPECT_EQ(UI::Toast::activeToast(*vc->view()), nullptr);
    // The clock is now 1.1 s past load, beyond the one-second delay.
    TestSupport::advanceBy(0.2);
    EXPECT_EQ(toastTexts(*vc), std::vector<std::string>{"audio Saved into Files"});

    // The first tick of the time observer shows the duration.
    EXPECT_EQ(vc->minLbl->text(), "00:01");
    EXPECT_EQ(vc->maxLbl->text(), "03:05");
    // The slider's range is the file's 185 s, and its value sits at the elapsed whole second.
    EXPECT_DOUBLE_EQ(vc->audiSlider->maximumValue(), 185.0);
    EXPECT_DOUBLE_EQ(vc->audiSlider->value(), 1.0);

    UI::TestDriver driver(app.window);
    ASSERT_TRUE(driver.tap("playerBackButton"));
    TestSupport::advanceBy(0.8);
    // Back on the export road pops all the way to the root, not just one screen.
    EXPECT_EQ(app.nav->topViewController(), app.nav->viewControllers().front());
    EXPECT_TRUE(app.nav->topViewController()->isKindOf<HomeVC>());
    // Leaving the screen releases the player.
    EXPECT_EQ(vc->player, nullptr);
    EXPECT_FALSE(isFromMyCreation.has_value()); // only the list's road writes it
}

TEST_F(PlayerVCTest, fromTheCreationsListThereIsNoToastAndBackPopsOneScreen)
{
    AppWindow app;
    auto list = std::make_shared<UI::ViewController>();
    isFromMyCreation = true; // as the list does before its push
    auto vc = open(app, "short.wav", list);
    // The player is kept here so its rate can still be checked after the screen drops it.
    auto player = vc->player;
    ASSERT_TRUE(player);
    // Two seconds is well past the toast's one-second delay.
    TestSupport::advanceBy(2.0);
    EXPECT_EQ(UI::Toast::activeToast(*vc->view()), nullptr);

    UI::TestDriver driver(app.window);
    ASSERT_TRUE(driver.tap("playerBackButton"));
    TestSupport::advanceBy(0.8);
    EXPECT_EQ(app.nav->topViewController(), list);
    // Home and the list remain: only the player was popped.
    EXPECT_EQ(app.nav->viewControllers().size(), 2u);
    EXPECT_EQ(isFromMyCreation, std::optional<bool>(false));
    EXPECT_EQ(vc->player, nullptr);
    // The released player was paused on the way out.
    EXPECT_EQ(player->rate(), 0.0f);

    // The next player opened after an export confirms its save again.
    auto next = open(app, "short.wav");
    TestSupport::advanceBy(0.6);
    EXPECT_EQ(toastTexts(*next), std::vector<std::string>{"audio Saved into Files"});
}

TEST_F(PlayerVCTest, theSliderPausesWhileMovedAndSeeksToWholeSecondsAtTheRelease)
{
    AppWindow app;
    auto vc = open(app, "boosted_Intro250%.m4a");
    TestSupport::advanceBy(2.0);
    auto& player = *vc->player;
    auto root = vc->view();
    auto slider = vc->audiSlider.ptr();

    // Began and stationary touches do nothing; the first move pauses.
    for (auto phase : {UI::TouchPhase::Began, UI::TouchPhase::Stationary, UI::TouchPhase::Cancelled}) {
        auto event = touchEvent(root, slider, phase);
        vc->musicSliderVelueChange(*slider, &event);
        EXPECT_EQ(player.rate(), 1.0f);
    }
    auto moved = touchEvent(root, slider, UI::TouchPhase::Moved);
    vc->musicSliderVelueChange(*slider, &moved);
    EXPECT_EQ(player.rate(), 0.0f);
    // A call without an event changes nothing either.
    vc->musicSliderVelueChange(*slider, nullptr); // no touches: nothing
    EXPECT_EQ(player.rate(), 0.0f);

    // Released at 12.7 s: a whole-second time, and playing again since the button is selected.
    slider->setValue(12.7);
    auto ended = touchEvent(root, slider, UI::TouchPhase::Ended);
    vc->musicSliderVelueChange(*slider, &ended);
    EXPECT_DOUBLE_EQ(player.currentTime().seconds(), 13.0);
    EXPECT_EQ(player.rate(), 1.0f);

    // With the button deselected (paused), a release seeks and stays paused.
    vc->playpauseBtnClick(*vc->playpauseBtn);
    EXPECT_FALSE(vc->playpauseBtn->isSelected());
    slider->setValue(40.2);
    vc->musicSliderVelueChange(*slider, &ended);
    EXPECT_DOUBLE_EQ(player.currentTime().seconds(), 40.0);
    EXPECT_EQ(player.rate(), 0.0f);

    // A slider without width has no position: the release keeps the time and follows the button.
    vc->playpauseBtnClick(*vc->playpauseBtn);
    // At zero width the value of 100 is not used, and the time stays where it was.
    UI::Slider collapsed(UI::Rect(0, 0, 0, 32));
    collapsed.setMaximumValue(185);
    collapsed.setValue(100);
    const double before = player.currentTime().seconds();
    vc->musicSliderVelueChange(collapsed, &ended);
    EXPECT_DOUBLE_EQ(player.currentTime().seconds(), before);
    EXPECT_EQ(player.rate(), 1.0f);
}

TEST_F(PlayerVCTest, aDragOnTheThumbSeeksWhereTheFingerLiftsAndKeepsPlaying)
{
    AppWindow app;
    auto vc = open(app, "boosted_Intro250%.m4a");
    TestSupport::advanceBy(1.0);
    auto& slider = *vc->audiSlider;
    UI::TestDriver driver(app.window);
    // The drag starts at the thumb's centre and ends at the slider's horizontal middle, in 6
    // steps.
    const UI::Rect thumb = slider.thumbView()->frame();
    const UI::Point from{thumb.midX(), thumb.midY()};
    ASSERT_TRUE(driver.drag(slider, from, {slider.bounds().width() / 2, from.y}, 6));
    const double seconds = vc->player->currentTime().seconds();
    EXPECT_EQ(seconds, std::round(seconds)); // whole seconds
    // Half of 185 s is 92.5 s, and the check allows 8 s either side.
    EXPECT_NEAR(seconds, 92, 8);
    EXPECT_EQ(vc->player->rate(), 1.0f);
    EXPECT_TRUE(vc->playpauseBtn->isSelected());
}

TEST_F(PlayerVCTest, playPauseFollowsThePlayer)
{
    AppWindow app;
    auto vc = open(app, "short.wav");
    UI::TestDriver driver(app.window);
    ASSERT_TRUE(driver.tap("playerPlayPause"));
    EXPECT_EQ(vc->player->rate(), 0.0f);
    EXPECT_FALSE(vc->playpauseBtn->isSelected());
    // While paused, a second of virtual time must not move the position.
    const double paused = vc->player->currentTime().seconds();
    TestSupport::advanceBy(1.0);
    EXPECT_EQ(vc->player->currentTime().seconds(), paused);
    ASSERT_TRUE(driver.tap("playerPlayPause"));
    EXPECT_EQ(vc->player->rate(), 1.0f);
    EXPECT_TRUE(vc->playpauseBtn->isSelected());
}

TEST_F(PlayerVCTest, aTapAtTheEndPlaysTheFileAgainFromItsStart)
{
    AppWindow app;
    auto vc = open(app, "short.wav");
    UI::TestDriver driver(app.window);
    // This runs one second past short.wav's 20 s length.
    TestSupport::advanceBy(21.0);
    ASSERT_EQ(vc->player->rate(), 0.0f) << "the player stops at the end";
    ASSERT_EQ(vc->player->currentTime().seconds(), 20.0);

    // The capture measures what the output plays during the tap and the following second; a level
    // above 0.02 means sound was heard.
    TestSupport::CapturedOutput output("player-vc-after-end");
    const double heard = output.listen([&] {
        EXPECT_TRUE(driver.tap("playerPlayPause"));
        TestSupport::advanceBy(1.0);
    });
    EXPECT_GT(heard, 0.02) << "the file is heard again";
    EXPECT_EQ(vc->player->rate(), 1.0f);
    EXPECT_TRUE(vc->playpauseBtn->isSelected());
    // Playback restarted from 0, so one second in it is at about 1 s.
    EXPECT_NEAR(vc->player->currentTime().seconds(), 1.0, 0.1);
}

TEST_F(PlayerVCTest, shareOffersTheFileInTheShareSheet)
{
    AppWindow app;
    auto vc = open(app, "short.wav");
    UI::TestDriver driver(app.window);
    ASSERT_TRUE(driver.tap("playerShareButton"));
    TestSupport::advanceBy(0.6);
    // The share sheet is presented over the player and offers only the file's URL.
    auto sheet = std::dynamic_pointer_cast<UI::ActivityViewController>(vc->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->items().size(), 1u);
    EXPECT_EQ(sheet->items()[0].url(), vc->songUrl);
    // The sheet is dismissed and given time for the dismissal to run.
    sheet->cancel();
    TestSupport::advanceBy(0.6);
}

TEST_F(PlayerVCTest, withoutAFileItPlaysAndSharesNothing)
{
    TestSupport::LogCapture log;
    AppWindow app;
    // With no songUrl there is no player, the name is empty and no playing line is logged.
    auto vc = open(app, std::nullopt);
    EXPECT_EQ(vc->player, nullptr);
    EXPECT_EQ(vc->musicName->text(), "");
    EXPECT_FALSE(vc->playpauseBtn->isSelected());
    EXPECT_FALSE(log.containsPrefix("Playing audio from: "));
    UI::TestDriver driver(app.window);
    // Both taps land but do nothing: no sheet appears and the button stays deselected.
    ASSERT_TRUE(driver.tap("playerPlayPause"));
    ASSERT_TRUE(driver.tap("playerShareButton"));
    TestSupport::advanceBy(0.6);
    EXPECT_EQ(vc->presentedViewController(), nullptr);
    EXPECT_FALSE(vc->playpauseBtn->isSelected());
    auto ended = touchEvent(vc->view(), vc->audiSlider.ptr(), UI::TouchPhase::Ended);
    // With no player, the release is ignored.
    vc->musicSliderVelueChange(*vc->audiSlider, &ended); // no player: nothing
}

TEST_F(PlayerVCTest, aFileOfUnknownLengthGivesTheSliderNoRange)
{
    // Raw PCM in a stream container that does not tell its length.
    const std::string path = fixture("endless.wav");
    // This writes a 5 s tone, whose header is then altered.
    writeTone(path, 5);
    {
        // Mark the WAV's sizes unknown, as a stream written to a pipe leaves them.
        std::string bytes = TestSupport::readFile(path);
        // The file must be longer than the 44-byte header being patched.
        ASSERT_GT(bytes.size(), 44u);
        // The four bytes at offsets 4 and 40, the header's two size fields, are each set to 0xFF.
        for (std::size_t at : {std::size_t(4), std::size_t(40)})
            for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = '\xFF';
        TestSupport::writeFile(path, bytes);
    }
    AppWindow app;
    auto vc = open(app, "endless.wav");
    TestSupport::advanceBy(1.0);
    const double d = vc->player->currentItem()->duration().seconds();
    // If the decoder still derives a finite length, the case cannot be checked, so the test is
    // skipped rather than failed.
    if (std::isfinite(d)) GTEST_SKIP() << "the asset reads a length of " << d << " s from this file";
    // An unknown length leaves the slider with a zero maximum and the label at "00:00".
    EXPECT_EQ(vc->audiSlider->maximumValue(), 0.0);
    EXPECT_EQ(vc->maxLbl->text(), "00:00");
}

TEST_F(PlayerVCTest, itsBannerKeeps65PointsUntilAnAdArrives)
{
    const std::string saved = bannerPlayerAdUnitID;
    // An empty unit must fail to load and a set one must be shown, which covers both banner
    // outcomes.
    for (const std::string unit : {"", "house-banner-player"}) {
        SCOPED_TRACE(unit);
        bannerPlayerAdUnitID = unit;
        TestSupport::LogCapture log;
        AppWindow app;
        auto vc = open(app, "short.wav");
        ASSERT_TRUE(vc->bannerView);
        EXPECT_EQ(vc->bannerView->adUnitID(), unit);
        // One second of main-loop time lets the banner's request settle.
        Foundation::MainLoop::instance().advance(1);
        if (unit.empty()) {
            // A failed ad leaves the 65 points, keeps the banner out of the view and logs the
            // failure.
            EXPECT_EQ(vc->bottomConstain->constant(), 65);
            EXPECT_EQ(vc->bannerView->superview(), nullptr);
            EXPECT_TRUE(log.containsPrefix("bannerView:didFailToReceiveAdWithError: "));
        } else {
            EXPECT_EQ(vc->bannerView->superview(), vc->view().get());
            // A shown ad sets the bottom to the banner's height plus 5 points.
            EXPECT_EQ(vc->bottomConstain->constant(), vc->bannerView->frame().height() + 5);
        }
    }
    // The unit is global, so it is put back for later tests.
    bannerPlayerAdUnitID = saved;
}

TEST_F(PlayerVCTest, screenshot)
{
    const std::string saved = bannerPlayerAdUnitID;
    bannerPlayerAdUnitID = "house-banner-player";
    AppWindow app;
    auto vc = open(app, "boosted_Intro250%.m4a");
    TestSupport::advanceBy(4.0, 0.05); // the toast has come and gone
    // This seeks to a fixed position and lets a further second pass, so the time labels and slider
    // settle before the capture.
    vc->player->seek(Media::Time(62, 1));
    TestSupport::advanceBy(1.0, 0.05);
    saveScreenshot(*app.window, "PlayerVC");
    bannerPlayerAdUnitID = saved;
}

TEST_F(PlayerVCTest, screenshotOnATablet)
{
    UI::DeviceProfile tablet = UI::DeviceProfile::tablet();
    tablet.appearance = UI::Appearance::Dark;
    UI::DeviceProfile::setCurrent(tablet);
    AppWindow app;
    auto vc = open(app, "boosted_Intro250%.m4a");
    TestSupport::advanceBy(4.0, 0.05);
    // On a tablet the slider stays at most 600 points wide.
    EXPECT_LE(vc->audiSlider->frame().width(), 600);
    saveScreenshot(*app.window, "PlayerVC-tablet");
}
