/*
 * Tests view controller behaviour against a window and test driver: lazy view loading, the order
 * of appearance calls across navigation pushes, pops and modal presentation, sheets, layout
 * forwarding, child containment, class lookup, refused presentations, teardown during a
 * transition, popover placement on a tablet and dismissal in the middle of a slide. Recording
 * writes each lifecycle call into a journal that Stage owns. The tests take the journal after each
 * step and compare it with the expected order, advancing the driver past a transition's duration
 * to see the calls that come once it has finished.
 */
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace UI;

namespace {

// Writes every lifecycle call into a shared journal as "<name>.<call>".
class Recording : public ViewController {
public:
    // Holds the journal by reference, so the journal has to outlive the controller; Stage and the
    // class lookup test keep it in the enclosing scope.
    Recording(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    void loadView() override
    {
        note("loadView");
        // Notes the call and then lets the base class build the root view, which is why loadView
        // comes before viewDidLoad in every journal.
        ViewController::loadView();
    }
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }
    // Layout passes are counted, not journalled, so journal comparisons do not depend on how many
    // passes run.
    void viewDidLayoutSubviews() override { ++layouts; }
    int layouts = 0;

private:
    void note(const std::string& call) { journal_.push_back(name_ + "." + call); }
    std::string name_;
    std::vector<std::string>& journal_;
};

// HomeScreen and SpecialHome form a small hierarchy under Recording for the class lookup test.
class HomeScreen : public Recording {
public:
    using Recording::Recording;
};
class SpecialHome : public HomeScreen {
public:
    using HomeScreen::HomeScreen;
};

struct Stage {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    // Declared after window because it is built from it, and members are initialised in
    // declaration order.
    TestDriver driver{window};
    std::vector<std::string> journal;

    std::shared_ptr<Recording> make(const std::string& name) { return std::make_shared<Recording>(name, journal); }
    // Returns the calls recorded so far and clears them, so each check sees only what happened
    // since the previous take.
    std::vector<std::string> take()
    {
        auto out = journal;
        journal.clear();
        return out;
    }
};

using Lines = std::vector<std::string>;

} // namespace

TEST(ViewControllerLifecycle, RootViewIsMadeOnFirstAccessOnly)
{
    Stage s;
    auto a = s.make("A");
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(s.journal.empty());
    // The first access builds the view; the second must return the same object without loading
    // again.
    auto v = a->view();
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view(), v);
    EXPECT_EQ(s.take(), (Lines{"A.loadView", "A.viewDidLoad"}));
    // A view built by the default loadView takes the main screen's bounds.
    EXPECT_EQ(v->frame(), Screen::main().bounds());
}

TEST(ViewControllerLifecycle, OrderAcrossPushPopAndPresent)
{
    Stage s;
    auto a = s.make("A");
    auto nav = NavigationController::make(a);
    setRootViewController(*s.window, nav);
    // Installing the root delivers load and both appearance calls at once, without waiting for any
    // animation.
    EXPECT_EQ(s.take(), (Lines{"A.loadView", "A.viewDidLoad", "A.viewWillAppear", "A.viewDidAppear"}));
    EXPECT_EQ(a->navigationController(), nav.get());

    auto b = s.make("B");
    nav->pushViewController(b, true);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Push order: B loads, then A's will-disappear comes before B's will-appear; the did calls
    // wait for the transition to finish.
    EXPECT_EQ(s.take(), (Lines{"B.loadView", "B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear"}));
    s.driver.advance(NavigationController::kDefaultTransitionDuration + 0.05);
    EXPECT_EQ(s.take(), (Lines{"A.viewDidDisappear", "B.viewDidAppear"}));
    EXPECT_EQ(b->view()->superview(), nav->view().get());
    // After the push only B's view stays in the navigation controller's view.
    EXPECT_EQ(a->view()->superview(), nullptr);

    auto c = s.make("C");
    c->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    bool presented = false;
    b->present(c, true, [&] { presented = true; });
    // The presentation is made by the navigation controller that contains b, so nav, not b,
    // becomes the presenting controller.
    EXPECT_EQ(c->presentingViewController(), nav);
    EXPECT_EQ(b->presentedViewController(), c);
    EXPECT_EQ(s.take(), (Lines{"C.loadView", "C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear"}));
    s.driver.advance(PresentationController::kDuration + 0.05);
    EXPECT_TRUE(presented);
    EXPECT_EQ(s.take(), (Lines{"C.viewDidAppear", "B.viewDidDisappear"}));
    // Full screen: the presenting side has left the window.
    EXPECT_EQ(nav->view()->window(), nullptr);

    bool dismissed = false;
    c->dismiss(true, [&] { dismissed = true; });
    EXPECT_EQ(s.take(), (Lines{"C.viewWillDisappear", "B.viewWillAppear"}));
    s.driver.advance(PresentationController::kDuration + 0.05);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(s.take(), (Lines{"B.viewDidAppear", "C.viewDidDisappear"}));
    // After the dismissal the navigation view is back in the window.
    EXPECT_EQ(nav->view()->window(), s.window.get());
    EXPECT_EQ(b->presentedViewController(), nullptr);

    nav->popViewController(true);
    EXPECT_EQ(s.take(), (Lines{"B.viewWillDisappear", "A.viewWillAppear"}));
    s.driver.advance(NavigationController::kDefaultTransitionDuration + 0.05);
    EXPECT_EQ(s.take(), (Lines{"B.viewDidDisappear", "A.viewDidAppear"}));
    // A pop detaches b from both its parent and its navigation controller.
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->navigationController(), nullptr);
}

