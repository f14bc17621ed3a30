/*
 * Exercises gesture recognisers on a fresh window per test. Touches arrive in one of two ways:
 * through TestDriver, which taps by point or by accessibility identifier and advances its clock,
 * or straight through the window's TouchDispatcher with touchDown, touchMove and touchUp. Each
 * recogniser target records the state, location or translation it sees. The assertions check when
 * recognisers fire and what they report in view and window coordinates. They also check how
 * recognisers interact with buttons and with a view's own touch handlers.
 */
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TouchDispatcher.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace UI;

namespace {

struct Fixture {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    std::shared_ptr<View> area = std::make_shared<View>(Rect(50, 100, 200, 300));
    // Members initialise in declaration order, so window exists before TestDriver is built from
    // it.
    TestDriver driver{window};
    Fixture()
    {
        // The identifier lets driver.tap("area") find this view.
        area->setAccessibilityIdentifier("area");
        window->addSubview(area);
    }
    TouchDispatcher& touches() { return window->touchDispatcher(); }
};

} // namespace

TEST(Gestures, TapReportsItsLocationInAnyView)
{
    Fixture f;
    auto tap = std::make_shared<TapGestureRecognizer>();
    std::vector<Point> inArea, inWindow;
    tap->addTarget([&](GestureRecognizer& g) {
        EXPECT_EQ(g.state(), GestureState::Ended);
        // Window point (80, 150) minus the area's origin (50, 100) gives (30, 50); passing nullptr
        // asks for window coordinates.
        inArea.push_back(g.locationIn(f.area.get()));
        inWindow.push_back(g.locationIn(nullptr));
    });
    f.area->addGestureRecognizer(tap);
    ASSERT_TRUE(f.driver.tapAt({80, 150}));
    ASSERT_EQ(inArea.size(), 1u);
    EXPECT_EQ(inArea[0], (Point{30, 50}));
    EXPECT_EQ(inWindow[0], (Point{80, 150}));
    // A touch that wanders off is no tap.
    f.touches().touchDown({80, 150});
    f.touches().touchMove({80, 190});
    f.touches().touchUp({80, 190});
    EXPECT_EQ(inArea.size(), 1u);
}

TEST(Gestures, PanMeasuresTranslationFromTheStartAfterItsMinimumDistance)
{
    // Translation is measured from touch-down at y 300. With no minimum, Began comes with 0 and
    // the first move gives Changed at -5. With a minimum of 10, the 5-point move does not start
    // the pan, so Began arrives at the second move with -50. Both runs end at -60, the lift point
    // 240.
    for (double minimum : {0.0, 10.0}) {
        Fixture f;
        auto pan = std::make_shared<PanGestureRecognizer>();
        pan->minimumDistance = minimum;
        std::vector<std::pair<GestureState, double>> seen;
        pan->addTarget([&](GestureRecognizer& g) {
            seen.emplace_back(g.state(), static_cast<PanGestureRecognizer&>(g).translationIn(f.area.get()).y);
        });
        f.area->addGestureRecognizer(pan);
        f.touches().touchDown({100, 300});
        f.touches().touchMove({100, 295});
        f.touches().touchMove({100, 250});
        f.touches().touchUp({100, 240});
        ASSERT_FALSE(seen.empty());
        if (minimum == 0) {
            EXPECT_EQ(seen.front(), (std::pair<GestureState, double>{GestureState::Began, 0}));
            EXPECT_EQ(seen[1], (std::pair<GestureState, double>{GestureState::Changed, -5}));
        } else {
            EXPECT_EQ(seen.front(), (std::pair<GestureState, double>{GestureState::Began, -50}));
        }
        EXPECT_EQ(seen.back(), (std::pair<GestureState, double>{GestureState::Ended, -60}));
    }
}

