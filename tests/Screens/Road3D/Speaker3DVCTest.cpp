/*
 * Tests the 3D speaker screen on an 8-second, 8 kHz mono tone. `open` sets the file URL, asset and
 * artwork on a storyboard instance, then pushes it the way the song list does. The tests then tap
 * buttons, drag, tap the slider or send slider actions through the test driver, and read what the
 * shared player's node holds. That node outlives each visit to the screen, so a position or file
 * left by an earlier `open` in the same test is still there afterwards. The direction buttons are
 * tapped only after `openPanel`.
 */
#include "Screens/Speaker3D/Speaker3DVC.h"

#include "Road3DTestSupport.h"

#include "CapturedOutput.h"

#include "AudioEngine/BoomMusicValues.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/Image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using Road3DTest::xyz;

namespace {

// Adds screen-specific helpers to the shared fixture, which supplies the window, navigation stack,
// driver and log capture.
class Speaker3DVCTest : public Road3DTest::ScreenTest {
protected:
    // Opens the screen on a file the way the song list does.
    std::shared_ptr<Speaker3DVC> open(std::optional<Foundation::URL> url, std::shared_ptr<UI::Image> art = nullptr,
                                      std::shared_ptr<Media::URLAsset> asset = nullptr)
    {
        auto vc = storyboard->instantiate<Speaker3DVC>("Speaker3DVC");
        EXPECT_TRUE(vc);
        vc->audioFileURL = url;
        // An explicit asset wins over the URL, so a test can pair a readable asset with an
        // unreadable or absent file, or the reverse. With neither, the screen gets no asset.
        vc->currentPlayingMusic = asset ? asset : (url ? Media::URLAsset::make(*url) : nullptr);
        vc->image = art;
        push(vc);
        return vc;
    }
    // Needs the shared player to have its engine manager, because `sharedNode` returns nullptr
    // otherwise.
    static Audio::Point3D position() { return sharedNode()->audioPlayerNode->position(); }
    // Always the same 8-second mono tone at 8000 samples a second, so one second of play is 8000
    // seek frames in the checks below.
    static Foundation::URL song() { return Road3DTest::toneFile("speaker-song.wav", 8.0); }
    // A failed ASSERT here only leaves this helper, not the calling test.
    void tap(const std::shared_ptr<UI::Button>& button) { ASSERT_TRUE(driver->tap(*button)); }
    // Opens the speaker panel so that its buttons can be tapped.
    void openPanel(Speaker3DVC& vc)
    {
        tap(vc.boomBtna.ptr());
        // Gives the panel 0.8 s of driver time before any of its buttons is tapped.
        driver->advance(0.8);
    }
};

TEST_F(Speaker3DVCTest, LoadsPlayingWithEveryButtonOnAndSendsNoPosition)
{
    // A position left on the shared node by an earlier visit stays where it is.
    sharedNode()->setSoundSourcePosition(3, 1, 2);
    // The node already holds (3, 1, 2), so loading sends no position if that point is still there
    // afterwards.
    auto vc = open(song());
    EXPECT_TRUE(vc->isAudioLoaded());
    // Walks the outlets through pointers so that a failure message names the outlet that is not
    // selected.
    for (auto* b : {&vc->topRightBtn, &vc->backSliide, &vc->bottomRight, &vc->bottomLeft, &vc->rightBtn,
                    &vc->topLeftBtn, &vc->leftBtn, &vc->boomBtna})
        EXPECT_TRUE((*b)->isSelected()) << b->name();
    EXPECT_TRUE(vc->buttonPlayPauseMusic->isSelected());
    EXPECT_EQ(vc->right, 0);
    EXPECT_EQ(vc->topLeft, 0);
    EXPECT_EQ(vc->topRight, 0);
    EXPECT_EQ(position(), xyz(3, 1, 2));
    EXPECT_EQ(vc->musicView->alpha(), 0);
    EXPECT_EQ(vc->bottomConstraint->constant(), 65);
    EXPECT_EQ(driver->text("songNameLbl"), "speaker-song.wav");
    EXPECT_EQ(driver->text("maxLbl"), "00:08");
    EXPECT_DOUBLE_EQ(vc->musicSlider->maximumValue(), 8.0);
    EXPECT_TRUE(sharedNode()->audioPlayerNode->isPlaying());
    EXPECT_TRUE(Foundation::UserDefaults::standard().boolForKey(BoomMusicValues::shared().byPass3DSurroundSoundEffect));

    // The timer shows the time played each second.
    driver->advance(3.0);
    EXPECT_EQ(driver->text("minLbl"), "00:02");
}

TEST_F(Speaker3DVCTest, DirectionButtonsSendTheirAxisValues)
{
    // Each expected point is the node's whole position after that tap, not a change. The second
    // case starts at (0, 0, -5) even though the first case left x at -5, so a tap sets all three
    // axes. Steps in a case build on one another, starting from the loaded state where every
    // button is selected.
    const std::vector<DirectionCase> cases{
        {"left, right, left", {{"leftBtn", xyz(5, 0, 0)}, {"rightBtn", xyz(5, 0, 0)}, {"leftBtn", xyz(-5, 0, 0)}}},
        {"z buttons share their values",
         {{"topRightBtn", xyz(0, 0, -5)}, {"topRightBtn", xyz(0, 0, 0)}}},
        {"rear-left with its partner off sends x = -2 and keeps x",
         {{"leftBtn", xyz(5, 0, 0)}, {"topRightBtn", xyz(5, 0, -5)}, {"bottomLeft", xyz(-2, 0, 5)},
          {"topLeftBtn", xyz(5, -5, 5)}}},
        {"rear-right off with front-left on sends y = 0",
         {{"bottomRight", xyz(0, 5, 0)}, {"bottomRight", xyz(0, 0, 0)}}},
    };
    // Each case opens a new screen and its panel, and `runDirectionCases` pops back home after the
    // case.
    runDirectionCases(cases, [this] { openPanel(*open(song())); }, position);
}

TEST_F(Speaker3DVCTest, EveryDirectionOffSendsTheSourceFarAwayAndTheBackAloneSendsTheBackPosition)
{
    auto vc = open(song());
    openPanel(*vc);
    // Leaves the back speaker as the only one on; the next check shows that alone sends (0, -10,
    // 0).
    for (const char* id : {"topRightBtn", "bottomRight", "bottomLeft", "rightBtn", "topLeftBtn", "leftBtn"})
        ASSERT_TRUE(driver->tap(id));
    EXPECT_EQ(position(), xyz(0, -10, 0)); // only the back speaker is on
    ASSERT_TRUE(driver->tap("backSliide"));
    // With all seven speakers off, the source goes to (-500, -500, -500).
    EXPECT_EQ(position(), xyz(-500, -500, -500));
    EXPECT_FALSE(vc->backSliide->isSelected());
    ASSERT_TRUE(driver->tap("backSliide"));
    EXPECT_EQ(position(), xyz(0, -10, 0));
    // The field stays 0 even though the back position is sent again.
    EXPECT_EQ(vc->backSliideVelue, 0);
}

TEST_F(Speaker3DVCTest, PositionSlidersTruncateAndMoveTheBall)
{
    auto vc = open(song());
    const double w = vc->view3DSpeakerControlsBall->frame().width();
    ASSERT_GT(w, 0);
    // The values test truncation toward zero, so -3.7 must become -3 and not -4.
    const double values[] = {2.9, -3.7, 4.2};
    for (std::size_t i = 0; i < 3; ++i) {
        vc->slidersArrayFor3DSpeakerControls[i].setValue(values[i]);
        // `setValue` alone is not what the screen reacts to, so the ValueChanged actions are sent
        // as a user's change would send them.
        vc->slidersArrayFor3DSpeakerControls[i].sendActions(UI::ControlEvent::ValueChanged);
    }
    EXPECT_EQ(position(), xyz(2, -3, 4));
    // The width constant is 4 per unit of z: z = 4 gives 16. The centre offset is w × 0.5 × y / 6:
    // y = -3 moves it by a quarter of w.
    EXPECT_DOUBLE_EQ(vc->ballWidthConstraint->constant(), 16);
    EXPECT_DOUBLE_EQ(vc->ballCenterYConstraint->constant(), w * 0.5 * -3 / 6);
    EXPECT_NEAR(vc->view3DSpeakerControlsBall->frame().width(), w + 16, 0.01);
    // The fields keep what the direction buttons stored.
    EXPECT_EQ(vc->right, 0);

    // A negative z shrinks the ball, never below nothing.
    vc->positionBallFromSliders(0, 0, -4);
    EXPECT_NEAR(vc->view3DSpeakerControlsBall->frame().width(), w - 16, 0.01);
    // z = -1000 would give a width of w - 4000, but the width stops at 0.
    vc->positionBallFromSliders(0, 0, -1000);
    EXPECT_EQ(vc->view3DSpeakerControlsBall->frame().width(), 0);
}

TEST_F(Speaker3DVCTest, DraggingTheProgressSliderSeeksOnlyAtTheRelease)
{
    auto vc = open(song());
    auto& slider = *vc->musicSlider;
    auto* node = sharedNode();
    const auto startFrame = node->seekFrame;
    std::vector<std::int64_t> framesWhileDragging;
    std::vector<std::string> elapsedWhileDragging;
    // Records only while the control is tracking, so values from the release itself are left out.
    slider.addAction([&](UI::Control& c, const UI::Event*) {
        if (!c.isTracking()) return;
        framesWhileDragging.push_back(node->seekFrame);
        elapsedWhileDragging.push_back(vc->minLbl->text());
    }, UI::ControlEvent::ValueChanged);
    const UI::Rect thumb = slider.thumbView()->frame();
    const UI::Point from{thumb.midX(), thumb.midY()};
    const double travel = slider.bounds().width() * 0.75;
    // Drags from the thumb's centre by three quarters of the slider's width, in 10 steps.
    ASSERT_TRUE(driver->drag(slider, from, {from.x + travel, from.y}, 10));
    ASSERT_FALSE(framesWhileDragging.empty());
    for (auto f : framesWhileDragging) EXPECT_EQ(f, startFrame);
    EXPECT_NE(elapsedWhileDragging.front(), elapsedWhileDragging.back()); // the text follows the thumb
    // After release the seek is made once: a value of 6 s seeks to frame 48000. The 10-frame
    // tolerance is 1.25 ms.
    EXPECT_NEAR(node->seekFrame, std::llround(slider.value() * 8000), 10);
    EXPECT_GT(slider.value(), 4.0);
}

TEST_F(Speaker3DVCTest, TapAtTheMiddleSeeksToHalfAndATapOnAZeroWidthSliderIsIgnored)
{
    auto vc = open(song());
    auto& slider = *vc->musicSlider;
    // `tapAt` takes window points, so the slider's bounds are converted into the window first.
    const UI::Rect f = slider.convertRectTo(slider.bounds(), window.get());
    ASSERT_TRUE(driver->tapAt({f.midX(), f.midY()}));
    EXPECT_NEAR(slider.value(), 4.0, 0.05);
    // Half of 8 s is frame 32000; 400 frames is 0.05 s of slack.
    EXPECT_NEAR(sharedNode()->seekFrame, 4 * 8000, 400);

    const auto frame = sharedNode()->seekFrame;
    slider.setFrame({slider.frame().x(), slider.frame().y(), 0, slider.frame().height()});
    UI::TapGestureRecognizer tap;
    // Calls the tap handler directly with a new recognizer. With zero width the seek frame must
    // not move and the value must stay finite.
    vc->sliderCurrentPlayingSongProgressChangedOnTap(tap);
    EXPECT_EQ(sharedNode()->seekFrame, frame);
    EXPECT_TRUE(std::isfinite(slider.value()));
}

TEST_F(Speaker3DVCTest, ASeekWhilePausedBringsTheButtonAndTheTimerBack)
{
    auto vc = open(song());
    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    EXPECT_FALSE(vc->buttonPlayPauseMusic->isSelected());
    EXPECT_FALSE(vc->progressTimer);
    EXPECT_FALSE(sharedNode()->audioPlayerNode->isPlaying());

    const UI::Rect f = vc->musicSlider->convertRectTo(vc->musicSlider->bounds(), window.get());
    // Seeking while paused starts playback again, selects the button and makes a new, valid timer.
    ASSERT_TRUE(driver->tapAt({f.midX(), f.midY()}));
    EXPECT_TRUE(sharedNode()->audioPlayerNode->isPlaying());
    EXPECT_TRUE(vc->buttonPlayPauseMusic->isSelected());
    ASSERT_TRUE(vc->progressTimer);
    EXPECT_TRUE(vc->progressTimer->isValid());

    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    // A pause followed by a play still leaves it playing.
    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    EXPECT_TRUE(vc->buttonPlayPauseMusic->isSelected());
    EXPECT_TRUE(sharedNode()->audioPlayerNode->isPlaying());
}

TEST_F(Speaker3DVCTest, TwoTapsAfterTheEndPlayTheSongAgainFromItsStart)
{
    // Loading sends no position, so what is captured below is heard from the point set here.
    sharedNode()->setSoundSourcePosition(0, 0, 0); // wherever an earlier visit left it
    auto vc = open(song());
    // 9 s runs past the 8-second song.
    driver->advance(9.0);
    ASSERT_FALSE(sharedNode()->audioPlayerNode->isPlaying()) << "the node stops itself at the end";
    EXPECT_TRUE(vc->buttonPlayPauseMusic->isSelected()) << "the button keeps its state";
    // After the end, the first tap only unselects the button; the second one plays.
    ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
    EXPECT_FALSE(vc->buttonPlayPauseMusic->isSelected());

    TestSupport::CapturedOutput output("speaker-after-end");
    const double heard = output.listen([this] {
        EXPECT_TRUE(driver->tap("buttonPlayPauseMusic"));
        driver->advance(2.05);
    });
    EXPECT_GT(heard, 0.01) << "the song is heard again";
    EXPECT_TRUE(vc->buttonPlayPauseMusic->isSelected());
    // 2.05 s of play after the restart reads about 2.05 s, so the play began at 0.
    EXPECT_NEAR(RSAudioPlayer::shared()->currentPlaybackTime(), 2.05, 0.05) << "from the start of the song";
}

TEST_F(Speaker3DVCTest, AFailedLoadNeverSoundsThePreviousFile)
{
    // A first visit leaves a good file in the shared node.
    open(song());
    nav->popToRootViewController(false);
    driver->advance(0.1);
    // The node now holds a readable file, stopped; each case must not sound it.
    sharedNode()->audioPlayerNode->stop();

    struct Case {
        const char* name;
        std::optional<Foundation::URL> url;
    };
    for (const auto& c : {Case{"unreadable file", Foundation::URL::fileURL(TestSupport::temporaryRoot() + "/gone.wav")},
                          Case{"no file given", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The asset is the readable song, so the slider has a duration. A tap in its middle would
        // seek if the screen allowed it.
        auto vc = open(c.url, nullptr, Media::URLAsset::make(song()));
        EXPECT_FALSE(vc->isAudioLoaded());
        EXPECT_TRUE(log.containsPrefix("Error loading audio file: "));
        EXPECT_FALSE(vc->buttonPlayPauseMusic->isSelected());
        const auto frame = sharedNode()->seekFrame;
        const UI::Rect f = vc->musicSlider->convertRectTo(vc->musicSlider->bounds(), window.get());
        ASSERT_TRUE(driver->tapAt({f.midX(), f.midY()}));
        ASSERT_TRUE(driver->tap("buttonPlayPauseMusic"));
        // Neither the slider tap nor the play button reaches the node after a failed load.
        EXPECT_EQ(sharedNode()->seekFrame, frame);
        EXPECT_FALSE(sharedNode()->audioPlayerNode->isPlaying());
        EXPECT_FALSE(vc->buttonPlayPauseMusic->isSelected());
        nav->popToRootViewController(false);
        driver->advance(0.1);
    }
}

TEST_F(Speaker3DVCTest, AnUnknownDurationReadsZeroAndMissingArtworkShowsDefault)
{
    // The asset's file does not exist, so its duration is unknown; the slider maximum and the
    // label both read zero.
    auto vc = open(song(), nullptr, Media::URLAsset::make(Foundation::URL::fileURL("/nonexistent/file.mp3")));
    EXPECT_EQ(vc->musicSlider->maximumValue(), 0);
    EXPECT_EQ(driver->text("maxLbl"), "00:00");
    ASSERT_TRUE(vc->musicImage->image());
    EXPECT_EQ(vc->musicImage->image(), UI::Image::named("Default"));

    auto art = UI::Image::named("music_sc14-15");
    nav->popToRootViewController(false);
    // `push` advances the driver itself, so the pop needs no separate advance here.
    auto withArt = open(song(), art);
    EXPECT_EQ(withArt->musicImage->image(), art);
}

TEST_F(Speaker3DVCTest, BackReturnsHomeStopsTheNodeAndTheTimerAndReleasesTheScreen)
{
    std::weak_ptr<Speaker3DVC> weak;
    std::shared_ptr<Foundation::Timer> timer;
    {
        auto vc = open(song());
        weak = vc;
        timer = vc->progressTimer;
        ASSERT_TRUE(timer);
    }
    ASSERT_TRUE(driver->tap("backButton"));
    driver->advance(1.0);
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_FALSE(sharedNode()->audioPlayerNode->isPlaying());
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(weak.expired());
}

TEST_F(Speaker3DVCTest, TheBallIsDrawnWholeAtEveryEndOfTheSliders)
{
    auto vc = open(song());
    auto& ball = *vc->view3DSpeakerControlsBall;
    // Slider ends at ±10, each with z = 10, the largest ball. Each point is checked on its own.
    for (const std::array<double, 3>& at : {std::array<double, 3>{0, 10, 10}, {10, 10, 10}, {-10, -10, 10},
                                            {0, -10, 10}}) {
        SCOPED_TRACE(testing::Message() << at[0] << ", " << at[1] << ", " << at[2]);
        for (std::size_t i = 0; i < 3; ++i) {
            vc->slidersArrayFor3DSpeakerControls[i].setValue(at[i]);
            vc->slidersArrayFor3DSpeakerControls[i].sendActions(UI::ControlEvent::ValueChanged);
        }
        driver->advance(0.1);
        // No view between the ball and the window cuts it off.
        for (const UI::View* v = ball.superview(); v; v = v->superview()) {
            // Only ancestors that clip can cut the ball off, with half a point allowed for
            // rounding.
            if (!v->clipsToBounds()) continue;
            const UI::Rect inV = ball.convertRectTo(ball.bounds(), v);
            const UI::Rect b = v->bounds();
            EXPECT_TRUE(inV.x() >= b.x() - 0.5 && inV.y() >= b.y() - 0.5 && inV.maxX() <= b.maxX() + 0.5 &&
                        inV.maxY() <= b.maxY() + 0.5)
                << "cut by " << v->accessibilityIdentifier();
        }
    }
    driver->advance(0.1);
    EXPECT_TRUE(driver->saveScreenshot(screenshotPath("speaker3d_ball_at_the_end"), 3));
}

TEST_F(Speaker3DVCTest, Screenshot)
{
    auto vc = open(song(), nullptr);
    // 3.05 s of play puts a few seconds on the elapsed label before the first screenshot.
    driver->advance(3.05);
    for (std::size_t i = 0; i < 3; ++i) {
        vc->slidersArrayFor3DSpeakerControls[i].setValue(std::vector<double>{4, -3, 3}[i]);
        vc->slidersArrayFor3DSpeakerControls[i].sendActions(UI::ControlEvent::ValueChanged);
    }
    driver->advance(0.1);
    EXPECT_TRUE(driver->saveScreenshot(screenshotPath("speaker3d"), 3));
    openPanel(*vc);
    ASSERT_TRUE(driver->tap("leftBtn"));
    driver->advance(0.2);
    EXPECT_TRUE(driver->saveScreenshot(screenshotPath("speaker3d_panel"), 3));
}

} // namespace
