// The toast, the error alert, returning to a screen on the stack, and keyboard dismissal.
#include "Toolkit/Extensions.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Toast.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

namespace {

// Screen and its subclasses are empty view controllers; only their types matter, so the
// class-based helpers below have distinct classes to find and match.
class Screen : public UI::ViewController {};
class LaunchScreen : public Screen {};
// Stands in for the home screen the error alert returns to.
class HomeScreen : public Screen {};
// SeasonalHomeScreen derives from HomeScreen, so a search for HomeScreen's class also matches it;
// the pop test relies on this to show that subclasses count.
class SeasonalHomeScreen : public HomeScreen {};
class BoostScreen : public Screen {};

// Shorthand for the process-wide main loop; the toast and alert helpers queue work on it, so tests
// drain or advance it before checking results.
Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

// App builds a 390 x 844 point window with a navigation stack as its root and a test driver bound
// to that window; constructing one is the whole setup for the alert and pop tests.
struct App {
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::NavigationController> nav;

    explicit App(std::vector<std::shared_ptr<UI::ViewController>> stack)
    {
        // The navigation controller is made with the first screen and then given the full stack
        // without animation, so every screen is already pushed and the last one is on top; the
        // stack must not be empty, because front() is read.
        nav = UI::NavigationController::make(stack.front());
        nav->setViewControllers(stack, false);
        UI::setRootViewController(*window, nav);
        // Advancing the driver 0.1 s lets installing the root and the first layout finish before a
        // test acts.
        driver.advance(0.1);
    }
    std::shared_ptr<UI::AlertController> alert() const
    {
        // Yields null both when nothing is presented and when the presented controller is not an
        // alert, so callers can simply ASSERT_TRUE on the result.
        return std::dynamic_pointer_cast<UI::AlertController>(nav->presentedViewController());
    }
};

} // namespace

// ---- Toast ----

TEST(ShowToast, ShowsTheMessageAloneCentredForOneAndAHalfSecondsInTheSharedStyle)
{
    auto screen = std::make_shared<Screen>();
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::setRootViewController(*window, screen);
    UI::TestDriver driver(window);

    // With std::nullopt as the title the toast carries only the message, which is why the title
    // label is looked up below and must be absent.
    showToast(*screen, std::nullopt, "Internet not Available");
    // Checked before the loop is drained: showToast queues the presentation rather than adding the
    // toast view straight away.
    EXPECT_EQ(UI::Toast::activeToast(*screen->view()), nullptr) << "shown on a later pass of the main queue";
    loop().runUntilIdle();
    UI::View* toast = UI::Toast::activeToast(*screen->view());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->superview(), screen->view().get());
    // (195, 422) is the centre of the 390 x 844 root view, so the toast sits in the middle of the
    // screen.
    EXPECT_EQ(toast->center(), (UI::Point{195, 422}));
    // UI::Color(0, 0, 0, 1) is opaque black, the background the shared style sets.
    EXPECT_EQ(toast->backgroundColor(), UI::Color(0, 0, 0, 1));
    EXPECT_EQ(toast->layer().cornerRadius(), 5);
    EXPECT_GT(toast->layer().shadowOpacity(), 0);
    EXPECT_EQ(driver.find("toast.title"), nullptr);
    auto* message = driver.find<UI::Label>("toast.message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Internet not Available");
    EXPECT_EQ(message->textColor(), UI::Color::whiteColor());
    EXPECT_EQ(message->textAlignment(), UI::TextAlignment::Center);

    // The two advances bracket the end of the display time: still visible at 1.5 s, gone by 2.0 s,
    // which leaves room for the fade-in and the fade-out around the 1.5 s on screen.
    driver.advance(1.5);
    EXPECT_TRUE(driver.isVisible("toast")) << "1.5 s on screen after its fade-in";
    driver.advance(0.5);
    EXPECT_EQ(UI::Toast::activeToast(*screen->view()), nullptr);
}

