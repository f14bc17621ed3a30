/*
 * Tests for the UI platform layer. They cover device profiles built up from defaults, a
 * preferences file, the environment and the command line; how a window tracks which areas need
 * repainting; label setters that ignore unchanged values; animations ending when their window goes
 * away; offscreen rendering and PNG snapshots; the TestDriver's find, tap and type helpers; and
 * launching the real app under xvfb-run. Most tests build a Window, add views, make it key and
 * visible, then advance time through TestDriver or MainLoop so that layout and painting actually
 * run. Tests that change the current DeviceProfile, the environment or preference files put them
 * back before they return.
 */
#include "TestSupport.h"
#include "WindowPixels.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

using namespace UI;
namespace fs = std::filesystem;

// The layers apply in order: defaults, preferences file, THRUMBELT_SCREEN, command line. The file
// sets dark and one model, the command line's model wins, and the environment sets the size. The
// bad value "purple" is reported in errors and leaves the file's dark appearance in place.
TEST(DeviceProfile, DefaultsSettingFileEnvironmentAndCommandLineStack)
{
    DeviceProfile phone;
    EXPECT_EQ(phone.screenSize, (Size{390, 844}));
    // 844 points become 2532 native pixels, so the default phone's scale is 3.
    EXPECT_EQ(phone.nativeSize().height, 2532);
    EXPECT_EQ(phone.safeAreaInsets, (EdgeInsets{47, 0, 34, 0}));

    fs::path prefs = fs::path(Foundation::AppDirectories::library()) / "Preferences";
    fs::create_directories(prefs);
    std::ofstream(prefs / "device-profile.json") << R"({"appearance": "dark", "model": "iPhone15,2"})";
    ::setenv("THRUMBELT_SCREEN", "400x900", 1);
    std::vector<std::string> errors;
    auto p = DeviceProfile::load({"--scale=2", "--model=iPhone16,1", "--appearance=purple"}, &errors);
    ::unsetenv("THRUMBELT_SCREEN");
    fs::remove(prefs / "device-profile.json");
    EXPECT_EQ(p.appearance, Appearance::Dark);
    EXPECT_EQ(p.modelIdentifier, "iPhone16,1");
    EXPECT_EQ(p.screenSize, (Size{400, 900}));
    EXPECT_EQ(p.scale, 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("appearance=purple"), std::string::npos);

    auto tablet = DeviceProfile::load({"--device=tablet"});
    EXPECT_EQ(tablet.idiom, DeviceIdiom::Pad);
    EXPECT_GT(tablet.screenSize.width, 700);
}

TEST(DeviceProfile, TheCurrentProfileSetsScreenAndAppearance)
{
    // The current profile is process-wide state read by Screen::main and Color, so it is saved
    // here and restored at the end.
    DeviceProfile saved = DeviceProfile::current();
    DeviceProfile p;
    p.screenSize = {320, 568};
    p.scale = 2;
    p.appearance = Appearance::Dark;
    DeviceProfile::setCurrent(p);
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 320, 568));
    // Native bounds are points times scale: 320×2 = 640 and 568×2 = 1136.
    EXPECT_EQ(Screen::main().nativeBounds(), Rect(0, 0, 640, 1136));
    EXPECT_EQ(Color::currentAppearance(), Appearance::Dark);
    EXPECT_EQ(Window().bounds(), Rect(0, 0, 320, 568));
    DeviceProfile::setCurrent(saved);
}

