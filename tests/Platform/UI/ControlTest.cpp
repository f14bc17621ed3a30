/*
 * Exercises controls through a TestDriver on a phone-sized window. It covers event delivery and
 * highlight state on Button, per-state button values and layout, slider dragging, clamping and a
 * thumbRect override, and state changes on Switch, ProgressView and ActivityIndicatorView. Screen
 * owns the window and driver; its add sets a view's frame, gives it an accessibility identifier
 * and attaches it, so driver.tap can find it by that name. Handler records what a target sees when
 * its action runs.
 */
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace UI;

namespace {

// window is declared before driver, and members are initialised in declaration order, so the
// driver is built from a window that already exists.
struct Screen {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};

    template <class T> std::shared_ptr<T> add(std::shared_ptr<T> view, Rect frame, std::string id)
    {
        view->setFrame(frame);
        view->setAccessibilityIdentifier(std::move(id));
        window->addSubview(view);
        return view;
    }
};

// A screen object with an action, to check that targets are held weakly.
struct Handler {
    std::vector<std::pair<unsigned, bool>> seen; // state at the action, tracking flag
    // Records the sender's state and tracking flag at the moment the action fires.
    void pressed(Control& sender) { seen.emplace_back(sender.state(), sender.isTracking()); }
};

} // namespace

TEST(Control, TouchUpInsideArrivesWhileHighlightedAndTheHighlightClearsAfterwards)
{
    Screen s;
    auto button = s.add(Button::make(), {20, 20, 120, 44}, "go");
    auto handler = std::make_shared<Handler>();
    button->addTarget(handler, &Handler::pressed, ControlEvent::TouchUpInside);
    std::vector<unsigned> downStates;
    button->addAction([&](Control& c, const Event* e) {
        downStates.push_back(c.state());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->allTouches().front()->phase(), TouchPhase::Began);
    }, ControlEvent::TouchDown);

    ASSERT_TRUE(s.driver.tap("go"));
    // At touch down the button is already highlighted, and the event carries the touch in its
    // Began phase.
    EXPECT_EQ(downStates, std::vector<unsigned>{ControlState::Highlighted});
    ASSERT_EQ(handler->seen.size(), 1u);
    // TouchUpInside is delivered before the highlight clears, so the target still sees
    // Highlighted; the state returns to Normal only after the tap.
    EXPECT_EQ(handler->seen[0].first, unsigned(ControlState::Highlighted));
    EXPECT_EQ(button->state(), unsigned(ControlState::Normal));
    EXPECT_FALSE(button->isHighlighted());
}

TEST(Control, ExactStateTellsAHighlightedSelectedButtonFromAHighlightedOne)
{
    // A press handler that acts only on the exactly highlighted state.
    Screen s;
    auto button = s.add(Button::make(), {20, 20, 120, 44}, "toggle");
    int acted = 0;
    button->addAction([&](Control& c, const Event*) {
        // The equality requires Highlighted and nothing else, so pressing a selected button, which
        // is Selected as well as Highlighted, does not count.
        if (c.state() == ControlState::Highlighted) ++acted;
    }, ControlEvent::TouchUpInside);
    ASSERT_TRUE(s.driver.tap("toggle"));
    EXPECT_EQ(acted, 1);
    button->setSelected(true);
    ASSERT_TRUE(s.driver.tap("toggle"));
    EXPECT_EQ(acted, 1);
    EXPECT_TRUE(button->isSelected());
    button->setSelected(false);
    button->setEnabled(false);
    // A disabled button may refuse the tap or ignore it; the check accepts either as long as the
    // handler does not run, and the state is then exactly Disabled.
    EXPECT_FALSE(s.driver.tap("toggle") && acted == 2);
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(button->state(), unsigned(ControlState::Disabled));
}

TEST(Control, TargetsAreHeldWeakly)
{
    Screen s;
    auto button = s.add(Button::make(), {20, 20, 120, 44}, "b");
    auto handler = std::make_shared<Handler>();
    std::weak_ptr<Handler> weak = handler;
    button->addTarget(handler, &Handler::pressed, ControlEvent::TouchUpInside);
    // Dropping the only outside reference must destroy the handler, which shows the button kept no
    // strong reference. After the tap finds the target gone, no TouchUpInside action remains.
    handler.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(s.driver.tap("b"));
    EXPECT_FALSE(button->hasActions(ControlEvent::TouchUpInside));
}

