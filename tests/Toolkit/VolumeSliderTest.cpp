// The level slider: drags, the label, the saved values, its hosting and how it looks.
#include "Toolkit/VolumeSlider.h"

#include "Platform/UI/HostingController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include "TestSupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class VolumeSliderTest : public ::testing::Test {
protected:
    // Zeroes the three saved values that every slider shares, before and after each test, so a new
    // slider has nothing to restore and no test carries its last position into the next.
    void SetUp() override { savedSliderHeight = savedSliderProgress = savedLastDragValue = 0; }
    void TearDown() override { savedSliderHeight = savedSliderProgress = savedLastDragValue = 0; }

    std::shared_ptr<VolumeSlider> makeSlider(double maxHeight = 300)
    {
        // The arguments after the track height are a starting height, progress and drag value of
        // zero. Each progress value the slider reports is appended to reported, in order.
        return std::make_shared<VolumeSlider>(maxHeight, 0, 0, 0, [this](double p) { reported.push_back(p); });
    }
    std::vector<double> reported;
};

// A boost screen: a container view in which the slider is hosted when the view loads.
class BoostScreen : public UI::ViewController {
public:
    explicit BoostScreen(std::shared_ptr<VolumeSlider> slider) : slider_(std::move(slider)) {}
    void viewDidLoad() override
    {
        // The container starts 100 points down and is 390 by 600, so the hosted view's expected
        // frame, in the container's own coordinates, is 0, 0, 390, 600.
        containerView = std::make_shared<UI::View>(UI::Rect(0, 100, 390, 600));
        containerView->setAccessibilityIdentifier("containerView");
        view()->addSubview(containerView);
        // The returned hosting controller is kept so that tests can check its parent and where its
        // view is placed.
        host = hostVolumeSlider(*this, *containerView, slider_);
    }
    std::shared_ptr<UI::View> containerView;
    std::shared_ptr<UI::HostingController> host;

private:
    std::shared_ptr<VolumeSlider> slider_;
};

struct HostedSlider {
    // A 390 by 844 window; the screenshot test expects an image exactly 390 pixels wide at scale
    // 1.
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<VolumeSlider> slider;
    std::shared_ptr<BoostScreen> screen;

    explicit HostedSlider(std::shared_ptr<VolumeSlider> s) : slider(std::move(s))
    {
        screen = std::make_shared<BoostScreen>(slider);
        UI::setRootViewController(*window, screen);
        // Lays out once so that frames, the column's height and the label's position are settled
        // before a test reads them or aims a touch.
        window->layoutIfNeeded();
    }
    // A point of the column, `fromBottom` points above its bottom edge, in the column's coordinates.
    UI::Point columnPoint(double fromBottom) const
    {
        // x 50 is the middle of the 100-point-wide column. With a 300-point column,
        // columnPoint(10) is (50, 290).
        return {50, slider->column().bounds().height() - fromBottom};
    }
};

QColor pixel(const QImage& image, const UI::Point& p, double scale)
{
    // Points become pixel indices by multiplying by the scale and truncating, so at scale 1 the
    // point (8.9, 152) reads pixel (8, 152).
    return image.pixelColor(int(p.x * scale), int(p.y * scale));
}

} // namespace