TEST(Window, RepaintsOnlyWhatChanged)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto small = std::make_shared<View>(Rect(100, 200, 40, 30));
    window->addSubview(small);
    window->makeKeyAndVisible();
    TestDriver driver(window);
    // The first advance paints the whole window, so nothing is left pending before the colour
    // change.
    driver.advance(0.1);
    EXPECT_TRUE(window->pendingDirtyRect().isEmpty());
    small->setBackgroundColor(Color::redColor());
    Rect dirty = window->pendingDirtyRect();
    EXPECT_TRUE(dirty.intersects(small->frame()));
    // A width of 44 and height of 34 allow 2 points of slack on each side of the 40×30 frame.
    EXPECT_LE(dirty.width(), 44);
    EXPECT_LE(dirty.height(), 34);
    const auto repaints = window->repaintCount();
    const double area = window->repaintedArea();
    driver.advance(0.05);
    EXPECT_EQ(window->lastRepaintedRect(), dirty);
    EXPECT_TRUE(window->pendingDirtyRect().isEmpty());
    // One repaint of that area, and none while nothing changes.
    EXPECT_EQ(window->repaintCount(), repaints + 1);
    // repaintedArea adds up width × height of each repainted rect, so one paint adds exactly the
    // dirty area.
    EXPECT_DOUBLE_EQ(window->repaintedArea(), area + dirty.width() * dirty.height());
    // Setting the colour it already has marks nothing, so a full second of frames adds no repaint.
    small->setBackgroundColor(Color::redColor());
    driver.advance(1);
    EXPECT_EQ(window->repaintCount(), repaints + 1);
    // Moving it repaints where it was and where it is.
    small->setFrame({300, 200, 40, 30});
    // The dirty rect must cover both the old span (x 100..140) and the new one (x 300..340), but
    // no more than one row's height.
    dirty = window->pendingDirtyRect();
    EXPECT_LE(dirty.minX(), 100);
    EXPECT_GE(dirty.maxX(), 340);
    EXPECT_LE(dirty.height(), 34);
}

namespace {

// A list of titled rows on a coloured ground, with a clock label above it that changes on its own
// (as a playing song's time does), so other areas are repainted while the list scrolls.
class TitleCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    // The lambda runs as a member initializer, after the TableViewCell base is built, so
    // contentView() exists; each cell makes its title label once, when it is constructed.
    std::shared_ptr<Label> title = [this] {
        auto l = std::make_shared<Label>(Rect(16, 10, 260, 30));
        l->setFont(Font::systemFont(17));
        contentView()->addSubview(l);
        return l;
    }();
};

// Serves as both data source and delegate: 30 rows of 80 points give 2400 points of content in a
// 700-point-high table.
struct Titles : TableViewDataSource, TableViewDelegate {
    int numberOfRowsInSection(TableView&, int) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, const IndexPath& ip) override
    {
        auto cell = table.dequeueReusableCell<TitleCell>("title", ip);
        cell->title->setText("Ten Minute Suite " + std::to_string(ip.row));
        // Alternating backgrounds make neighbouring rows differ in pixels, so a row drawn at a
        // wrong offset shows up.
        cell->setBackgroundColor(ip.row % 2 ? Color::rgb(0.9, 0.95, 1) : Color::rgb(1, 0.97, 0.9));
        return cell;
    }
    std::optional<double> heightForRowAt(TableView&, const IndexPath&) override { return 80; }
};

} // namespace

