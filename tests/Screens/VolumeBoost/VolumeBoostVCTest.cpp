// The level picker presented full screen over the home screen: the level it starts from (saved
// progress 0, 2.5, 2.499), the meter table, a real drag on the level slider, confirming and going
// back, and its screenshot.
#include "SavedScreensFixture.h"

#include "Platform/UI/TestDriver.h"
#include "Screens/VolumeBoost/VolumeBoostVC.h"
#include "Toolkit/VolumeSlider.h"

#include <cmath>

using namespace SavedScreens;

namespace {

// Keeps each level handed to the delegate, in order; an empty list means none was handed.
struct LevelRecorder : VolumeBoostDelegate {
    std::vector<int> levels;
    void didSelectBoostLevel(int level) override { levels.push_back(level); }
};

class VolumeBoostVCTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The saved slider values are shared beyond one test, so each test starts from 0 and
        // resets them to 0 again after the base teardown.
        setSaved(0);
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        setSaved(0);
    }
    // The slider's saved position for `progress` (0 to 10) on this screen.
    static void setSaved(double progress)
    {
        // The column is a third of the screen height. On an 844-point screen, progress 2.5 saves a
        // height of about 70.3 of 281.3, and the last drag value is the same.
        const double maxHeight = UI::Screen::main().bounds().height() / 3;
        savedSliderProgress = progress;
        savedSliderHeight = progress / 10 * maxHeight;
        savedLastDragValue = savedSliderHeight;
    }

    // Presents the scene from "Main" over the home screen as the picked-song screen does.
    std::shared_ptr<VolumeBoostVC> present(AppWindow& app)
    {
        auto picker = app.main->instantiate<VolumeBoostVC>("VolumeBoostVC");
        EXPECT_TRUE(picker);
        picker->delegate = recorder;
        picker->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
        // Presents over whatever is on top of the stack. The 0.6 s lets the animated presentation
        // finish before layout is read.
        app.nav->topViewController()->present(picker, true);
        TestSupport::advanceBy(0.6);
        app.window->layoutIfNeeded();
        return picker;
    }

    // Counts the lit bars among the seven. Both segments of a bar must share one colour: full
    // system yellow counts as lit, and anything else must be that yellow at 0.15 alpha.
    static int lit(VolumeBoostVC& picker)
    {
        const UI::OutletCollection<UI::View>* bars[] = {&picker.view1, &picker.view2, &picker.view3, &picker.view4,
                                                        &picker.view5, &picker.view6, &picker.view7};
        int count = 0;
        for (auto* bar : bars) {
            const auto left = (*bar)[0].backgroundColor(), right = (*bar)[1].backgroundColor();
            EXPECT_EQ(left, right); // the two segments are one bar
            if (left == UI::Color::systemYellow()) {
                ++count;
            } else {
                EXPECT_EQ(left, UI::Color::systemYellow().withAlpha(0.15));
            }
        }
        return count;
    }

    std::shared_ptr<LevelRecorder> recorder = std::make_shared<LevelRecorder>();
};

} // namespace

TEST(VolumeBoostMeter, lightsBarsByTheLevelTable)
{
    const struct {
        int level;
        int bars;
    } cases[] = {{0, 0}, {99, 0}, {100, 1}, {249, 1}, {250, 2}, {400, 3}, {500, 4}, {669, 4}, {670, 5},
                 {800, 6}, {979, 6}, {980, 7}, {1000, 7}};
    for (const auto& c : cases) EXPECT_EQ(VolumeBoostVC::litBars(c.level), c.bars) << c.level;
}

