/*
 * Tests view block animations and layer animations against a simulated clock. Block tests check
 * that a setter changes the model value at once, while the drawn (presentation) value moves along
 * a curve, delay, spring or interruption, and that animating views block touches. Layer tests
 * cover groups, repeats, autoreverse, fill modes, replacing animations under a key, timing curves
 * and window repaint. The advance helper moves time in 0.01 s ticks, and presented reads a drawn
 * value by key. Some tests reset the main loop before each case.
 */
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace UI;

namespace {

// The shared main loop, used to reset it between cases and to drain queued work such as
// completions.
Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

// Builds a throwaway TestDriver on an unattached View only to move time in 0.01 s ticks, so
// advance(0.1) is ten ticks. Animations on other views and layers move too, so the clock it drives
// is shared.
void advance(double seconds) { TestDriver(std::make_shared<View>()).advance(seconds, 0.01); }

// EXPECT_TRUE records a missing key without stopping the test. std::get throws if the stored value
// is not of type T.
template <class T> T presented(const Layer& layer, const std::string& key)
{
    auto v = layer.presentationValue(key);
    EXPECT_TRUE(v.has_value());
    return std::get<T>(*v);
}

} // namespace

TEST(BlockAnimation, AlphaFadeChangesTheModelAtOnceAndInterpolatesWhatIsDrawn)
{
    struct Case {
        AnimationOptions curve;
        std::vector<double> expected; // drawn alpha at 0.0, 0.1, ... 0.5 s
    };
    const std::vector<Case> cases = {
        {AnimationOption::CurveLinear, {1.0, 0.8, 0.6, 0.4, 0.2, 0.0}},
        // Ease-in starts slowly and ends fast.
        {AnimationOption::CurveEaseIn, {1.0, 0.9377, 0.7851, 0.5709, 0.3084, 0.0}},
    };
    for (const auto& c : cases) {
        loop().resetForTesting();
        auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
        std::optional<bool> finished;
        // The model alpha reads 0 at once; only the drawn opacity moves. For the linear case at
        // 0.1 s of 0.5 s: 1 - 0.1 / 0.5 = 0.8.
        View::animate(0.5, 0, c.curve, [&] { v->setAlpha(0); }, [&](bool f) { finished = f; });
        EXPECT_EQ(v->alpha(), 0.0);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(v->layer().presentationOpacity(), c.expected[i], 2e-3) << "at " << i * 0.1 << " s";
            // No advance follows the last sample, so the final check falls exactly at 0.5 s, the
            // end of the fade.
            if (i + 1 < c.expected.size()) advance(0.1);
        }
        // Draining the loop lets the completion run before finished is checked. Afterwards the
        // drawn value matches the model.
        loop().runUntilIdle();
        ASSERT_TRUE(finished.has_value());
        EXPECT_TRUE(*finished);
        EXPECT_FALSE(v->isAnimating());
        EXPECT_EQ(v->layer().presentationOpacity(), 0.0);
    }
}

TEST(BlockAnimation, InterruptedAnimationCompletesUnfinishedAndTheNewOneStartsFromTheDrawnValue)
{
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<bool> results;
    View::animate(1.0, 0, AnimationOption::CurveLinear, [&] { v->setAlpha(0); }, [&](bool f) { results.push_back(f); });
    advance(0.5);
    EXPECT_NEAR(v->layer().presentationOpacity(), 0.5, 1e-6);
    // The new animation reports false to the first completion and starts from the drawn 0.5, not
    // the model 0. After 0.5 s of its 1 s it reads 0.5 + (1 - 0.5) * 0.5 = 0.75.
    View::animate(1.0, 0, AnimationOption::CurveLinear, [&] { v->setAlpha(1); }, [&](bool f) { results.push_back(f); });
    loop().runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    advance(0.5);
    EXPECT_NEAR(v->layer().presentationOpacity(), 0.75, 1e-6);
    advance(0.6);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1]);
}

TEST(BlockAnimation, DelayHoldsTheStartValueAndCompletionWaits)
{
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    bool done = false;
    // There is a 0.3 s delay, then a 0.2 s fade. At 0.25 s the delay holds 1. At 0.40 s the fade
    // is 0.1 / 0.2 done, so 0.5. At 0.51 s it has ended.
    View::animate(0.2, 0.3, AnimationOption::CurveLinear, [&] { v->setAlpha(0); }, [&](bool) { done = true; });
    advance(0.25);
    EXPECT_NEAR(v->layer().presentationOpacity(), 1.0, 1e-9);
    advance(0.15);
    EXPECT_NEAR(v->layer().presentationOpacity(), 0.5, 1e-6);
    EXPECT_FALSE(done);
    advance(0.11);
    EXPECT_TRUE(done);
}

