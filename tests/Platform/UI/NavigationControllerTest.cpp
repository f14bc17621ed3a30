/*
 * Drives NavigationController inside a Window, advancing time through TestDriver and sending
 * touches through the window's touch dispatcher. Stack builds a 390-wide window whose root is a
 * navigation controller holding a root Page. Delegate hands the navigation controller a custom
 * animator: SlideByScreenWidth animates and completes by itself, while Manual leaves the
 * completion to the test. The tests check the stack contents, where views sit in the hierarchy,
 * the appearance states, delegate callbacks, swipe-back behaviour and that delegates are held
 * weakly.
 */
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TouchDispatcher.h"
#include "Platform/UI/TransitionContext.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace UI;

namespace {

// name only tells instances apart; Home and Boost add nothing but a distinct type for the
// class-based pops.
class Page : public ViewController {
public:
    explicit Page(std::string name = {}) : name(std::move(name)) {}
    std::string name;
};
class Home : public Page {
public:
    using Page::Page;
};
class Boost : public Page {
public:
    using Page::Page;
};

// Slides the incoming view in from the right by one screen width and the outgoing one out to
// the left, completing with the context's cancelled flag -- the shape of the app's animators.
class SlideByScreenWidth : public ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(const TransitionContext*) const override { return 0.3; }
    // If either controller is missing, it completes as not finished and animates nothing.
    void animateTransition(const std::shared_ptr<TransitionContext>& ctx) override
    {
        auto from = ctx->viewController(TransitionKey::From);
        auto to = ctx->viewController(TransitionKey::To);
        if (!from || !to) {
            ctx->completeTransition(false);
            return;
        }
        Rect final = ctx->finalFrame(to.get());
        double w = Screen::main().bounds().width();
        // Starts the incoming view one screen width to the right of its final frame; the test
        // expects x = 390.
        to->view()->setFrame(final.offsetBy(w, 0));
        ctx->containerView()->addSubview(to->view());
        // Puts the incoming view behind the outgoing one; the test checks this through
        // subviews().front().
        ctx->containerView()->sendSubviewToBack(to->view().get());
        auto fromView = from->view();
        auto toView = to->view();
        View::animate(
            0.3, [=] {
                toView->setFrame(final);
                fromView->setFrame(final.offsetBy(-w, 0));
            },
            [ctx](bool) { ctx->completeTransition(!ctx->transitionWasCancelled()); });
    }
    // endedWith is -1 until animationEnded runs, then 1 or 0.
    void animationEnded(bool completed) override { endedWith = completed ? 1 : 0; }
    int endedWith = -1;
};

// Never completes on its own; the test decides.
class Manual : public ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(const TransitionContext*) const override { return 0.3; }
    // Adds the To view but starts no animation, and keeps the context so the test can cancel and
    // complete it later.
    void animateTransition(const std::shared_ptr<TransitionContext>& ctx) override
    {
        ctx->containerView()->addSubview(ctx->view(TransitionKey::To));
        context = ctx;
    }
    std::shared_ptr<TransitionContext> context;
};

struct Delegate : NavigationControllerDelegate {
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    std::vector<NavigationOperation> asked;
    std::vector<ViewController*> shown;
    // Records each operation it is asked about and returns animator, which may be null; a null
    // animator leads to the default slide.
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerFor(NavigationController&,
                                                                                NavigationOperation op,
                                                                                ViewController&,
                                                                                ViewController&) override
    {
        asked.push_back(op);
        return animator;
    }
    void navigationControllerDidShow(NavigationController&, ViewController& vc, bool) override { shown.push_back(&vc); }
};

struct Stack {
    // The 390-point width sets the x values the frame checks expect.
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
    std::shared_ptr<Page> root = std::make_shared<Page>("root");
    std::shared_ptr<NavigationController> nav = NavigationController::make(root);
    // Installs nav as the window's root, so its view is in the window and receives touches.
    Stack() { setRootViewController(*window, nav); }
};

} // namespace

TEST(NavigationController, CustomAnimatorMovesViewsByTheScreenWidthOverItsDuration)
{
    Stack s;
    auto delegate = std::make_shared<Delegate>();
    auto animator = std::make_shared<SlideByScreenWidth>();
    delegate->animator = animator;
    s.nav->setDelegate(delegate);
    auto next = std::make_shared<Page>("next");
    // An animated push asks the delegate exactly once, with Push.
    s.nav->pushViewController(next, true);
    ASSERT_EQ(delegate->asked, std::vector<NavigationOperation>{NavigationOperation::Push});
    auto fromView = s.root->view();
    auto toView = next->view();
    // Incoming behind the outgoing view, one width to the right.
    ASSERT_EQ(toView->superview(), s.nav->view().get());
    EXPECT_EQ(s.nav->view()->subviews().front(), toView);
    // Before any time passes, the incoming view sits at x = 390.
    EXPECT_DOUBLE_EQ(toView->presentationFrame().x(), 390);
    // Halfway through the 0.3 s animation, both views are between their start and end positions.
    s.driver.advance(0.15);
    EXPECT_GT(toView->presentationFrame().x(), 0);
    EXPECT_LT(toView->presentationFrame().x(), 390);
    EXPECT_LT(fromView->presentationFrame().x(), 0);
    EXPECT_GT(fromView->presentationFrame().x(), -390);
    EXPECT_TRUE(s.nav->isTransitioning());
    // 0.15 + 0.2 = 0.35 s, past the duration, so the transition has ended.
    s.driver.advance(0.2);
    EXPECT_DOUBLE_EQ(toView->presentationFrame().x(), 0);
    EXPECT_FALSE(s.nav->isTransitioning());
    EXPECT_EQ(animator->endedWith, 1);
    // The outgoing view leaves the container afterwards; the delegate hears about the new top.
    EXPECT_EQ(fromView->superview(), nullptr);
    ASSERT_EQ(delegate->shown.size(), 1u);
    EXPECT_EQ(delegate->shown.back(), next.get());
}