TEST_F(VolumeSliderTest, DragsSetHeightProgressAndLabel)
{
    auto slider = makeSlider(300);
    struct Step {
        const char* what;
        double translation; // downwards; 0 ends the drag when `end`
        bool end;
        double height, progress;
        const char* label;
        double offset;
    };
    // Each translation counts from the height at the last drag end, so two changes without an end
    // both start from 150. Progress is height / 300 × 10, and the label truncates progress × 100:
    // 194 gives 6.4666…, shown as "646%". Heights clamp to 0..300, and the offset is minus the
    // height but never above −195.
    const Step steps[] = {
        {"150 up", -150, false, 150, 5.0, "500%", -150},
        {"end", 0, true, 150, 5.0, "500%", -150},
        {"from 150, 50 down", 50, false, 100, 10.0 / 3, "333%", -100},
        {"from 150, 45 up", -45, false, 195, 6.5, "650%", -195},
        {"from 150, 44 up", -44, false, 194, 194.0 / 30, "646%", -194},
        {"past the top", -400, false, 300, 10, "1000%", -195},
        {"past the bottom", 400, false, 0, 0, "0%", 0},
        {"end at the bottom", 0, true, 0, 0, "0%", 0},
    };
    for (const auto& s : steps) {
        // An end step ends the drag without moving it; every value must stay as the last change
        // left it.
        if (s.end) {
            slider->dragEnded();
        } else {
            slider->dragChanged(s.translation);
        }
        EXPECT_DOUBLE_EQ(slider->sliderHeight(), s.height) << s.what;
        EXPECT_NEAR(slider->sliderProgress(), s.progress, 1e-12) << s.what;
        EXPECT_EQ(slider->percentageText(), s.label) << s.what;
        EXPECT_EQ(slider->percentageLabel().text(), s.label) << s.what;
        EXPECT_DOUBLE_EQ(slider->labelOffset(), s.offset) << s.what;
    }
    // The six non-end steps give six reports; the first is 5.0, from the 150-point rise.
    EXPECT_EQ(reported.size(), 6u) << "one report per change, none at the ends";
    EXPECT_DOUBLE_EQ(reported.front(), 5.0);
    // The last drag ended at height 0, so the value kept from it is 0.
    EXPECT_EQ(slider->lastDrageVelue(), 0);
}

TEST_F(VolumeSliderTest, SavedValuesFollowTheFingerAndTheDragValueTheEnd)
{
    auto slider = makeSlider(300);
    // On a 300-point track this drag gives height 150 and progress 5, and its end stores 150 as
    // the drag value.
    slider->dragChanged(-150);
    slider->dragEnded();
    EXPECT_EQ(savedSliderHeight, 150);
    EXPECT_EQ(savedSliderProgress, 5);
    EXPECT_EQ(savedLastDragValue, 150);

    double savedAtReport = -1;
    // This slider starts from the saved position of 150 and 5. It records the saved height at the
    // moment it reports, which shows the report comes before the new values are saved.
    auto watched = std::make_shared<VolumeSlider>(300, 150, 5, 150, [&](double) { savedAtReport = savedSliderHeight; });
    // 30 up from 150 gives 180 and progress 6. The saved drag value changes only at dragEnded.
    watched->dragChanged(-30);
    EXPECT_EQ(savedAtReport, 150) << "the host hears before the values are saved";
    EXPECT_EQ(savedSliderHeight, 180);
    EXPECT_EQ(savedSliderProgress, 6);
    EXPECT_EQ(savedLastDragValue, 150) << "still the last drag's end";
    watched->dragEnded();
    EXPECT_EQ(savedLastDragValue, 180);
    EXPECT_EQ(watched->lastDrageVelue(), 180);
}

TEST_F(VolumeSliderTest, ATrackWithoutHeightHasNoProgress)
{
    // For a zero or a negative track height, the height stays 0 and progress is 0, where 0 / 0
    // would give NaN.
    for (double maxHeight : {0.0, -20.0}) {
        auto slider = makeSlider(maxHeight);
        slider->dragChanged(-50);
        EXPECT_EQ(slider->sliderHeight(), 0) << maxHeight;
        EXPECT_EQ(slider->sliderProgress(), 0) << maxHeight;
        EXPECT_EQ(slider->percentageText(), "0%") << maxHeight;
        slider->dragEnded();
        EXPECT_EQ(slider->sliderHeight(), 0);
    }
    // Each dragChanged still reports once, with 0, even on a track without height.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], 0);
    EXPECT_FALSE(std::isnan(savedSliderProgress));
}