TEST_F(VolumeBoostVCTest, startsFromTheSavedProgress)
{
    const struct {
        double progress;
        int level;
        int bars;
    } cases[] = {{0, 0, 0}, {2.5, 250, 2}, {2.499, 249, 1}, {9.8, 980, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        setSaved(c.progress);
        TestSupport::LogCapture log;
        AppWindow app;
        auto picker = present(app);
        EXPECT_EQ(picker->sliderVelue, c.level);
        EXPECT_EQ(lit(*picker), c.bars);
        EXPECT_FALSE(log.contains(std::to_string(c.level) + "%")); // no line at load
        ASSERT_TRUE(picker->sliderHost());
        // The slider lives in a child controller of the picker, and that child's view sits in
        // `containerView`.
        EXPECT_EQ(picker->sliderHost()->parentPtr(), picker);
        EXPECT_EQ(picker->sliderHost()->view()->superviewPtr(), picker->containerView);
    }
}

TEST_F(VolumeBoostVCTest, confirmingAtOnceHandsTheStartingLevelAndCloses)
{
    for (double progress : {0.0, 2.5}) {
        setSaved(progress);
        recorder->levels.clear();
        AppWindow app;
        auto picker = present(app);
        UI::TestDriver driver(app.window);
        ASSERT_TRUE(driver.tap("boostAudioButton"));
        // Nothing is handed at the tap itself. After 0.8 s the picker has handed one level and
        // dismissed itself.
        EXPECT_TRUE(recorder->levels.empty()); // after the press animation
        TestSupport::advanceBy(0.8);
        EXPECT_EQ(recorder->levels, std::vector<int>{int(progress * 100)});
        EXPECT_EQ(app.nav->presentedViewController(), nullptr);
    }
}

TEST_F(VolumeBoostVCTest, aDragSetsTheLevelAndBackHandsNothing)
{
    setSaved(2.5);
    TestSupport::LogCapture log;
    AppWindow app;
    auto picker = present(app);
    auto slider = std::dynamic_pointer_cast<VolumeSlider>(picker->sliderHost()->rootView());
    ASSERT_TRUE(slider);
    UI::TestDriver driver(app.window);
    // Up by 40 % of the column: from 2.5 to about 6.5.
    const double maxHeight = UI::Screen::main().bounds().height() / 3;
    auto& column = slider->column();
    const UI::Rect b = column.bounds();
    // Starts 20 points above the column's bottom and moves up 0.4 of the column height in 10
    // steps. 0.4 of the height adds 4 to the progress.
    ASSERT_TRUE(driver.drag(column, {b.midX(), b.maxY() - 20}, {b.midX(), b.maxY() - 20 - 0.4 * maxHeight}, 10));
    TestSupport::advanceBy(0.2);
    EXPECT_NEAR(picker->sliderVelue, 650, 2);
    EXPECT_EQ(picker->sliderVelue, int(std::trunc(slider->sliderProgress() * 100)));
    EXPECT_TRUE(log.contains(std::to_string(picker->sliderVelue) + "%"));
    EXPECT_EQ(lit(*picker), VolumeBoostVC::litBars(picker->sliderVelue));

    ASSERT_TRUE(driver.tap("boostBackButton"));
    TestSupport::advanceBy(0.8);
    // Going back hands no level, yet the saved progress still moves to the dragged place.
    EXPECT_TRUE(recorder->levels.empty());
    EXPECT_EQ(app.nav->presentedViewController(), nullptr);
    EXPECT_NEAR(savedSliderProgress, picker->sliderVelue / 100.0, 0.01); // the slider keeps its new place

    // The next presentation starts there.
    auto again = present(app);
    // The saved progress again becomes the level by dropping the fraction.
    EXPECT_EQ(again->sliderVelue, int(std::trunc(savedSliderProgress * 100)));
}

TEST_F(VolumeBoostVCTest, updateLevelMeterDropsTheFractionAndPrintsTheLevel)
{
    AppWindow app;
    auto picker = present(app);
    TestSupport::LogCapture log;
    picker->updateLevelMeter(2.499);
    EXPECT_EQ(picker->sliderVelue, 249);
    EXPECT_EQ(lit(*picker), 1);
    picker->updateLevelMeter(10);
    EXPECT_EQ(picker->sliderVelue, 1000);
    EXPECT_EQ(lit(*picker), 7);
    // Exactly one line per call, the level followed by "%".
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"249%", "1000%"}));
}

TEST_F(VolumeBoostVCTest, screenshot)
{
    setSaved(6.8);
    AppWindow app;
    present(app);
    TestSupport::advanceBy(0.5);
    saveScreenshot(*app.window, "VolumeBoostVC");
}

TEST_F(VolumeBoostVCTest, screenshotOnATablet)
{
    UI::DeviceProfile tablet = UI::DeviceProfile::tablet();
    tablet.appearance = UI::Appearance::Dark;
    // The base teardown puts the phone profile back after this test.
    UI::DeviceProfile::setCurrent(tablet);
    setSaved(2.5);
    AppWindow app;
    present(app);
    TestSupport::advanceBy(0.5);
    saveScreenshot(*app.window, "VolumeBoostVC-tablet");
}