TEST(Control, DraggingOutBeforeTheLiftSendsTouchUpOutside)
{
    Screen s;
    auto button = s.add(Button::make(), {20, 20, 100, 40}, "b");
    std::vector<unsigned> events;
    button->addAction([&](Control&, const Event*) { events.push_back(ControlEvent::TouchUpInside); }, ControlEvent::TouchUpInside);
    button->addAction([&](Control&, const Event*) { events.push_back(ControlEvent::TouchUpOutside); }, ControlEvent::TouchUpOutside);
    button->addAction([&](Control&, const Event*) { events.push_back(ControlEvent::TouchDragExit); }, ControlEvent::TouchDragExit);
    // The drag ends 300 points down, far outside the 40-point-tall button. Leaving sends
    // TouchDragExit, and the lift outside sends TouchUpOutside instead of TouchUpInside.
    ASSERT_TRUE(s.driver.drag(*button, {50, 20}, {50, 300}, 5));
    EXPECT_EQ(events, (std::vector<unsigned>{ControlEvent::TouchDragExit, ControlEvent::TouchUpOutside}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST(Button, ValuesPerStateFallBackToNormal)
{
    auto b = Button::make();
    b->setTitle("Play");
    // Only the title has a Selected value; the colour and image are set for Normal only and serve
    // every state.
    b->setTitle("Pause", ControlState::Selected);
    b->setTitleColor(Color::redColor());
    auto normal = Image::filled({10, 10}, Color::blueColor());
    b->setImage(normal);
    EXPECT_EQ(b->currentTitle(), "Play");
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "Pause");
    EXPECT_EQ(b->titleLabel()->text(), "Pause");
    b->setHighlighted(true);
    // Selected plus Highlighted has no value of its own, so the Selected title is used before
    // Normal.
    EXPECT_EQ(b->currentTitle(), "Pause"); // selected+highlighted falls back to selected
    EXPECT_EQ(b->currentTitleColor(), Color::redColor());
    EXPECT_EQ(b->currentImage(), normal);
    // Disabled has no title of its own, so Normal's "Play" is returned.
    EXPECT_EQ(b->title(ControlState::Disabled), "Play");
}

TEST(Button, LaysOutImageThenTitleCentredAndSizesItself)
{
    auto b = Button::make();
    b->setImage(Image::filled({20, 20}, Color::blueColor()));
    b->setTitle("Go");
    Size s = b->intrinsicContentSize();
    EXPECT_GT(s.width, 20 + 10);
    b->setFrame({0, 0, 200, 50});
    b->layoutIfNeeded();
    Rect img = b->imageView()->frame(), title = b->titleLabel()->frame();
    // Image and title meet with no gap, and the pair's midpoint is the button's centre at 100; the
    // image is centred vertically at 25 in the 50-tall frame.
    EXPECT_NEAR(img.maxX(), title.minX(), 1e-9);
    EXPECT_NEAR((img.minX() + title.maxX()) / 2, 100, 1e-6);
    EXPECT_NEAR(img.midY(), 25, 1e-9);
}

namespace {
// A slider whose thumb travels a quarter of its width further at each end.
struct WideThumbSlider : Slider {
    // The offset runs from -width/4 at f 0 to +width/4 at f 1, so a 28-wide thumb starts 7 further
    // left and ends 7 further right. f is the value over the range width, which is the fraction
    // along the range when the minimum is 0, as it is in these tests.
    Rect thumbRect(const Rect& bounds, const Rect& track, double value) const override
    {
        Rect t = Slider::thumbRect(bounds, track, value);
        double f = value / (maximumValue() - minimumValue());
        return t.offsetBy(-t.width() / 4 + t.width() / 2 * f, 0);
    }
};
} // namespace

TEST(Slider, DragSetsTheValueTracksAndReportsAgainAtTheLift)
{
    Screen s;
    auto slider = s.add(std::make_shared<Slider>(), {20, 100, 304, 31}, "seek");
    slider->setMaximumValue(180);
    s.window->layoutIfNeeded();
    std::vector<std::pair<double, bool>> changes;
    slider->addAction([&](Control& c, const Event* e) {
        changes.emplace_back(static_cast<Slider&>(c).value(), c.isTracking());
        ASSERT_NE(e, nullptr);
    }, ControlEvent::ValueChanged);
    // The thumb (28 wide) travels 276 points for 180 seconds: half way is 138 points along.
    Point thumb = slider->thumbView()->center();
    // 138 of the 276 points of travel is half the range, which is 90 of 180.
    ASSERT_TRUE(s.driver.drag(*slider, thumb, {thumb.x + 138, thumb.y}, 6));
    EXPECT_NEAR(slider->value(), 90, 1e-9);
    ASSERT_GE(changes.size(), 2u);
    // Reports during the drag arrive with tracking on; the last one, at the lift, comes after
    // tracking has ended and carries the final 90.
    EXPECT_TRUE(changes.front().second);
    EXPECT_EQ(changes.back(), (std::pair<double, bool>{90, false}));
    EXPECT_FALSE(slider->isTracking());
    // Dragging past the end clamps.
    thumb = slider->thumbView()->center();
    // A drag 1000 points to the right is clamped to the maximum, 180.
    ASSERT_TRUE(s.driver.drag(*slider, thumb, {thumb.x + 1000, thumb.y}, 3));
    EXPECT_EQ(slider->value(), 180);
}

TEST(Slider, ATouchOffTheThumbDoesNotMoveIt)
{
    Screen s;
    auto slider = s.add(std::make_shared<Slider>(), {20, 100, 300, 31}, "s");
    int changes = 0;
    slider->addAction([&](Control&, const Event*) { ++changes; }, ControlEvent::ValueChanged);
    // At value 0 the thumb is at the left end, so a drag from x 250 starts off it, and neither the
    // value nor the report count changes.
    ASSERT_TRUE(s.driver.drag(*slider, {250, 15}, {280, 15}, 3));
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(changes, 0);
}

TEST(Slider, OverriddenThumbRectPlacesAndDragsTheThumb)
{
    Screen s;
    auto slider = s.add(std::make_shared<WideThumbSlider>(), {0, 100, 304, 31}, "s");
    slider->setMaximumValue(100);
    s.window->layoutIfNeeded();
    // The override moves the thumb at value 0 from x 0 to -7, and at 100 from 276 to 283.
    EXPECT_NEAR(slider->thumbView()->frame().x(), -7, 1e-9); // 28 / 4 further left
    slider->setValue(100);
    EXPECT_NEAR(slider->thumbView()->frame().x(), 276 + 7, 1e-9);
    slider->setValue(0);
    Point thumb = slider->thumbView()->center();
    // The thumb now travels 276 + 14 points over the range.
    ASSERT_TRUE(s.driver.drag(*slider, thumb, {thumb.x + 145, thumb.y}, 4));
    // 145 is half of the 290-point travel, so the drag through the overridden rect lands on 50 of
    // 100.
    EXPECT_NEAR(slider->value(), 50, 1e-9);
}

TEST(Slider, AnimatedSetValueMovesTheThumbOverTime)
{
    Screen s;
    auto slider = s.add(std::make_shared<Slider>(), {0, 100, 304, 31}, "s");
    s.window->layoutIfNeeded();
    // With animation, the model value and frame jump to the end at once (276 = 304 - 28). The
    // presentation frame starts near 0 and reaches 276 after 0.3 seconds of driver time.
    slider->setValue(1, true);
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(slider->thumbView()->frame().x(), 276);
    EXPECT_LT(slider->thumbView()->presentationFrame().x(), 1);
    s.driver.advance(0.3);
    EXPECT_EQ(slider->thumbView()->presentationFrame().x(), 276);
}

TEST(Switch, TapTogglesAndReportsAValueChange)
{
    Screen s;
    auto sw = s.add(std::make_shared<Switch>(), {20, 20, 51, 31}, "sw");
    int changes = 0;
    sw->addAction([&](Control& c, const Event*) {
        ++changes;
        EXPECT_TRUE(static_cast<Switch&>(c).isOn());
    }, ControlEvent::ValueChanged);
    ASSERT_TRUE(s.driver.tap("sw"));
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(changes, 1);
    // Setting the value in code sends no ValueChanged, so the count stays at 1.
    sw->setOn(false);
    EXPECT_EQ(changes, 1);
}

TEST(ProgressView, ProgressIsClampedAndFillsItsShare)
{
    auto p = std::make_shared<ProgressView>(Rect(0, 0, 200, 4));
    // Input is clamped to 0 through 1 and NaN becomes 0; the fill takes that share of the
    // 200-point width.
    for (auto [in, out] : std::vector<std::pair<double, double>>{{0.25, 0.25}, {-1, 0}, {2, 1}, {NAN, 0}}) {
        p->setProgress(in);
        EXPECT_EQ(p->progress(), out);
        EXPECT_EQ(p->fillView()->frame().width(), 200 * out);
    }
}

TEST(ActivityIndicator, SpinsOnTheClockAndHidesWhenStopped)
{
    auto a = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Large);
    // The indicator is hidden before it starts, because hiding when stopped is already in effect.
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(a->intrinsicContentSize(), (Size{37, 37}));
    a->startAnimating();
    EXPECT_FALSE(a->isHidden());
    EXPECT_TRUE(a->isAnimating());
    int before = a->step();
    TestDriver(a).advance(0.25);
    // A quarter second advances 3 of the 12 steps, wrapping past the last one.
    EXPECT_EQ(a->step(), (before + 3) % 12);
    a->stopAnimating();
    EXPECT_TRUE(a->isHidden());
    // With hiding turned off, a stopped indicator shows again at once.
    a->setHidesWhenStopped(false);
    EXPECT_FALSE(a->isHidden());
}