TEST_F(VolumeSliderTest, AFingerDraggingTheColumnReportsEachChangeOnce)
{
    HostedSlider h(makeSlider(300));
    UI::View& column = h.slider->column();
    // The column's height is the maxHeight passed in, 300, and columnPoint measures from its
    // bottom edge.
    ASSERT_EQ(column.bounds().height(), 300);

    // Below the label, which rides on the empty fill.
    ASSERT_TRUE(h.driver.drag(column, h.columnPoint(10), h.columnPoint(160), 10));
    // The touch-down and ten moves are changes; the lift is not.
    ASSERT_EQ(reported.size(), 11u);
    EXPECT_EQ(reported.front(), 0) << "the drag starts with the touch";
    EXPECT_DOUBLE_EQ(reported.back(), 5.0);
    EXPECT_DOUBLE_EQ(h.slider->sliderHeight(), 150);
    EXPECT_DOUBLE_EQ(h.slider->lastDrageVelue(), 150);
    EXPECT_EQ(h.slider->percentageLabel().text(), "500%");

    // The second drag starts where the first ended, and works on the label too.
    reported.clear();
    // Lays out again so that the label's frame sits above the 150-point fill before the touch
    // point is taken from its bounds.
    h.window->layoutIfNeeded();
    UI::View& pill = h.slider->labelBackground();
    const UI::Point onLabel{pill.bounds().width() / 2, pill.bounds().height() / 2};
    // 50 points down from 150 in five moves: the touch-down and the five moves make six reports,
    // ending at 100 and "333%".
    ASSERT_TRUE(h.driver.drag(pill, onLabel, {onLabel.x, onLabel.y + 50}, 5));
    EXPECT_EQ(reported.size(), 6u);
    EXPECT_EQ(h.slider->percentageLabel().text(), "333%");
    EXPECT_DOUBLE_EQ(h.slider->lastDrageVelue(), 100);
}

TEST_F(VolumeSliderTest, ANewSliderRestoresTheSavedPositionWithoutReporting)
{
    {
        // This slider is destroyed at the end of the block, but its saved values of 120, 4 and 120
        // outlive it for the next slider.
        auto first = makeSlider(300);
        first->dragChanged(-120);
        first->dragEnded();
    }
    reported.clear();
    // The hosted slider, given zeros, shows the saved 120: progress is 120 / 300 × 10 = 4 and the
    // label is "400%".
    HostedSlider h(makeSlider(300));
    EXPECT_DOUBLE_EQ(h.slider->sliderHeight(), 120);
    EXPECT_DOUBLE_EQ(h.slider->sliderProgress(), 4.0);
    EXPECT_DOUBLE_EQ(h.slider->lastDrageVelue(), 120);
    EXPECT_EQ(h.slider->percentageLabel().text(), "400%");
    EXPECT_EQ(h.slider->maxHeight(), 300);
    EXPECT_TRUE(reported.empty()) << "the host hears nothing until a drag";
}

TEST_F(VolumeSliderTest, NoRestoreWhenASavedValueIsZero)
{
    struct Case {
        const char* what;
        double height, progress, drag;
    };
    // A zero in either the saved height or the saved drag value keeps the slider at 0. The slider
    // then writes its own zeros over all three saved values.
    const Case cases[] = {
        {"after a drag that ended at the bottom", 0, 0, 0},
        {"cleared by the home screen", 0, 0, 0},
        {"height zero only", 0, 4, 120},
        {"drag value zero only", 120, 4, 0},
    };
    for (const auto& c : cases) {
        // Sets the shared saved values directly, as if an earlier slider had left them.
        savedSliderHeight = c.height;
        savedSliderProgress = c.progress;
        savedLastDragValue = c.drag;
        HostedSlider h(std::make_shared<VolumeSlider>(300, 0, 0, 0, nullptr));
        EXPECT_EQ(h.slider->sliderHeight(), 0) << c.what;
        EXPECT_EQ(h.slider->percentageLabel().text(), "0%") << c.what;
        EXPECT_EQ(savedSliderHeight, 0) << c.what << ": its own zeros are saved";
        EXPECT_EQ(savedSliderProgress, 0) << c.what;
        EXPECT_EQ(savedLastDragValue, 0) << c.what;
    }
}

