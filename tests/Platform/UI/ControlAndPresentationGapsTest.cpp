// Small behaviours screens rely on: 64-bit view tags, the slider's touch-down report, a popover
// without an arrow, the system yellow.
#include "Platform/UI/Color.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace UI;

// The identifiers include values beyond 32 bits and both int64 limits; each must round-trip
// through setTag and be found by viewWithTag among all the views added so far.
TEST(ViewTag, HoldsA64BitIdentifier)
{
    const std::int64_t songIDs[] = {std::int64_t{1} << 40 | 5, std::numeric_limits<std::int64_t>::max(),
                                    std::numeric_limits<std::int64_t>::min(), -7};
    auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
    for (std::int64_t id : songIDs) {
        auto cell = std::make_shared<View>();
        cell->setTag(id);
        root->addSubview(cell);
        EXPECT_EQ(cell->tag(), id);
        EXPECT_EQ(root->viewWithTag(id), cell.get());
    }
    // Two identifiers that share their low 32 bits stay apart.
    auto low = std::make_shared<View>();
    // 5 equals the low 32 bits of the earlier 1 << 40 | 5, so a tag cut to 32 bits would make
    // these two views collide.
    low->setTag(5);
    root->addSubview(low);
    EXPECT_EQ(root->viewWithTag(5), low.get());
}

TEST(Slider, ReportsTheValueAtTouchDownWithTheTouchInItsBeganPhase)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver(window);
    auto slider = std::make_shared<Slider>(Rect(20, 100, 304, 31));
    slider->setMaximumValue(100);
    slider->setValue(50);
    window->addSubview(slider);
    window->layoutIfNeeded();
    std::vector<TouchPhase> phases;
    std::vector<double> values;
    slider->addAction([&](Control& c, const Event* e) {
        ASSERT_NE(e, nullptr);
        ASSERT_FALSE(e->allTouches().empty());
        // Only the first touch's phase is kept, and the value is read from the sender, so each
        // entry pairs a phase with the value at the moment of that report.
        phases.push_back(e->allTouches().front()->phase());
        values.push_back(static_cast<Slider&>(c).value());
    }, ControlEvent::ValueChanged);
    const Point thumb = slider->thumbView()->center();
    ASSERT_TRUE(driver.drag(*slider, thumb, {thumb.x + 60, thumb.y}, 3));
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), TouchPhase::Began);
    // The first report comes at touch down, before the drag has moved the thumb, so it still
    // carries the starting 50.
    EXPECT_EQ(values.front(), 50); // the value as it was when the finger came down
    EXPECT_EQ(phases[1], TouchPhase::Moved);
    EXPECT_EQ(phases.back(), TouchPhase::Ended);

    // A non-continuous slider reports only at the lift; a touch off the thumb not at all.
    phases.clear();
    // With continuous off, moves no longer report and only the lift does, so a single Ended entry
    // is expected.
    slider->setContinuous(false);
    const Point again = slider->thumbView()->center();
    ASSERT_TRUE(driver.drag(*slider, again, {again.x - 30, again.y}, 3));
    EXPECT_EQ(phases, std::vector<TouchPhase>{TouchPhase::Ended});
    phases.clear();
    // At value 0 the thumb sits at the slider's left end, so the drag starting at x 280 begins off
    // it.
    slider->setValue(0);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver.drag(*slider, {280, 15}, {290, 15}, 2));
    EXPECT_TRUE(phases.empty());
}

TEST(Popover, WithoutPermittedArrowDirectionsHasNoArrowAndSitsCentredOnItsSourcePoint)
{
    // The device profile is global, so it is saved here and restored at the end to keep the tablet
    // profile out of later tests.
    DeviceProfile saved = DeviceProfile::current();
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    {
        struct Case {
            Rect sourceRect;   // a point of the root view
            Point centre;      // where the popover's centre lands
        };
        const Case cases[] = {
            {Rect(410, 590, 0, 0), {410, 590}},   // the middle of the screen
            {Rect(300, 900, 0, 0), {300, 900}},   // elsewhere
            {Rect(810, 10, 0, 0), {820 - 10 - 150, 10 + 100}}, // near a corner: kept on screen
        };
        for (const auto& c : cases) {
            auto window = std::make_shared<Window>(Rect(0, 0, 820, 1180));
            auto root = std::make_shared<ViewController>();
            setRootViewController(*window, root);
            auto sheet = std::make_shared<ViewController>();
            sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
            sheet->setPreferredContentSize({300, 200});
            auto* pop = sheet->popoverPresentationController();
            ASSERT_NE(pop, nullptr);
            pop->setSourceView(root->view());
            pop->sourceRect = c.sourceRect;
            // Zero permits no arrow direction, so the popover has no arrow and is centred on the
            // zero-sized source rect instead of being placed beside it.
            pop->permittedArrowDirections = 0;
            root->present(sheet, false);
            // Converting to nullptr gives the popover's frame in window coordinates, which can be
            // compared with the window-relative source points.
            const Rect f = sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr);
            EXPECT_EQ(pop->arrowDirection(), unsigned(PopoverArrowDirection::Unknown)); // no arrow
            EXPECT_DOUBLE_EQ(f.midX(), c.centre.x);
            EXPECT_DOUBLE_EQ(f.midY(), c.centre.y);
            EXPECT_EQ(f.size, (Size{300, 200}));
        }
    }
    DeviceProfile::setCurrent(saved);
}

TEST(SystemColor, YellowFollowsTheAppearance)
{
    const Color yellow = Color::systemYellow();
    EXPECT_TRUE(yellow.isDynamic());
    EXPECT_EQ(yellow.resolved(Appearance::Light).hexString(), "#FFCC00");
    EXPECT_EQ(yellow.resolved(Appearance::Dark).hexString(), "#FFD60A");
    // Alpha applied before resolving survives resolution in an appearance.
    EXPECT_EQ(yellow.withAlpha(0.15).resolved(Appearance::Light).alpha(), 0.15);
}