// Each step changes the clock, sometimes mid-frame or mid-animation, sends a wheel event to the
// table, and compares the surface with a full redraw.
TEST(Window, AfterEveryWheelStepItShowsWhatAFullRedrawDraws)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    window->setBackgroundColor(Color::whiteColor());
    auto clock = std::make_shared<Label>(Rect(20, 50, 90, 24));
    window->addSubview(clock);
    auto table = std::make_shared<TableView>(Rect(0, 100, 390, 700));
    auto titles = std::make_shared<Titles>();
    table->registerClass<TitleCell>("title");
    table->setDataSource(titles);
    table->setDelegate(titles);
    window->addSubview(table);
    window->useOffscreenSurface(2);
    window->makeKeyAndVisible();
    TestDriver driver(window);
    driver.advance(0.2);
    // The baseline must already match before any scrolling, or a later failure would not point at
    // the scroll.
    ASSERT_TRUE(showsWhatAFullRedrawDraws(*window));

    enum class When { AtRest, BetweenAFrameAndItsPaint, DuringAScrollAnimation };
    struct Step {
        const char* name;
        double delta; // points down
        When when;
    };
    // The steps cover whole notches, small and fractional deltas, reversals, and deltas far past
    // either end that must clamp.
    const Step steps[] = {
        {"a notch", 40, When::AtRest},
        {"three notches", 120, When::AtRest},
        {"a notch back", -40, When::AtRest},
        {"a touchpad's few pixels", 3, When::AtRest},
        {"a fraction of a point", 0.75, When::AtRest},
        {"a third of a notch", 40.0 / 3, When::AtRest},
        {"a notch between a frame and its paint", 40, When::BetweenAFrameAndItsPaint},
        {"a fraction between a frame and its paint", 2.5, When::BetweenAFrameAndItsPaint},
        {"two notches back between a frame and its paint", -80, When::BetweenAFrameAndItsPaint},
        {"a notch during a scroll animation", 40, When::DuringAScrollAnimation},
        {"a fraction during a scroll animation", 1.25, When::DuringAScrollAnimation},
        {"back during a scroll animation", -120, When::DuringAScrollAnimation},
        {"past the end", 10000, When::AtRest},
        {"back past the start between a frame and its paint", -10000, When::BetweenAFrameAndItsPaint},
    };
    int tick = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.when) {
        case When::AtRest:
            // The clock text changes on every step, so another area is dirty while the table
            // scrolls.
            clock->setText("0:" + std::to_string(++tick));
            break;
        case When::BetweenAFrameAndItsPaint:
            // The clock's frame has asked for its paint, which has not come yet.
            clock->setText("0:" + std::to_string(++tick));
            // One frame plus half the paint delay lands after a frame has been taken but before
            // its paint runs.
            Foundation::MainLoop::instance().advance(1.0 / 60 + Window::kPaintDelay / 2);
            // Nothing pending may touch the table yet, so the wheel's change is the first change
            // to the table in that frame.
            ASSERT_FALSE(window->pendingDirtyRect().intersects(table->frame()));
            break;
        case When::DuringAScrollAnimation: {
            // An animated 300-point jump in the wheel's direction, clamped to 0..maximum. The
            // 0.1-second advance leaves it still running when the wheel arrives.
            const double target = table->contentOffset().y + (step.delta > 0 ? 300 : -300);
            table->setContentOffset({0, std::clamp(target, 0.0, table->maximumContentOffset().y)}, true);
            driver.advance(0.1);
            ASSERT_TRUE(table->isScrollAnimating());
            break;
        }
        }
        const double before = table->contentOffset().y;
        // Point (200, 400) lies inside the table, which spans y 100..800. The call must report the
        // event as handled.
        ASSERT_TRUE(window->sendScrollWheel({200, 400}, {0, step.delta}));
        // Every step must move the offset. This holds for the past-the-end steps too, since the
        // step before each one left the table away from that end.
        EXPECT_NE(table->contentOffset().y, before);
        driver.advance(0.2);
        EXPECT_TRUE(showsWhatAFullRedrawDraws(*window)) << "at offset " << table->contentOffset().y;
    }
}