TEST(ViewControllerLifecycle, SheetsLeaveThePresentingControllerOnScreen)
{
    Stage s;
    auto a = s.make("A");
    setRootViewController(*s.window, a);
    // Discards A's setup calls so the journal holds only the sheet's.
    s.take();
    auto sheet = s.make("S");
    // The default style is not full screen, and without animation all four of the sheet's calls
    // happen at once, while A gets no disappearance calls.
    a->present(sheet, false);
    EXPECT_EQ(s.take(), (Lines{"S.loadView", "S.viewDidLoad", "S.viewWillAppear", "S.viewDidAppear"}));
    EXPECT_EQ(a->view()->window(), s.window.get());
    // On a phone the sheet starts just below the top safe area.
    Rect f = sheet->view()->frame();
    // The sheet's top sits 10 points below the window's top safe area inset and its bottom at the
    // window's height of 844.
    EXPECT_DOUBLE_EQ(f.y(), s.window->safeAreaInsets().top + 10);
    EXPECT_DOUBLE_EQ(f.maxY(), 844);
    sheet->dismiss(false);
    EXPECT_EQ(s.take(), (Lines{"S.viewWillDisappear", "S.viewDidDisappear"}));
    EXPECT_EQ(sheet->view()->superview(), nullptr);
}

TEST(ViewControllerLifecycle, LayoutPassesReachTheController)
{
    Stage s;
    auto a = s.make("A");
    setRootViewController(*s.window, a);
    int before = a->layouts;
    // A new window frame is passed down during layoutIfNeeded, resizing the root view and calling
    // viewDidLayoutSubviews.
    s.window->setFrame(Rect(0, 0, 500, 700));
    s.window->layoutIfNeeded();
    EXPECT_GT(a->layouts, before);
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 500, 700));
}

TEST(ViewControllerChildren, ChildAppearsWithItsParentAndAfterBeingAddedToAVisibleParent)
{
    Stage s;
    auto parent = s.make("P");
    auto early = s.make("E");
    // The containment order is addChild, then adding the view, then didMove; the removal further
    // down reverses it.
    parent->addChild(early);
    parent->view()->addSubview(early->view());
    early->didMove(parent.get());
    // Discards the load calls of P and E so the next check sees only appearance.
    s.take();
    setRootViewController(*s.window, parent);
    // The parent's will comes before the child's will, and the parent's did before the child's
    // did.
    EXPECT_EQ(s.take(), (Lines{"P.viewWillAppear", "E.viewWillAppear", "P.viewDidAppear", "E.viewDidAppear"}));

    auto late = s.make("L");
    parent->addChild(late);
    parent->view()->addSubview(late->view());
    late->didMove(parent.get());
    // A child added to a parent that is already visible loads and appears at once.
    EXPECT_EQ(s.take(), (Lines{"L.loadView", "L.viewDidLoad", "L.viewWillAppear", "L.viewDidAppear"}));
    EXPECT_EQ(parent->children().size(), 2u);
    EXPECT_EQ(late->parent(), parent.get());

    // Removal order: willMove(nullptr), remove the view, then removeFromParent, after which the
    // child gets both disappearance calls.
    late->willMove(nullptr);
    late->view()->removeFromSuperview();
    late->removeFromParent();
    EXPECT_EQ(s.take(), (Lines{"L.viewWillDisappear", "L.viewDidDisappear"}));
    EXPECT_EQ(parent->children().size(), 1u);
}