TEST(ShowToast, SharedStyleChangesFiveDefaults)
{
    // A default-constructed style is the baseline: the shared style may differ from it only in the
    // five fields checked first.
    const UI::ToastStyle defaults;
    const UI::ToastStyle& style = sharedToastStyle();
    // The same address on two calls shows that sharedToastStyle hands out one shared instance
    // rather than a new style each time.
    EXPECT_EQ(&style, &sharedToastStyle());
    EXPECT_EQ(style.backgroundColor, UI::Color::blackColor());
    EXPECT_EQ(style.messageColor, UI::Color::whiteColor());
    EXPECT_EQ(style.cornerRadius, 5);
    EXPECT_EQ(style.messageAlignment, UI::TextAlignment::Center);
    EXPECT_TRUE(style.displayShadow);
    // The rest stays the toast view's.
    EXPECT_EQ(style.titleColor, defaults.titleColor);
    EXPECT_EQ(style.titleAlignment, defaults.titleAlignment);
    EXPECT_EQ(style.messageFont, defaults.messageFont);
    EXPECT_EQ(style.horizontalPadding, defaults.horizontalPadding);
    EXPECT_EQ(style.fadeDuration, defaults.fadeDuration);
    EXPECT_EQ(style.shadowRadius, defaults.shadowRadius);
}

TEST(ShowToast, HoldsTheControllerUntilTheToastIsShownAndCarriesATitle)
{
    auto screen = std::make_shared<Screen>();
    // The weak pointer watches the screen's lifetime without keeping it alive.
    std::weak_ptr<Screen> weak = screen;
    // The root view is kept on its own because the screen itself is released before the toast
    // appears.
    auto root = screen->view();
    showToast(*screen, std::string("Saved"), "audio Saved into Files");
    // This drops the test's only strong reference, so the screen can survive only if the queued
    // work holds one.
    screen.reset();
    EXPECT_FALSE(weak.expired()) << "held by the queued block";
    loop().runUntilIdle();
    ASSERT_NE(UI::Toast::activeToast(*root), nullptr);
    // A driver bound to the root view alone is enough to find the toast labels by identifier; no
    // window is involved.
    UI::TestDriver driver(root);
    EXPECT_EQ(driver.text("toast.title"), "Saved");
    EXPECT_EQ(driver.text("toast.message"), "audio Saved into Files");
    EXPECT_TRUE(weak.expired()) << "released once the block ran";
}

// ---- Error alert ----

TEST(ShowErrorAlert, OKReturnsToTheFirstHomeScreenWithAnimation)
{
    auto launch = std::make_shared<LaunchScreen>();
    auto home = std::make_shared<HomeScreen>();
    auto boost = std::make_shared<BoostScreen>();
    // The stack is launch, home, boost with boost on top; the alert is shown from boost.
    App app({launch, home, boost});

    // The template argument names the class that the OK action pops back to.
    showErrorAlert<HomeScreen>(*boost, "Please try again after some time");
    // Half a second lets the queued presentation and its animation complete.
    app.driver.advance(0.5);
    auto alert = app.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Smothing went wrong");
    EXPECT_EQ(alert->message(), "Please try again after some time");
    EXPECT_EQ(alert->preferredStyle(), UI::AlertControllerStyle::Alert);
    ASSERT_EQ(alert->actions().size(), 1u);
    const auto ok = alert->actions()[0];
    EXPECT_EQ(ok->title(), "OK");
    EXPECT_EQ(ok->style(), UI::AlertActionStyle::Default);
    EXPECT_EQ(app.nav->topViewController(), boost) << "nothing moves before OK";

    UI::Button* button = alert->buttonFor(*ok);
    ASSERT_NE(button, nullptr);
    // Tapping the real button takes the same route as a user's tap, instead of calling
    // performAction directly.
    ASSERT_TRUE(app.driver.tap(*button));
    bool sawTransition = false;
    // Sixty steps of 1/60 s make one second of frames; isTransitioning is sampled at every step
    // because the pop animation ends inside that second and a single check afterwards would miss
    // it.
    for (int i = 0; i < 60; ++i) {
        app.driver.advance(1.0 / 60);
        sawTransition = sawTransition || app.nav->isTransitioning();
    }
    EXPECT_TRUE(sawTransition) << "the pop is animated";
    EXPECT_EQ(app.nav->presentedViewController(), nullptr);
    // Only boost is popped: home, the first HomeScreen counted from the root, becomes the top.
    EXPECT_EQ(app.nav->viewControllers(), (std::vector<std::shared_ptr<UI::ViewController>>{launch, home}));
}

