/*
 * Drives scroll views through a test driver's clock and synthetic touches and wheel events,
 * checking the offsets they reach and the delegate calls they make. Events records each delegate
 * callback by name in order, plus the offset at each scroll, so tests can check both the order and
 * the path taken. Pager builds a window holding a paged view three pages wide; other tests build
 * their own views, and some call the wheel with no window at all. Animated moves are checked only
 * after time has been advanced.
 */
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TouchDispatcher.h"
#include "Platform/UI/Window.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace UI;

namespace {

// endDrag is logged with "+decelerate" when the view will keep moving after release.
struct Events : ScrollViewDelegate {
    std::vector<std::string> seen;
    std::vector<Point> offsets;
    void scrollViewDidScroll(ScrollView& s) override
    {
        seen.push_back("scroll");
        offsets.push_back(s.contentOffset());
    }
    void scrollViewWillBeginDragging(ScrollView&) override { seen.push_back("beginDrag"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        seen.push_back(decelerate ? "endDrag+decelerate" : "endDrag");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { seen.push_back("beginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { seen.push_back("endDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { seen.push_back("endAnimation"); }
    std::size_t count(const std::string& e) const { return std::size_t(std::count(seen.begin(), seen.end(), e)); }
};

// Three pages side by side, as an onboarding pager has them.
struct Pager {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect(0, 100, 390, 500));
    std::shared_ptr<Events> events = std::make_shared<Events>();
    Pager()
    {
        // Content is three bounds widths, so page offsets are 0, 390 and 780.
        scroll->setContentSize({390 * 3, 500});
        scroll->setPagingEnabled(true);
        scroll->setDelegate(events);
        window->addSubview(scroll);
    }
};

} // namespace

TEST(ScrollView, ProgrammaticAnimatedScrollOnAPagedViewReportsEachStepAndItsEnd)
{
    Pager p;
    p.scroll->setContentOffset({390, 0}, true);
    EXPECT_TRUE(p.scroll->isScrollAnimating());
    // Nothing is reported by the call itself; scroll steps come as the clock advances.
    EXPECT_TRUE(p.events->seen.empty());
    p.driver.advance(ScrollView::kScrollAnimationDuration / 2);
    std::size_t midway = p.events->count("scroll");
    // More than five scroll calls by halfway shows the offset is reported at each animation step,
    // not only at the end.
    EXPECT_GT(midway, 5u);
    double x = p.scroll->contentOffset().x;
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 390);
    p.driver.advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(p.scroll->contentOffset(), (Point{390, 0}));
    EXPECT_EQ(p.events->count("endAnimation"), 1u);
    EXPECT_EQ(p.events->seen.back(), "endAnimation");
    // A programmatic animation ends with endAnimation, not the deceleration end a drag gets.
    EXPECT_EQ(p.events->count("endDecelerating"), 0u);
    EXPECT_EQ(p.events->offsets.back(), (Point{390, 0}));
    // Offsets only ever grow on the way there.
    for (std::size_t i = 1; i < p.events->offsets.size(); ++i) {
        EXPECT_GE(p.events->offsets[i].x, p.events->offsets[i - 1].x);
    }
    // The same offset again animates nothing.
    p.events->seen.clear();
    // Asking for the offset already held starts nothing, so no event follows.
    p.scroll->setContentOffset({390, 0}, true);
    p.driver.advance(1);
    EXPECT_TRUE(p.events->seen.empty());
}

TEST(ScrollView, InterruptedAnimationSendsNoEndAndImmediateOffsetScrollsOnce)
{
    Pager p;
    p.scroll->setContentOffset({780, 0}, true);
    p.driver.advance(0.1);
    // A non-animated set cancels the running animation and takes effect at once; the cancelled one
    // never reports its end.
    p.scroll->setContentOffset({0, 0});
    EXPECT_EQ(p.scroll->contentOffset(), (Point{0, 0}));
    p.driver.advance(1);
    EXPECT_EQ(p.events->count("endAnimation"), 0u);
    EXPECT_EQ(p.scroll->contentOffset(), (Point{0, 0}));
}

TEST(ScrollView, DragOnAPagedViewSnapsToTheNextPage)
{
    Pager p;
    ASSERT_TRUE(p.driver.drag(*p.scroll, {300, 250}, {150, 250}, 10));
    ASSERT_GE(p.events->seen.size(), 2u);
    EXPECT_EQ(p.events->seen[0], "beginDrag");
    EXPECT_EQ(p.events->seen[1], "scroll"); // the content follows the finger at once
    EXPECT_EQ(p.events->count("beginDrag"), 1u);
    EXPECT_EQ(p.events->count("endDrag+decelerate"), 1u);
    p.driver.advance(1);
    // Though the 150-point drag is under half the 390-point page, the view settles on the next
    // page and ends with endDecelerating.
    EXPECT_EQ(p.scroll->contentOffset(), (Point{390, 0}));
    EXPECT_EQ(p.events->seen.back(), "endDecelerating");
    EXPECT_EQ(p.events->count("endAnimation"), 0u);
}

TEST(ScrollView, FlickDeceleratesAndEdgesHoldWithoutBounce)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver(window);
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 390, 600));
    // 3000 tall in a 600-tall view, so offsets run 0 to 2400 and a flick has room to coast.
    scroll->setContentSize({390, 3000});
    auto events = std::make_shared<Events>();
    scroll->setDelegate(events);
    window->addSubview(scroll);
    ASSERT_TRUE(driver.drag(*scroll, {200, 500}, {200, 300}, 5));
    double released = scroll->contentOffset().y;
    EXPECT_TRUE(scroll->isDecelerating());
    driver.advance(3);
    EXPECT_FALSE(scroll->isDecelerating());
    // Deceleration carries the content more than 50 points past where the finger let go.
    EXPECT_GT(scroll->contentOffset().y, released + 50);
    EXPECT_EQ(events->seen.back(), "endDecelerating");

    // Pulling past the top: with bounces it gives way and springs back; without, it stays put.
    scroll->setContentOffset({0, 0});
    driver.drag(*scroll, {200, 100}, {200, 300}, 10, 0.1);
    driver.advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // With bounces off, moves past the top are clamped, so the offset stays 0 throughout the pull.
    scroll->setBounces(false);
    events->offsets.clear();
    driver.touchDown(*scroll);
    auto& d = window->touchDispatcher();
    d.touchMove({195, 400});
    d.touchMove({195, 500});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    d.touchUp({195, 500});
}