TEST(BlockAnimation, TransformScaleAnimatesWithoutChangingFrameOrLayout)
{
    auto parent = std::make_shared<View>(Rect(0, 0, 300, 300));
    auto button = std::make_shared<View>(Rect(50, 60, 100, 40));
    parent->addSubview(button);
    parent->layoutIfNeeded();
    // Only the transform changes. Bounds and center (100, 80 for frame 50, 60, 100, 40) stay as
    // they are and no layout is requested. Half-way, a = 1 + (0.95 - 1) * 0.5 = 0.975.
    View::animate(0.1, 0, AnimationOption::CurveLinear, [&] { button->setTransform(AffineTransform::scale(0.95, 0.95)); });
    EXPECT_EQ(button->bounds(), Rect(0, 0, 100, 40));
    EXPECT_EQ(button->center(), Point(100, 80));
    EXPECT_FALSE(button->needsLayout());
    EXPECT_FALSE(parent->needsLayout());
    advance(0.05);
    EXPECT_NEAR(button->layer().presentationTransform().a, 0.975, 1e-6);
    advance(0.06);
    EXPECT_NEAR(button->layer().presentationTransform().a, 0.95, 1e-9);
    EXPECT_EQ(button->bounds(), Rect(0, 0, 100, 40));
}

TEST(BlockAnimation, FrameCentreColourAndLayoutPassFramesAnimate)
{
    struct MovingView : View {
        using View::View;
        std::shared_ptr<View> child = std::make_shared<View>();
        double x = 0;
        // The child is placed by x, so a layout pass run inside the block turns the move into an
        // animated frame change.
        void layoutSubviews() override { child->setFrame({x, 0, 10, 10}); }
    };
    auto v = std::make_shared<MovingView>(Rect(0, 0, 200, 200));
    v->addSubview(v->child);
    v->setBackgroundColor(Color::blackColor());
    v->layoutIfNeeded();
    View::animate(1.0, 0, AnimationOption::CurveLinear, [&] {
        v->x = 100;
        v->setNeedsLayout();
        v->layoutIfNeeded();
        v->setBackgroundColor(Color::whiteColor());
    });
    // The model frame jumps to x 100. At 0.5 s of 1 s linear, the drawn x is 50 and the red
    // channel is half-way from black to white.
    EXPECT_EQ(v->child->frame(), Rect(100, 0, 10, 10));
    advance(0.5);
    EXPECT_NEAR(v->child->presentationFrame().x(), 50, 1e-6);
    auto bg = presented<Color>(v->layer(), "backgroundColor");
    EXPECT_NEAR(bg.red(), 0.5, 1e-6);
    advance(0.6);
    EXPECT_EQ(v->child->presentationFrame(), Rect(100, 0, 10, 10));
}

TEST(BlockAnimation, AnimatedViewsIgnoreTouchesUnlessAllowed)
{
    for (bool allow : {false, true}) {
        loop().resetForTesting();
        auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
        auto v = std::make_shared<View>(Rect(0, 0, 50, 50));
        root->addSubview(v);
        View::animate(0.3, 0, allow ? AnimationOption::AllowUserInteraction : AnimationOption::None,
                      [&] { v->setAlpha(0.5); });
        // During the 0.3 s animation, hit testing passes over the animating view unless
        // AllowUserInteraction is set. After 0.31 s it reaches the view either way.
        EXPECT_EQ(root->hitTest({10, 10}, nullptr), allow ? v.get() : root.get()) << allow;
        advance(0.31);
        EXPECT_EQ(root->hitTest({10, 10}, nullptr), v.get());
    }
}

TEST(BlockAnimation, SpringSettlesOnTheTargetAndOvershootsWhenUnderdamped)
{
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    View::animateWithSpring(0.5, 0, 0.3, 0, AnimationOption::None, [&] { v->setCenter({100, 5}); });
    double maxX = 0;
    // Fifty steps span the 0.5 s spring. The peak must pass 100.5 to show overshoot, and 0.02 s
    // later the view rests exactly on 100.
    for (int i = 0; i < 50; ++i) {
        advance(0.01);
        maxX = std::max(maxX, v->layer().presentationPosition().x);
    }
    EXPECT_GT(maxX, 100.5);
    advance(0.02);
    EXPECT_EQ(v->layer().presentationPosition().x, 100);
}

TEST(BlockAnimation, ChangesOutsideABlockOrWithoutAnimationDoNotAnimate)
{
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    v->setAlpha(0.5);
    EXPECT_FALSE(v->isAnimating());
    bool done = false;
    // The inner change goes straight to what is drawn. The outer block's completion still runs
    // with true.
    View::animate(0.3, [&] { View::performWithoutAnimation([&] { v->setAlpha(0.2); }); }, [&](bool f) { done = f; });
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(v->layer().presentationOpacity(), 0.2);
    loop().runUntilIdle();
    EXPECT_TRUE(done);
}