TEST(ShowErrorAlert, OKOnlyClosesTheAlertWhenThereIsNoHomeScreen)
{
    auto launch = std::make_shared<LaunchScreen>();
    auto boost = std::make_shared<BoostScreen>();
    App app({launch, boost});
    // With std::nullopt the alert is built with no message at all, not with an empty one.
    showErrorAlert<HomeScreen>(*boost, std::nullopt);
    app.driver.advance(0.5);
    auto alert = app.alert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->message().has_value());
    // performAction runs the OK handler directly, without the button.
    alert->performAction(alert->actions()[0]);
    app.driver.advance(1);
    EXPECT_EQ(app.nav->presentedViewController(), nullptr);
    // There is no HomeScreen in this stack, so it stays as it was and only the alert goes away.
    EXPECT_EQ(app.nav->viewControllers(), (std::vector<std::shared_ptr<UI::ViewController>>{launch, boost}));

    // Without a navigation controller at all.
    auto lone = std::make_shared<BoostScreen>();
    // Here the screen is the root of its own window, so the alert is presented from the screen
    // itself and no navigation controller is involved.
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::setRootViewController(*window, lone);
    showErrorAlert<HomeScreen>(*lone, "Please try again after some time");
    // There is no App driver in this part, so the main loop's clock is advanced directly.
    loop().advance(0.5);
    auto loneAlert = std::dynamic_pointer_cast<UI::AlertController>(lone->presentedViewController());
    ASSERT_TRUE(loneAlert);
    loneAlert->performAction(loneAlert->actions()[0]);
    loop().advance(1);
    EXPECT_EQ(lone->presentedViewController(), nullptr);
}

// ---- popToViewControllerOfClass ----

TEST(PopToViewControllerOfClass, PopsToTheFirstMatchFromTheRoot)
{
    auto launch = std::make_shared<LaunchScreen>();
    auto seasonal = std::make_shared<SeasonalHomeScreen>();
    auto home = std::make_shared<HomeScreen>();
    auto boost = std::make_shared<BoostScreen>();
    using Stack = std::vector<std::shared_ptr<UI::ViewController>>;
    // Each case names the class to pop to, the starting stack, and the stack expected after a pop
    // started from boost.
    struct Case {
        const char* what;
        UI::ViewControllerClass cls;
        Stack before, after;
    };
    // Because the search runs from the root, seasonal wins over home in the first case; Screen
    // matches launch, so every screen above the root goes; BoostScreen matches only the top, so
    // nothing is popped.
    const Case cases[] = {
        {"subclasses match, first from the root wins", UI::ViewControllerClass::of<HomeScreen>(),
         {launch, seasonal, home, boost}, {launch, seasonal}},
        {"exact class", UI::ViewControllerClass::of<HomeScreen>(), {launch, home, boost}, {launch, home}},
        {"no match leaves the stack", UI::ViewControllerClass::of<SeasonalHomeScreen>(), {launch, home, boost},
         {launch, home, boost}},
        {"the root", UI::ViewControllerClass::of<Screen>(), {launch, home, boost}, {launch}},
        {"the top itself", UI::ViewControllerClass::of<BoostScreen>(), {launch, home, boost}, {launch, home, boost}},
    };
    for (const auto& c : cases) {
        // A fresh App for each case, so each one starts from its own stack.
        App app(c.before);
        // Without animation the stack has already changed by the time the driver advances.
        popToViewControllerOfClass(*boost, c.cls, false);
        app.driver.advance(0.5);
        EXPECT_EQ(app.nav->viewControllers(), c.after) << c.what;
    }

    // Animated, through the class as a template argument.
    App app({launch, home, boost});
    popToViewControllerOfClass<HomeScreen>(*boost, true);
    // Checked right after the call: the animated pop has started and has not yet finished.
    EXPECT_TRUE(app.nav->isTransitioning());
    app.driver.advance(0.5);
    EXPECT_EQ(app.nav->topViewController(), home);

    // A controller without a navigation controller: nothing happens.
    auto lone = std::make_shared<BoostScreen>();
    // There is no assertion: the call only has to return without changing anything.
    popToViewControllerOfClass<HomeScreen>(*lone, true);
}

// ---- dismissKeyboard ----

namespace {
// Field is a plain view that agrees to become first responder, so the window has something to hand
// the first-responder role to.
class Field : public UI::View {
public:
    using UI::View::View;
    bool canBecomeFirstResponder() const override { return true; }
};
} // namespace

TEST(DismissKeyboard, TheFirstResponderOfTheRootViewResigns)
{
    auto screen = std::make_shared<Screen>();
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::setRootViewController(*window, screen);
    auto field = std::make_shared<Field>(UI::Rect(10, 10, 100, 30));
    screen->view()->addSubview(field);
    // The field must really hold first responder beforehand, or the checks after dismissal would
    // pass trivially.
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_EQ(window->firstResponder(), field.get());
    // dismissKeyboard is called with a null second argument; the field, a subview of the screen's
    // root view, must give up first responder, leaving the window with none.
    dismissKeyboard(*screen, nullptr);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
}