TEST(NavigationController, DefaultSlideWhenTheDelegateGivesNoAnimatorAndDelegateIsWeak)
{
    Stack s;
    auto delegate = std::make_shared<Delegate>();
    s.nav->setDelegate(delegate);
    auto next = std::make_shared<Page>("next");
    s.nav->pushViewController(next, true);
    EXPECT_DOUBLE_EQ(next->view()->presentationFrame().x(), 390);
    // A small margin past the default duration lets the default slide finish.
    s.driver.advance(NavigationController::kDefaultTransitionDuration + 0.02);
    EXPECT_DOUBLE_EQ(next->view()->presentationFrame().x(), 0);
    std::weak_ptr<Delegate> weak = delegate;
    // The navigation controller keeps the delegate only weakly: dropping the last strong reference
    // makes delegate() return null.
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(s.nav->delegate(), nullptr);
    // Popping still works with no delegate.
    s.nav->popViewController(true);
    s.driver.advance(1);
    EXPECT_EQ(s.nav->topViewController(), s.root);
}

TEST(NavigationController, CancelledCustomTransitionLeavesTheStackAsItWas)
{
    Stack s;
    auto delegate = std::make_shared<Delegate>();
    auto manual = std::make_shared<Manual>();
    delegate->animator = manual;
    s.nav->setDelegate(delegate);
    auto next = std::make_shared<Page>("next");
    s.nav->pushViewController(next, true);
    ASSERT_TRUE(manual->context);
    EXPECT_EQ(manual->context->viewController(TransitionKey::From), s.root);
    EXPECT_EQ(manual->context->finalFrame(next.get()), Rect(0, 0, 390, 844));
    // Cancelling and then completing with false rolls the push back: the stack is just root again,
    // next is detached and Disappeared, and the delegate is not told of any shown controller.
    manual->context->cancelInteractiveTransition();
    manual->context->completeTransition(!manual->context->transitionWasCancelled());
    EXPECT_EQ(s.nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{s.root}));
    EXPECT_EQ(next->view()->superview(), nullptr);
    EXPECT_EQ(s.root->view()->superview(), s.nav->view().get());
    EXPECT_EQ(next->parent(), nullptr);
    EXPECT_EQ(s.root->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(next->appearance(), ViewController::Appearance::Disappeared);
    EXPECT_TRUE(delegate->shown.empty());
}

TEST(NavigationController, PopToTheFirstControllerOfAClass)
{
    Stack s;
    auto home = std::make_shared<Home>("home");
    auto boost = std::make_shared<Boost>("boost");
    auto player = std::make_shared<Page>("player");
    s.nav->pushViewController(home, false);
    s.nav->pushViewController(boost, false);
    s.nav->pushViewController(player, false);
    // Pops only player and returns it. The pop is animated, so the clock is advanced before the
    // top is checked.
    EXPECT_TRUE(s.nav->popToFirstOfKind<Boost>(true).size() == 1);
    s.driver.advance(1);
    EXPECT_EQ(s.nav->topViewController(), boost);
    // Not animated, so the stack changes at once and boost is the single popped controller.
    auto popped = s.nav->popToFirstOfClass(ViewControllerClass::of<Home>(), false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{boost}));
    EXPECT_EQ(s.nav->topViewController(), home);
    // No controller of the class: nothing happens.
    EXPECT_TRUE(s.nav->popToFirstOfKind<Boost>(false).empty());
    EXPECT_EQ(s.nav->viewControllers().size(), 2u);
    s.nav->popToRootViewController(false);
    EXPECT_EQ(s.nav->topViewController(), s.root);
    EXPECT_EQ(home->parent(), nullptr);
}

TEST(NavigationController, OperationsDuringATransitionWaitForIt)
{
    Stack s;
    auto a = std::make_shared<Page>("a");
    auto b = std::make_shared<Page>("b");
    s.nav->pushViewController(a, true);
    // The second push arrives during the first transition and waits, so the count stays at 2 until
    // the first one ends.
    s.nav->pushViewController(b, true);
    EXPECT_EQ(s.nav->viewControllers().size(), 2u);
    s.driver.advance(NavigationController::kDefaultTransitionDuration + 0.02);
    EXPECT_EQ(s.nav->viewControllers().size(), 3u);
    s.driver.advance(NavigationController::kDefaultTransitionDuration + 0.02);
    EXPECT_EQ(s.nav->topViewController(), b);
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Disappeared);
}