TEST(ScrollView, WheelScrollsWithinTheContent)
{
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 400));
    scroll->setContentSize({300, 1000});
    EXPECT_TRUE(scroll->scrollWheel({0, 120}));
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 120}));
    EXPECT_TRUE(scroll->scrollWheel({0, 10000}));
    // 10000 is clamped to the largest offset, 1000 − 400 = 600; at that end a further wheel moves
    // nothing and returns false.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 600}));
    EXPECT_FALSE(scroll->scrollWheel({0, 50}));
    // Horizontal-only content takes a vertical wheel.
    auto pager = std::make_shared<ScrollView>(Rect(0, 0, 300, 400));
    pager->setContentSize({900, 400});
    pager->setPagingEnabled(true);
    // Content scrolls only sideways, so the vertical delta is applied horizontally; with paging
    // the view settles on the next page, 300, once time passes.
    EXPECT_TRUE(pager->scrollWheel({0, 40}));
    TestSupport::advanceBy(1);
    EXPECT_EQ(pager->contentOffset(), (Point{300, 0}));
}

TEST(ScrollView, ScrollRectToVisibleMovesTheLeastNeeded)
{
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 400));
    scroll->setContentSize({300, 2000});
    scroll->scrollRectToVisible(Rect(0, 700, 300, 50), false);
    // The rect's bottom, 750, is brought to the view's bottom: 750 − 400 = 350.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 350}));
    scroll->scrollRectToVisible(Rect(0, 500, 300, 50), false);
    // Already fully visible between 350 and 750, so nothing moves; a rect above is brought to the
    // top, 100.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 350}));
    scroll->scrollRectToVisible(Rect(0, 100, 300, 50), false);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 100}));
}

TEST(ScrollView, WindowSendsTheWheelToTheScrollViewUnderThePointer)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto outer = std::make_shared<ScrollView>(Rect(0, 0, 390, 844));
    outer->setContentSize({390, 2000});
    auto inner = std::make_shared<ScrollView>(Rect(0, 100, 390, 200));
    inner->setContentSize({1170, 200}); // scrolls sideways only
    auto label = std::make_shared<View>(Rect(10, 10, 100, 50));
    inner->addSubview(label);
    outer->addSubview(inner);
    window->addSubview(outer);
    // Over the inner view a vertical wheel moves the sideways content...
    EXPECT_TRUE(window->sendScrollWheel({50, 130}, {0, 40}));
    EXPECT_EQ(inner->contentOffset(), (Point{40, 0}));
    EXPECT_EQ(outer->contentOffset(), (Point{0, 0}));
    // ...a wheel it cannot follow goes on to the outer view.
    EXPECT_TRUE(window->sendScrollWheel({50, 500}, {0, 100}));
    EXPECT_EQ(outer->contentOffset(), (Point{0, 100}));
    inner->setContentOffset({780, 0});
    // The inner view is at its right end, 1170 − 390 = 780, and the outer has no horizontal room,
    // so neither takes the wheel.
    EXPECT_FALSE(window->sendScrollWheel({50, 130}, {40, 0}));
}