TEST(Label, SettingWhatItAlreadyShowsAsksForNoRepaintNorLayout)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto label = std::make_shared<Label>(Rect(20, 100, 200, 40));
    label->setText("Play and share");
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::redColor());
    label->setNumberOfLines(2);
    label->setTextAlignment(TextAlignment::Center);
    window->addSubview(label);
    window->makeKeyAndVisible();
    TestDriver driver(window);
    driver.advance(0.1);
    struct Case {
        const char* name;
        std::function<void(bool change)> set;
    };
    const Case cases[] = {
        {"text", [&](bool change) { label->setText(change ? "Play" : "Play and share"); }},
        {"font", [&](bool change) { label->setFont(Font::systemFont(change ? 17 : 15)); }},
        {"colour", [&](bool change) { label->setTextColor(change ? Color::blueColor() : Color::redColor()); }},
        {"lines", [&](bool change) { label->setNumberOfLines(change ? 1 : 2); }},
        {"alignment", [&](bool change) { label->setTextAlignment(change ? TextAlignment::Left : TextAlignment::Center); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-applying the current value must mark no area dirty and request no layout.
        c.set(false);
        EXPECT_TRUE(window->pendingDirtyRect().isEmpty());
        EXPECT_FALSE(label->needsLayout());
        c.set(true);
        EXPECT_TRUE(window->pendingDirtyRect().intersects(label->frame()));
        // Restoring the value and advancing clears the dirty rect, so the next case starts with
        // nothing pending.
        c.set(false); // back, for the next row
        driver.advance(0.1);
    }
}

TEST(Window, GoingAwayEndsItsAnimationsAndFreesWhatTheirCompletionsHeld)
{
    std::weak_ptr<View> weakView;
    std::optional<bool> finished;
    {
        auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
        window->makeKeyAndVisible();
        auto view = std::make_shared<View>(Rect(0, 0, 100, 100));
        window->addSubview(view);
        weakView = view;
        // The usual completion: it holds the view it moved.
        View::animate(1.0, [view] { view->setAlpha(0); }, [view, &finished](bool done) {
            view->removeFromSuperview();
            finished = done;
        });
        // Only 0.1 s of the 1 s animation runs before the window is released.
        TestSupport::advanceBy(0.1);
    }
    ASSERT_FALSE(weakView.expired()); // the completion still has it
    // Running the loop lets the window's teardown end the animation. The completion gets false,
    // removes the view, and releasing the completion frees the last reference to the view.
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(finished, false);
    EXPECT_TRUE(weakView.expired());
}

TEST(Window, RendersOffscreenAndWritesScreenshots)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 200));
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    v->setBackgroundColor(Color::blueColor());
    window->addSubview(v);
    // Scale 2 turns 100×200 points into 200×400 pixels. Pixel (50, 50) lies in the blue view's
    // 0..200 pixel rows; (50, 350) lies below it, where nothing is drawn, so it is black.
    auto img = window->renderImage(2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelSize(), (Size{200, 400}));
    EXPECT_EQ(img->qimage().pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(img->qimage().pixelColor(50, 350), QColor(Qt::black));

    std::string path = TestSupport::temporaryRoot() + "/view.png";
    // Scale 1 makes the PNG the view's 100×100 points.
    ASSERT_TRUE(writeSnapshotPNG(*v, path, 1));
    QImage back(QString::fromStdString(path));
    EXPECT_EQ(back.size(), QSize(100, 100));
    EXPECT_EQ(back.pixelColor(10, 10), QColor(Qt::blue));
    // A path whose folder does not exist makes the write return false.
    EXPECT_FALSE(writeSnapshotPNG(*v, "/nonexistent-dir/x.png"));
}

namespace {
// A minimal text input: it can become first responder, appends inserted text, and removes the last
// character. Its text is its accessibility value, which TestDriver::text reads.
struct Field : View {
    using View::View;
    std::string text;
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override
    {
        // Deleting from empty text does nothing.
        if (!text.empty()) text.pop_back();
    }
    std::string accessibilityValue() const override { return text; }
};
} // namespace