TEST(ViewControllerClassLookup, FindsTheFirstControllerOfAClassOrSubclass)
{
    std::vector<std::string> journal;
    std::vector<std::shared_ptr<ViewController>> list{
        std::make_shared<Recording>("launch", journal), std::make_shared<SpecialHome>("special", journal),
        std::make_shared<HomeScreen>("home", journal)};
    // SpecialHome is a HomeScreen and comes before the plain HomeScreen in the list, so lookups by
    // kind return list[1].
    EXPECT_EQ(firstOfKind<HomeScreen>(list), list[1]);
    EXPECT_EQ(firstOfClass(list, ViewControllerClass::of<HomeScreen>()), list[1]);
    // firstOfClass also matches subclasses, so looking up HomeScreen and looking up SpecialHome
    // both find list[1].
    EXPECT_EQ(firstOfClass(list, ViewControllerClass::of<SpecialHome>()), list[1]);
    EXPECT_EQ(firstOfKind<NavigationController>(list), nullptr);
    EXPECT_TRUE(list[2]->isKindOf(ViewControllerClass::of<Recording>()));
    EXPECT_FALSE(list[2]->isKindOf<SpecialHome>());
    EXPECT_NE(ViewControllerClass::of<HomeScreen>().name().find("HomeScreen"), std::string::npos);
}

TEST(ViewControllerPresentation, PresentingWhilePresentingFailsQuietly)
{
    Stage s;
    auto a = s.make("A");
    setRootViewController(*s.window, a);
    auto first = s.make("First");
    auto second = s.make("Second");
    a->present(first, true);
    TestSupport::LogCapture log;
    bool called = false;
    // a is still presenting first, so this request is refused: its completion never runs, second
    // is never loaded, and one log line explains why.
    a->present(second, true, [&] { called = true; });
    s.driver.advance(1);
    EXPECT_FALSE(called);
    EXPECT_EQ(a->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_FALSE(second->isViewLoaded());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("which is already presenting"), std::string::npos);

    // The presented controller itself may present.
    first->present(second, false, [&] { called = true; });
    s.driver.runUntilIdle();
    EXPECT_TRUE(called);
    EXPECT_EQ(first->presentedViewController(), second);
    EXPECT_EQ(topPresentedViewController(*s.window), second);

    // Dismissing from the root takes down both.
    a->dismiss(false);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->view()->window(), nullptr);
}

