// The sliding push and pop animators: start and end frames, order in the container, duration,
// missing controllers and cancelled transitions.
#include "Toolkit/ScreenTransitions.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Shorthand for the shared main loop, which the manual tests advance by hand to step animations
// and completion.
Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

// Returns whatever animator the test stored, for every operation and controller pair, so a push on
// the navigation controller runs that animator.
struct Delegate : UI::NavigationControllerDelegate {
    std::shared_ptr<UI::ViewControllerAnimatedTransitioning> animator;
    std::shared_ptr<UI::ViewControllerAnimatedTransitioning> animationControllerFor(UI::NavigationController&,
                                                                                    UI::NavigationOperation,
                                                                                    UI::ViewController&,
                                                                                    UI::ViewController&) override
    {
        return animator;
    }
};

// Returns the view's position among the container's subviews, where a lower index is further back;
// e.g. with subviews [a, b], b gives 1, and a view that is absent gives the size, 2.
std::size_t indexIn(const UI::View& container, const UI::View* view)
{
    const auto& subviews = container.subviews();
    auto it = std::find_if(subviews.begin(), subviews.end(), [&](const auto& v) { return v.get() == view; });
    return std::size_t(it - subviews.begin());
}

// A transition driven by hand: a container, two controllers and what the context reported.
struct Manual {
    std::shared_ptr<UI::View> container;
    std::shared_ptr<UI::ViewController> from = std::make_shared<UI::ViewController>();
    std::shared_ptr<UI::ViewController> to = std::make_shared<UI::ViewController>();
    std::shared_ptr<UI::TransitionContext> context;
    // Stays -1 until onComplete runs, then holds 1 for true or 0 for false, so a test can tell
    // "not yet" from "finished, not completed".
    int completed = -1;

    // Only the outgoing view is put in the container, at the container bounds, so the animator
    // must add the incoming view itself; withFrom or withTo false leaves that controller out of
    // the setup to test missing controllers.
    explicit Manual(const UI::Rect& containerFrame, bool withFrom = true, bool withTo = true)
    {
        container = std::make_shared<UI::View>(containerFrame);
        const UI::Rect bounds = container->bounds();
        from->view()->setFrame(bounds);
        container->addSubview(from->view());
        UI::TransitionContext::Setup setup;
        setup.containerView = container;
        if (withFrom) setup.from = from;
        if (withTo) setup.to = to;
        setup.fromInitialFrame = bounds;
        setup.toFinalFrame = bounds;
        // The lambda captures this, so the Manual must stay where it was built for as long as the
        // context can call back.
        setup.onComplete = [this](bool done) { completed = done ? 1 : 0; };
        context = std::make_shared<UI::TransitionContext>(setup);
    }
};

} // namespace

// Runs the animator through a real navigation push; the expected x values are hard-coded to 390,
// so the first assertion stops the test if the main screen has another width.
TEST(ScreenTransitions, RightToLeftPushOnA390PointScreen)
{
    ASSERT_EQ(UI::Screen::main().bounds().width(), 390);
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver(window);
    auto root = std::make_shared<UI::ViewController>();
    auto nav = UI::NavigationController::make(root);
    UI::setRootViewController(*window, nav);
    auto delegate = std::make_shared<Delegate>();
    delegate->animator = std::make_shared<RightToLeftTransition>();
    nav->setDelegate(delegate);
    driver.advance(0.1);

    auto next = std::make_shared<UI::ViewController>();
    nav->pushViewController(next, true);
    auto incoming = next->view();
    auto outgoing = root->view();
    // The container is whatever superview the navigation controller gave the incoming view during
    // the push.
    UI::View& container = *incoming->superview();
    // Right after the push, the incoming view is drawn one full screen width to the right and the
    // outgoing view is still at 0.
    EXPECT_DOUBLE_EQ(incoming->presentationFrame().x(), 390);
    EXPECT_DOUBLE_EQ(outgoing->presentationFrame().x(), 0);
    // Five 0.05 s steps cover 0.25 of the 0.3 s; at each step the incoming view stays behind the
    // outgoing one, and the outgoing view trails by exactly 390, e.g. incoming at 195 puts
    // outgoing at -195.
    for (int i = 0; i < 5; ++i) {
        EXPECT_LT(indexIn(container, incoming.get()), indexIn(container, outgoing.get())) << "behind, step " << i;
        driver.advance(0.05, 0.05);
        const double x = incoming->presentationFrame().x();
        EXPECT_GT(x, 0) << "step " << i;
        EXPECT_LT(x, 390) << "step " << i;
        EXPECT_NEAR(outgoing->presentationFrame().x(), x - 390, 1e-6) << "moving together";
    }
    // 0.06 more brings the total to 0.31 s, past the 0.3 s duration, so the incoming view has
    // landed at 0.
    driver.advance(0.06, 0.06);
    EXPECT_DOUBLE_EQ(incoming->presentationFrame().x(), 0) << "done after 0.3 s";
    // A further 0.1 s gives the navigation controller time to finish the transition before its
    // state is checked.
    driver.advance(0.1);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(nav->topViewController(), next);
    EXPECT_EQ(outgoing->superview(), nullptr) << "the platform took the outgoing view away";
}