TEST(Gestures, SwipeRecognisesOnlyItsDirection)
{
    struct Case {
        unsigned direction;
        Point to;
        bool recognised;
    };
    // The mask Down | Left is recognised by a downward move, while Left alone does not match the
    // rightward one.
    for (const auto& c : std::vector<Case>{{SwipeGestureRecognizer::Right, {260, 200}, true},
                                           {SwipeGestureRecognizer::Left, {260, 200}, false},
                                           {SwipeGestureRecognizer::Up, {150, 120}, true},
                                           {SwipeGestureRecognizer::Down | SwipeGestureRecognizer::Left, {150, 300}, true}}) {
        Fixture f;
        auto swipe = std::make_shared<SwipeGestureRecognizer>();
        swipe->direction = c.direction;
        int count = 0;
        swipe->addTarget([&](GestureRecognizer&) { ++count; });
        f.area->addGestureRecognizer(swipe);
        Point from{150, 200};
        f.touches().touchDown(from);
        // Four moves 0.02 apart on the driver's clock spread the motion evenly; in the Right case
        // step 2 lands at x 205.
        for (int i = 1; i <= 4; ++i) {
            f.driver.advance(0.02);
            f.touches().touchMove({from.x + (c.to.x - from.x) * i / 4, from.y + (c.to.y - from.y) * i / 4});
        }
        f.touches().touchUp(c.to);
        EXPECT_EQ(count, c.recognised ? 1 : 0) << c.direction;
    }
}

TEST(Gestures, LongPressBeginsAfterItsDurationOnTheClock)
{
    Fixture f;
    auto press = std::make_shared<LongPressGestureRecognizer>();
    std::vector<GestureState> states;
    press->addTarget([&](GestureRecognizer& g) { states.push_back(g.state()); });
    f.area->addGestureRecognizer(press);
    f.touches().touchDown({100, 200});
    // The test expects the press to begin after more than 0.4 and at most 0.6 of clock time held
    // still, and to end when lifted.
    f.driver.advance(0.4);
    EXPECT_TRUE(states.empty());
    f.driver.advance(0.2);
    EXPECT_EQ(states, std::vector<GestureState>{GestureState::Began});
    f.touches().touchUp({100, 200});
    EXPECT_EQ(states.back(), GestureState::Ended);
    // Too short: nothing.
    states.clear();
    // driver.tap lifts too soon to begin a long press, and waiting afterwards does not start one.
    ASSERT_TRUE(f.driver.tap("area"));
    f.driver.advance(1);
    EXPECT_TRUE(states.empty());
}

TEST(Gestures, AButtonKeepsItsTapFromTheEnclosingViewsRecogniser)
{
    Fixture f;
    auto button = Button::make();
    // The button's frame is in area coordinates, covering window (60, 110) to (140, 150); (200,
    // 300) lies in the area but outside the button.
    button->setFrame({10, 10, 80, 40});
    button->setAccessibilityIdentifier("button");
    f.area->addSubview(button);
    int buttonTaps = 0, areaTaps = 0;
    button->addAction([&](Control&, const Event*) { ++buttonTaps; }, ControlEvent::TouchUpInside);
    f.area->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++areaTaps; }));
    ASSERT_TRUE(f.driver.tap("button"));
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(areaTaps, 0);
    ASSERT_TRUE(f.driver.tapAt({200, 300}));
    EXPECT_EQ(areaTaps, 1);
}

TEST(Gestures, RecognisedPanCancelsTheViewsTouches)
{
    struct Recorder : View {
        using View::View;
        std::vector<std::string> calls;
        void touchesBegan(const std::vector<std::shared_ptr<Touch>>&, const Event&) override { calls.push_back("began"); }
        void touchesMoved(const std::vector<std::shared_ptr<Touch>>&, const Event&) override { calls.push_back("moved"); }
        void touchesEnded(const std::vector<std::shared_ptr<Touch>>&, const Event&) override { calls.push_back("ended"); }
        void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& t, const Event&) override
        {
            EXPECT_EQ(t.front()->phase(), TouchPhase::Cancelled);
            calls.push_back("cancelled");
        }
    };
    Fixture f;
    // The recorder fills the area, so it receives the touches while the area's pan, with default
    // settings, watches them.
    auto rec = std::make_shared<Recorder>(Rect(0, 0, 200, 300));
    f.area->addSubview(rec);
    f.area->addGestureRecognizer(std::make_shared<PanGestureRecognizer>());
    f.touches().touchDown({100, 200});
    f.touches().touchMove({100, 203});
    f.touches().touchMove({100, 260});
    f.touches().touchMove({100, 280});
    f.touches().touchUp({100, 280});
    // The 3-point move reaches the view before the pan is recognised. Once the 60-point move
    // recognises it, the view gets a single cancellation and no further moves or end.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"began", "moved", "cancelled"}));
}