TEST(NavigationController, RefusesToPushAControllerTwice)
{
    Stack s;
    TestSupport::LogCapture log;
    // Pushing root, which is already in the stack, is logged and leaves the stack at one
    // controller.
    s.nav->pushViewController(s.root, false);
    EXPECT_EQ(s.nav->viewControllers().size(), 1u);
    EXPECT_TRUE(log.containsPrefix("Pushing the same view controller instance more than once"));
}

TEST(NavigationController, SwipeFromTheLeftEdgePopsFollowingTheFinger)
{
    Stack s;
    auto next = std::make_shared<Page>("next");
    s.nav->pushViewController(next, false);
    auto& d = s.window->touchDispatcher();
    // The touch begins 5 points from the left edge, where the swipe-back gesture starts.
    d.touchDown({5, 400});
    // Moves from 5 to 200 in steps of 15, one 60 Hz frame per step.
    for (int x = 5; x <= 200; x += 15) {
        d.touchMove({double(x), 400});
        s.driver.advance(1.0 / 60);
    }
    EXPECT_TRUE(s.nav->isTransitioning());
    // While the interactive pop runs, topViewController already reports root.
    EXPECT_EQ(s.nav->topViewController(), s.root);
    // The outgoing view follows the finger, so it is past 150.
    EXPECT_GT(next->view()->frame().x(), 150);
    // Released past half-way: the pop finishes.
    for (int x = 215; x <= 260; x += 15) {
        d.touchMove({double(x), 400});
        s.driver.advance(1.0 / 60);
    }
    d.touchUp({260, 400});
    s.driver.advance(0.5);
    EXPECT_FALSE(s.nav->isTransitioning());
    EXPECT_EQ(s.nav->viewControllers().size(), 1u);
    EXPECT_EQ(next->appearance(), ViewController::Appearance::Disappeared);
}

TEST(NavigationController, ShortSwipeIsCancelledAndDisabledGestureDoesNothing)
{
    Stack s;
    auto next = std::make_shared<Page>("next");
    s.nav->pushViewController(next, false);
    auto& d = s.window->touchDispatcher();
    d.touchDown({5, 400});
    // Stops at 80, well short of half the width, taking 0.2 s per step.
    for (int x = 5; x <= 80; x += 15) {
        d.touchMove({double(x), 400});
        s.driver.advance(0.2);
    }
    d.touchUp({80, 400});
    s.driver.advance(0.5);
    EXPECT_EQ(s.nav->topViewController(), next);
    EXPECT_EQ(s.nav->viewControllers().size(), 2u);
    // The cancelled pop puts next back at x = 0, still on top and Appeared.
    EXPECT_EQ(next->view()->frame().x(), 0);
    EXPECT_EQ(next->appearance(), ViewController::Appearance::Appeared);

    // drag still reports true after the gesture is disabled, but no pop follows.
    s.nav->interactivePopGestureRecognizer().setEnabled(false);
    EXPECT_TRUE(s.driver.drag(*s.window, {5, 400}, {300, 400}));
    s.driver.advance(0.5);
    EXPECT_EQ(s.nav->topViewController(), next);
}

TEST(NavigationController, NavigationBarIsHiddenByDefault)
{
    // Built without a root controller; only the default bar state is checked.
    NavigationController nav;
    EXPECT_TRUE(nav.isNavigationBarHidden());
}

TEST(NavigationController, SwipeBackAsksItsDelegateWhichIsHeldWeakly)
{
    // Refuses every gesture and counts how many times it was asked.
    struct Refuse : InteractivePopGestureDelegate {
        int asked = 0;
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override
        {
            ++asked;
            return false;
        }
    };
    Stack s;
    auto next = std::make_shared<Page>("next");
    s.nav->pushViewController(next, false);
    auto refuse = std::make_shared<Refuse>();
    // Held weakly, like the navigation delegate.
    s.nav->setInteractivePopGestureDelegate(refuse);
    EXPECT_TRUE(s.driver.drag(*s.window, {5, 400}, {300, 400}));
    s.driver.advance(0.5);
    // A single drag asks once, and the refusal keeps next on top.
    EXPECT_EQ(refuse->asked, 1);
    EXPECT_EQ(s.nav->topViewController(), next);
    // Once the last strong reference is gone, the delegate reads as null and the swipe pops
    // normally.
    refuse.reset();
    EXPECT_EQ(s.nav->interactivePopGestureDelegate(), nullptr);
    EXPECT_TRUE(s.driver.drag(*s.window, {5, 400}, {300, 400}));
    s.driver.advance(0.5);
    EXPECT_EQ(s.nav->topViewController(), s.root);
}