// The container is only 200 by 300, yet each start and end offset is the full main-screen width or
// height; inStart is where the incoming view is drawn first, and outEnd is where the outgoing view
// ends.
TEST(ScreenTransitions, OffsetsAreTheDeviceScreensWhateverTheContainer)
{
    const UI::Rect screen = UI::Screen::main().bounds();
    const double w = screen.width(), h = screen.height();
    struct Case {
        const char* name;
        std::shared_ptr<UI::ViewControllerAnimatedTransitioning> animator;
        UI::Point inStart, outEnd;
    };
    const Case cases[] = {
        {"LeftToRight", std::make_shared<LeftToRightTransition>(), {-w, 0}, {w, 0}},
        {"RightToLeft", std::make_shared<RightToLeftTransition>(), {w, 0}, {-w, 0}},
        {"TopToBottom", std::make_shared<TopToBottomTransition>(), {0, -h}, {0, h}},
    };
    for (const auto& c : cases) {
        // A container smaller than the screen.
        Manual m(UI::Rect(0, 0, 200, 300));
        // The duration is 0.3 s whatever the context, even with none.
        EXPECT_EQ(c.animator->transitionDuration(m.context.get()), 0.3) << c.name;
        EXPECT_EQ(c.animator->transitionDuration(nullptr), 0.3) << c.name;
        c.animator->animateTransition(m.context);
        auto incoming = m.to->view();
        auto outgoing = m.from->view();
        EXPECT_EQ(incoming->superview(), m.container.get()) << c.name;
        // front() of subviews is the back-most view.
        EXPECT_EQ(m.container->subviews().front(), incoming) << c.name << ": at the back";
        EXPECT_EQ(incoming->presentationFrame().origin, c.inStart) << c.name;
        EXPECT_EQ(outgoing->presentationFrame().origin, (UI::Point{0, 0})) << c.name;
        // The model frame is already the final frame, while the presentation frame starts
        // off-screen.
        EXPECT_EQ(incoming->frame(), UI::Rect(0, 0, 200, 300)) << c.name << ": model at the final frame";
        // At 0.29 s, just short of 0.3, completion has not been reported; 0.02 s more passes the
        // end.
        loop().advance(0.29);
        EXPECT_EQ(m.completed, -1) << c.name;
        loop().advance(0.02);
        EXPECT_EQ(m.completed, 1) << c.name;
        EXPECT_EQ(incoming->presentationFrame(), UI::Rect(0, 0, 200, 300)) << c.name;
        EXPECT_EQ(outgoing->presentationFrame().origin, c.outEnd) << c.name;
    }
}

TEST(ScreenTransitions, MissingControllersEndAtOnceAsNotCompleted)
{
    // withFrom false gives only a to controller, and true gives only a from controller, so each
    // pass lacks exactly one.
    for (bool withFrom : {false, true}) {
        Manual m(UI::Rect(0, 0, 390, 844), withFrom, !withFrom);
        // Completion is expected at once, with no loop advance in between.
        RightToLeftTransition().animateTransition(m.context);
        EXPECT_EQ(m.completed, 0);
        EXPECT_EQ(m.container->subviews().size(), 1u) << "nothing added";
        EXPECT_EQ(m.from->view()->frame(), UI::Rect(0, 0, 390, 844)) << "nothing moved";
        EXPECT_FALSE(m.from->view()->isAnimating());
    }
}

TEST(ScreenTransitions, ACancelledTransitionRunsToItsEndAndCompletesWithFalse)
{
    Manual m(UI::Rect(0, 0, 390, 844));
    TopToBottomTransition().animateTransition(m.context);
    // The transition is cancelled at 0.1 s, yet it plays its full 0.3 s: nothing is reported at
    // 0.25 s, and false is reported by 0.35 s.
    loop().advance(0.1);
    m.context->cancelInteractiveTransition();
    loop().advance(0.15);
    EXPECT_EQ(m.completed, -1) << "the animation still runs";
    loop().advance(0.1);
    EXPECT_EQ(m.completed, 0);
    // The model frames stay at their end positions after a cancel, with the outgoing view one
    // container height (844) down.
    EXPECT_EQ(m.to->view()->frame(), UI::Rect(0, 0, 390, 844));
    EXPECT_EQ(m.from->view()->frame(), UI::Rect(0, 844, 390, 844));
}