TEST(ViewControllerPresentation, AWindowGoingAwayMidTransitionFreesBothControllersAndTheirViews)
{
    // A transition's completion waits on its animation; the window going away ends it.
    struct Case {
        const char* name;
        double presentedFor;
        bool dismissing;
    };
    // The cases cut the presentation short in the middle of its slide, once it has settled, and in
    // the middle of the dismissal slide.
    const Case cases[] = {
        {"sliding in", 0.1, false},
        {"on screen", 1.0, false},
        {"sliding out", 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::weak_ptr<ViewController> weakRoot, weakPresented;
        std::weak_ptr<View> weakView;
        {
            Stage s;
            auto root = std::make_shared<ViewController>();
            setRootViewController(*s.window, root);
            auto presented = std::make_shared<ViewController>();
            root->present(presented, true);
            s.driver.advance(c.presentedFor);
            ASSERT_EQ(root->presentedViewController(), presented);
            if (c.dismissing) {
                root->dismiss(true);
                s.driver.advance(0.1);
            }
            weakRoot = root;
            weakPresented = presented;
            weakView = presented->view();
        }
        // Lets pending loop work finish, after which no controller or view may remain alive.
        Foundation::MainLoop::instance().runUntilIdle();
        EXPECT_TRUE(weakPresented.expired());
        EXPECT_TRUE(weakView.expired());
        EXPECT_TRUE(weakRoot.expired());
    }
}

TEST(ViewControllerPresentation, ControllerOutsideTheWindowCannotPresent)
{
    Stage s;
    auto loose = s.make("Loose");
    // The view is loaded but never put into a window, so presenting from it has to be refused with
    // a log message.
    loose->view();
    TestSupport::LogCapture log;
    loose->present(s.make("X"), false);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    EXPECT_TRUE(log.containsPrefix("Attempt to present"));
}

TEST(ViewControllerPresentation, PopoverSitsBesideItsSourceOnATablet)
{
    DeviceProfile saved = DeviceProfile::current();
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    {
        auto window = std::make_shared<Window>(Rect(0, 0, 820, 1180));
        std::vector<std::string> journal;
        auto root = std::make_shared<Recording>("R", journal);
        setRootViewController(*window, root);
        // The source's bottom edge is at 1120 in a window 1180 tall, leaving too little room below
        // for a popover 200 tall.
        auto source = std::make_shared<View>(Rect(400, 1100, 20, 20));
        root->view()->addSubview(source);
        auto pop = std::make_shared<Recording>("P", journal);
        pop->setModalPresentationStyle(ModalPresentationStyle::Popover);
        pop->setPreferredContentSize({300, 200});
        ASSERT_NE(pop->popoverPresentationController(), nullptr);
        pop->popoverPresentationController()->setSourceView(source);
        pop->popoverPresentationController()->permittedArrowDirections =
            PopoverArrowDirection::Up | PopoverArrowDirection::Down;
        root->present(pop, false);
        Rect f = pop->view()->frame();
        // No room below the source: the popover goes above it, centred on it.
        EXPECT_EQ(pop->popoverPresentationController()->arrowDirection(), unsigned(PopoverArrowDirection::Down));
        EXPECT_DOUBLE_EQ(f.maxY(), 1100 - 13);
        // Centred on the source: 400 + 20 / 2 = 410.
        EXPECT_DOUBLE_EQ(f.midX(), 410);
        EXPECT_EQ(f.size, (Size{300, 200}));
        // A tap outside dismisses it.
        TestDriver driver(window);
        // The tap at (50, 50) lies outside the popover, which dismisses it.
        EXPECT_TRUE(driver.tapAt({50, 50}));
        driver.advance(0.5);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    DeviceProfile::setCurrent(saved);
}

TEST(ViewControllerPresentation, DismissedWhileSlidingInLeavesTheScreenBelowTappable)
{
    // The dismissal cuts the slide short and takes the transition over: the screen below stays in
    // the window, and the appearance calls come as for a dismissal of a settled presentation.
    struct Case {
        const char* name;
        double dismissAfter; // seconds into the slide
        bool pushBelow;      // a screen is pushed below as the presentation starts to leave
    };
    // Dismissals at several points of the slide, and one where a screen is pushed below while the
    // presentation leaves.
    const Case cases[] = {
        {"just started", 0.02, false},
        {"half way", 0.15, false},
        {"nearly there", PresentationController::kDuration - 0.02, false},
        {"half way, with a push below", 0.15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        auto first = s.make("A");
        auto nav = NavigationController::make(first);
        setRootViewController(*s.window, nav);
        auto presented = s.make("C");
        presented->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
        first->present(presented, true);
        s.driver.advance(c.dismissAfter);
        ASSERT_EQ(first->presentedViewController(), presented);
        // Discards the presentation's calls so the journal holds only what the dismissal produces.
        s.take();

        bool dismissed = false;
        presented->dismiss(true, [&] { dismissed = true; });
        // The screen that should end up on top and receive the tap: A, or B if it was pushed.
        auto below = first;
        if (c.pushBelow) {
            below = s.make("B");
            nav->pushViewController(below, false);
        }
        int taps = 0;
        auto button = Button::make();
        button->setFrame({100, 300, 120, 44});
        button->setAccessibilityIdentifier("below.button");
        button->addAction([&](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);
        below->view()->addSubview(button);
        // The full duration plus slack lets the taken-over transition finish.
        s.driver.advance(PresentationController::kDuration + 0.05);
        ASSERT_TRUE(dismissed);
        EXPECT_EQ(first->presentedViewController(), nullptr);
        EXPECT_EQ(nav->view()->window(), s.window.get());
        EXPECT_TRUE(s.driver.tap("below.button"));
        EXPECT_EQ(taps, 1);
        auto journal = s.take();
        // The slide was cut short, so C must never have received viewDidAppear.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "C.viewDidAppear"), 0);
        if (!c.pushBelow) {
            // Without a push the calls match a dismissal of a presentation that had settled.
            EXPECT_EQ(journal, (Lines{"C.viewWillDisappear", "A.viewWillAppear", "A.viewDidAppear", "C.viewDidDisappear"}));
        }
    }
}