TEST(TestDriver, FindsTapsTypesAndReads)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto field = std::make_shared<Field>(Rect(20, 100, 200, 40));
    field->setAccessibilityIdentifier("name");
    auto label = std::make_shared<Label>(Rect(20, 200, 200, 20));
    label->setAccessibilityIdentifier("status");
    auto button = Button::make(ButtonType::System);
    button->setFrame({20, 300, 100, 44});
    button->setTitle("Save");
    button->setAccessibilityIdentifier("save");
    for (auto v : std::vector<std::shared_ptr<View>>{field, label, button}) window->addSubview(v);
    button->addAction([&](Control&, const Event*) { label->setText("Saved " + field->text); }, ControlEvent::TouchUpInside);

    TestDriver driver(window);
    // find returns null for an unknown identifier, while require throws std::runtime_error.
    EXPECT_EQ(driver.find("missing"), nullptr);
    EXPECT_THROW(driver.require("missing"), std::runtime_error);
    EXPECT_EQ(&driver.require<Button>("save"), button.get());
    ASSERT_TRUE(field->becomeFirstResponder());
    // Typed text goes to the first responder, which is the field.
    driver.typeText("abcd");
    driver.deleteBackward();
    EXPECT_EQ(driver.text("name"), "abc");
    // For a button, text reads its title.
    EXPECT_EQ(driver.text("save"), "Save");
    // Tapping fires the TouchUpInside action, which copies the field's text into the label.
    ASSERT_TRUE(driver.tap("save"));
    EXPECT_EQ(driver.text("status"), "Saved abc");
    // A covered button cannot be tapped.
    auto cover = std::make_shared<View>(Rect(0, 280, 390, 100));
    window->addSubview(cover);
    EXPECT_FALSE(driver.tap("save"));
    button->setHidden(true);
    EXPECT_FALSE(driver.isVisible("save"));
    EXPECT_TRUE(driver.isVisible("status"));
    // endEditing makes the field resign.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
}

TEST(AppWindow, OpensUnderARealWindowSystemAndTakesAScreenshot)
{
    // The test is skipped rather than failed when xvfb-run is missing.
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    std::string shot = TestSupport::temporaryRoot() + "/app-window.png";
    std::filesystem::remove(shot);
    // QT_QPA_PLATFORM is removed so the app uses the X server that xvfb-run starts. The app gets
    // its own home under the temporary root, and timeout stops a hung launch after 60 seconds.
    std::string cmd = "env -u QT_QPA_PLATFORM THRUMBELT_HOME='" + TestSupport::temporaryRoot() +
                      "/app-home' timeout 60 xvfb-run -a '" THRUMBELT_APP "' --screenshot '" + shot +
                      "' --quit-after-first-frame > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    QImage img(QString::fromStdString(shot));
    ASSERT_FALSE(img.isNull());
    // The 390:844 aspect ratio is checked by cross-multiplying, which avoids rounding in a
    // division.
    EXPECT_EQ(img.width() * 844, img.height() * 390);
    // The launch screen: dark, with the app's cyan-to-green tile above the middle (its top edge
    // 45 points above the tile's centre at 27 % of the height).
    QColor top = img.pixelColor(img.width() / 2, 2);
    // 0.27 × 844 − 40 = 187.88 points from the top, 40 points above the tile's centre and 5 points
    // inside its top edge, scaled to the image's height.
    QColor tile = img.pixelColor(img.width() / 2, static_cast<int>(img.height() * (0.27 * 844 - 40) / 844));
    EXPECT_LT(top.lightness(), 40);
    EXPECT_GT(tile.blue(), 150);
    EXPECT_GT(tile.green(), 180);
}

TEST(AppWindow, TellsTheDescriptorItIsGivenWhenItsFirstFrameIsDrawn)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string told = TestSupport::temporaryRoot() + "/first-frame";
    std::filesystem::remove(told);
    // Descriptor 7 is the file; the program writes one byte to it once the window is drawn.
    const std::string cmd = "env -u QT_QPA_PLATFORM THRUMBELT_FIRST_FRAME_FD=7 THRUMBELT_HOME='" +
                            TestSupport::temporaryRoot() + "/app-home' timeout 60 xvfb-run -a '" THRUMBELT_APP
                            "' --quit-after-first-frame > /dev/null 2>&1 7> '" + told + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(told), 1u);
}