TEST(LayerAnimation, GroupChildrenSpanTheGroupRepeatingForEver)
{
    auto layer = GradientLayer::make();
    auto start = BasicAnimation::make("startPoint");
    start->fromValue = Point{-1, 0.5};
    start->toValue = Point{1, 0.5};
    auto end = BasicAnimation::make("endPoint");
    end->fromValue = Point{0, 0.5};
    end->toValue = Point{2, 0.5};
    auto group = AnimationGroup::make();
    group->animations = {start, end};
    group->duration = 1.5;
    group->timingFunction = TimingFunction::linear();
    // At 0.75 s of the 1.5 s linear group, start x goes from -1 to 1, giving 0, and end x goes
    // from 0 to 2, giving 1. Fifteen seconds is ten whole cycles, so the phase is unchanged.
    group->repeatCount = Animation::kForever;
    group->removedOnCompletion = false;
    layer->addAnimation(group, "shimming");
    EXPECT_EQ(presented<Point>(*layer, "startPoint"), (Point{-1, 0.5}));
    advance(0.75);
    EXPECT_NEAR(presented<Point>(*layer, "startPoint").x, 0, 1e-6);
    EXPECT_NEAR(presented<Point>(*layer, "endPoint").x, 1, 1e-6);
    advance(1.5 * 10); // many cycles later, same phase
    EXPECT_NEAR(presented<Point>(*layer, "startPoint").x, 0, 1e-6);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"shimming"});
    // The model keeps its resting values.
    EXPECT_EQ(layer->startPoint(), (Point{0.5, 0}));
}

TEST(LayerAnimation, AutoreverseRemovalAndFillForwards)
{
    auto layer = Layer::make();
    auto a = BasicAnimation::make("opacity");
    a->fromValue = 1.0;
    a->toValue = 0.0;
    a->duration = 1;
    // Forward and back take 2 s in all, so at 1.5 s the value is half-way back, at 0.5. By 2.1 s
    // onStop has reported true and the animation is removed.
    a->autoreverses = true;
    a->timingFunction = TimingFunction::linear();
    std::optional<bool> stopped;
    a->onStop = [&](bool f) { stopped = f; };
    layer->addAnimation(a, "fade");
    advance(1.5);
    EXPECT_NEAR(layer->presentationOpacity(), 0.5, 1e-6); // on the way back
    advance(0.6);
    EXPECT_EQ(stopped, std::optional<bool>(true));
    EXPECT_FALSE(layer->hasAnimations());

    auto hold = BasicAnimation::make("opacity");
    hold->fromValue = 1.0;
    hold->toValue = 0.25;
    hold->duration = 0.5;
    hold->removedOnCompletion = false;
    // The animation is kept after it ends and fills forwards, so 0.25 stays drawn after 0.5 s
    // while the model stays at 1.
    hold->fillMode = Animation::Fill::Forwards;
    layer->addAnimation(hold, "hold");
    advance(1);
    EXPECT_TRUE(layer->hasAnimations());
    EXPECT_NEAR(layer->presentationOpacity(), 0.25, 1e-9);
    EXPECT_EQ(layer->opacity(), 1.0);
}

TEST(LayerAnimation, RemovingOrReplacingUnderAKeyStopsUnfinished)
{
    auto layer = Layer::make();
    std::vector<bool> stops;
    auto make = [&] {
        auto a = BasicAnimation::make("opacity");
        a->fromValue = 0.0;
        a->duration = 1;
        a->onStop = [&](bool f) { stops.push_back(f); };
        return a;
    };
    layer->addAnimation(make(), "k");
    // Reusing a key stops the old animation with false. Removing the key stops the new one with
    // false too, and no later stop arrives.
    layer->addAnimation(make(), "k");
    EXPECT_EQ(stops, std::vector<bool>{false});
    EXPECT_EQ(layer->animationKeys().size(), 1u);
    layer->removeAnimation("k");
    EXPECT_EQ(stops, (std::vector<bool>{false, false}));
    EXPECT_FALSE(layer->hasAnimations());
    advance(2);
    EXPECT_EQ(stops.size(), 2u);
}

TEST(LayerAnimation, TimingFunctionsHitTheirEndsAndBend)
{
    EXPECT_EQ(TimingFunction::easeIn().evaluate(0), 0);
    EXPECT_EQ(TimingFunction::easeIn().evaluate(1), 1);
    EXPECT_LT(TimingFunction::easeIn().evaluate(0.5), 0.5);
    EXPECT_GT(TimingFunction::easeOut().evaluate(0.5), 0.5);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().evaluate(0.5), 0.5, 1e-6);
    EXPECT_NEAR(TimingFunction::linear().evaluate(0.3), 0.3, 1e-12);
}

TEST(LayerAnimation, WindowRepaintsAnimatedAreaEachFrameUntilDone)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto v = std::make_shared<View>(Rect(10, 10, 50, 50));
    window->addSubview(v);
    window->makeKeyAndVisible();
    advance(0.05);
    View::animate(0.2, [&] { v->setAlpha(0.3); });
    advance(0.05);
    // The dirty area must touch the 50-wide view yet stay under 100 wide, so only part of the
    // 390-wide window is redrawn.
    Rect dirty = window->lastRepaintedRect().united(window->pendingDirtyRect());
    EXPECT_TRUE(dirty.intersects(v->frame()));
    EXPECT_LT(dirty.width(), 100);
    advance(0.5);
    window->displayIfNeeded();
    EXPECT_FALSE(v->isAnimating());
}