TEST_F(VolumeSliderTest, HostedAsAChildPinnedToTheContainer)
{
    // The track height is a third of the main screen's height, and the column's height must still
    // match it after the resize.
    const double third = UI::Screen::main().bounds().height() / 3;
    HostedSlider h(std::make_shared<VolumeSlider>(third, 0, 0, 0, nullptr));
    ASSERT_TRUE(h.screen->host);
    EXPECT_EQ(h.screen->host->parent(), h.screen.get());
    // The screen has exactly one child controller, the host.
    EXPECT_EQ(h.screen->children().size(), 1u);
    auto hosted = h.screen->host->view();
    EXPECT_EQ(hosted->superview(), h.screen->containerView.get());
    // The hosted view does not use its autoresizing mask; the resize below checks that it still
    // follows the container.
    EXPECT_FALSE(hosted->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(hosted->frame(), UI::Rect(0, 0, 390, 600));
    EXPECT_EQ(h.slider->frame(), UI::Rect(0, 0, 390, 600));
    // The container's size change reaches the slider; the column stays centred.
    h.screen->containerView->setFrame({0, 100, 300, 500});
    h.window->layoutIfNeeded();
    EXPECT_EQ(hosted->frame(), UI::Rect(0, 0, 300, 500));
    // Converts the column's bounds into the slider's coordinates. In a 300 by 500 slider, a
    // centred column has its middle at (150, 250).
    const UI::Rect column = h.slider->column().convertRectTo(h.slider->column().bounds(), h.slider.get());
    EXPECT_DOUBLE_EQ(column.midX(), 150);
    EXPECT_DOUBLE_EQ(column.midY(), 250);
    EXPECT_DOUBLE_EQ(column.height(), third);
    EXPECT_EQ(column.width(), 100);
}

TEST_F(VolumeSliderTest, ScreenshotAtFiveHundredPercentShowsTheFillAndTheWhiteLabel)
{
    HostedSlider h(makeSlider(300));
    h.slider->dragChanged(-150);
    h.slider->dragEnded();
    h.window->layoutIfNeeded();

    const std::string path = TestSupport::temporaryRoot() + "/level-slider-500.png";
    // Scale 1 gives one image pixel per point, so window coordinates index pixels directly, as the
    // text loop below relies on.
    ASSERT_TRUE(h.driver.saveScreenshot(path, 1));
    ASSERT_TRUE(std::filesystem::exists(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 390);

    auto inWindow = [&](UI::View& v, UI::Point p) { return v.convertPointTo(p, nullptr); };
    UI::View& column = h.slider->column();
    // The fill: bottom 150 points of the column, cyan at the top leading corner towards green.
    const QColor fillTop = pixel(image, inWindow(column, {8, 152}), 1);
    const QColor fillBottom = pixel(image, inWindow(column, {70, 290}), 1);
    EXPECT_GT(fillTop.blue(), 200) << "0x27DAFB";
    EXPECT_GT(fillTop.green(), 180);
    EXPECT_LT(fillTop.red(), 80);
    EXPECT_GT(fillBottom.green(), 230) << "towards 0x54FF94";
    EXPECT_LT(fillBottom.blue(), 200);
    EXPECT_LT(fillBottom.blue(), fillTop.blue() - 40);
    // The empty track above it: dark, a little lighter than the background.
    const QColor track = pixel(image, inWindow(column, {50, 20}), 1);
    // Window point (10, 300) lies left of the column, which spans x 145 to 245 in the 390-wide
    // window, so it samples the background.
    const QColor background = pixel(image, {10, 300}, 1);
    EXPECT_LT(track.value(), 60);
    EXPECT_GT(track.value(), background.value());
    EXPECT_LT(background.value(), 20) << "0x0C0C0F";
    // The white label above the fill, with black text in it.
    UI::View& pill = h.slider->labelBackground();
    const UI::Rect pillInColumn = pill.convertRectTo(pill.bounds(), &column);
    // The pill's bottom is column height 300 − fill 150 − gap 30 = 120, in column coordinates.
    EXPECT_NEAR(pillInColumn.maxY(), 300 - 150 - 30, 1e-9) << "rides 30 points above the fill";
    // y 3 at the middle of the pill's top lies in the white background, clear of the text.
    const QColor pillCorner = pixel(image, inWindow(pill, {pill.bounds().width() / 2, 3}), 1);
    EXPECT_EQ(pillCorner, QColor(Qt::white));
    int dark = 0;
    UI::Label& label = h.slider->percentageLabel();
    const UI::Rect text = label.convertRectTo(label.bounds(), nullptr);
    // Counts pixels with a value below 80 inside the label's window rectangle; more than 20 means
    // the text was drawn.
    for (int y = int(text.minY()); y < int(text.maxY()); ++y) {
        for (int x = int(text.minX()); x < int(text.maxX()); ++x) dark += image.pixelColor(x, y).value() < 80 ? 1 : 0;
    }
    EXPECT_GT(dark, 20) << "the text \"500%\"";
}
