/*
 * Checks AlertController through a real window and TestDriver. It covers handlers running only
 * after the dismissal, button layout for two and three actions, and the styling of preferred,
 * cancel and destructive actions. It also covers subviews the caller adds, action sheets on phone
 * and tablet, and disabled actions. Each test presents on a root controller of its own window and
 * advances the driver's clock past the present and dismiss durations before it asserts.
 */
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UI;

namespace {

// Empty subclasses give popToFirstOfKind distinct classes to search the navigation stack for.
class Home : public ViewController {};
class Boost : public ViewController {};

// Each test builds its own window, driver and root, so presentation state does not carry from one
// test to the next.
struct Stage {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    Stage() { setRootViewController(*window, root); }
};

} // namespace

TEST(AlertController, HandlerRunsAfterTheAlertHasClosed)
{
    Stage s;
    auto alert = AlertController::make("Smothing went wrong", "Please try again after some time");
    std::vector<std::string> seen;
    bool closedAtHandler = false;
    alert->addAction(AlertAction::make("OK", AlertActionStyle::Default, [&](AlertAction& a) {
        seen.push_back(a.title());
        // Evaluated inside the handler, so it records whether the alert had already left the
        // screen when the handler ran.
        closedAtHandler = s.root->presentedViewController() == nullptr && alert->view()->window() == nullptr;
    }));
    s.root->present(alert, true);
    // The extra 0.05 seconds puts the clock past the end of the present animation before the
    // labels are read.
    s.driver.advance(AlertController::kPresentDuration + 0.05);
    EXPECT_EQ(s.driver.text("alert.title"), "Smothing went wrong");
    EXPECT_EQ(s.driver.text("alert.message"), "Please try again after some time");
    // The card is centred, 270 points wide, over a dimmed screen.
    Rect card = alert->view()->frame();
    EXPECT_DOUBLE_EQ(card.width(), AlertController::kAlertWidth);
    // 195 and 422 are half of the 390 by 844 window, so the card is centred on both axes.
    EXPECT_DOUBLE_EQ(card.midX(), 195);
    EXPECT_DOUBLE_EQ(card.midY(), 422);
    EXPECT_EQ(s.root->view()->window(), s.window.get());

    ASSERT_TRUE(s.driver.tap("alert.action.OK"));
    // The tap only starts the dismissal; the handler waits until kDismissDuration has passed.
    EXPECT_TRUE(seen.empty()); // not before the alert has gone
    s.driver.advance(AlertController::kDismissDuration + 0.05);
    EXPECT_EQ(seen, std::vector<std::string>{"OK"});
    EXPECT_TRUE(closedAtHandler);
    // A second tap after closing does nothing.
    EXPECT_FALSE(s.driver.tap("alert.action.OK"));
}

TEST(AlertController, HandlerCanReturnToTheFirstControllerOfAClass)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver(window);
    auto launch = std::make_shared<ViewController>();
    auto nav = NavigationController::make(launch);
    setRootViewController(*window, nav);
    auto home = std::make_shared<Home>();
    auto boost = std::make_shared<Boost>();
    nav->pushViewController(home, false);
    nav->pushViewController(boost, false);
    auto alert = AlertController::make("Smothing went wrong", std::nullopt);
    // A weak_ptr keeps the action's handler from holding boost alive while boost presents the
    // alert that owns the action.
    std::weak_ptr<ViewController> presenter = boost;
    alert->addAction(AlertAction::make("OK", AlertActionStyle::Default, [presenter](AlertAction&) {
        if (auto p = presenter.lock()) {
            // Pops back to the first Home on the stack, which here sits between launch and boost.
            if (auto* n = p->navigationController()) n->popToFirstOfKind<Home>(true);
        }
    }));
    boost->present(alert, true);
    driver.advance(0.3);
    // performAction runs the action as a tap would; the pop then happens after the dismissal,
    // within the one-second advance.
    alert->performAction(alert->actions()[0]);
    driver.advance(1);
    EXPECT_EQ(nav->topViewController(), home);
}

TEST(AlertController, TwoActionsShareARowWithCancelOnTheLeftAndPreferredIsBold)
{
    Stage s;
    auto alert = AlertController::make("Apple iTunes Library Permissions Not Enabled",
                                       "Please Enable Apple iTunes Library Access Permissions To Use This Application");
    auto settings = AlertAction::make("Open Settings", AlertActionStyle::Default);
    auto cancel = AlertAction::make("Cancel", AlertActionStyle::Cancel);
    alert->addAction(settings);
    alert->addAction(cancel);
    // Making Open Settings preferred changes its weight, not its place: actions() still lists the
    // actions in the order they were added.
    alert->setPreferredAction(settings);
    EXPECT_EQ(alert->actions(), (std::vector<std::shared_ptr<AlertAction>>{settings, cancel}));
    s.root->present(alert, false);
    s.window->layoutIfNeeded();
    Button* settingsButton = alert->buttonFor(*settings);
    Button* cancelButton = alert->buttonFor(*cancel);
    ASSERT_TRUE(settingsButton && cancelButton);
    // Two actions split the 270-point width: Cancel takes the left half at x 0 even though it was
    // added second, and Open Settings starts at 135 on the same row.
    EXPECT_EQ(cancelButton->frame().x(), 0);
    EXPECT_EQ(settingsButton->frame().x(), AlertController::kAlertWidth / 2);
    EXPECT_EQ(settingsButton->frame().y(), cancelButton->frame().y());
    EXPECT_EQ(settingsButton->titleLabel()->font().weight(), FontWeight::Semibold);
    EXPECT_EQ(cancelButton->titleLabel()->font().weight(), FontWeight::Regular);

    // A second cancel action is refused.
    TestSupport::LogCapture log;
    // Only one Cancel-style action is allowed. This one is dropped, and exactly one log line
    // reports it.
    alert->addAction(AlertAction::make("Never", AlertActionStyle::Cancel));
    EXPECT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AlertController, ThreeActionsStackWithCancelLastAndDestructiveInRed)
{
    Stage s;
    auto alert = AlertController::make("Choose", std::nullopt);
    auto cancel = AlertAction::make("Cancel", AlertActionStyle::Cancel);
    auto keep = AlertAction::make("Keep", AlertActionStyle::Default);
    auto remove = AlertAction::make("Delete", AlertActionStyle::Destructive);
    alert->addAction(cancel);
    alert->addAction(keep);
    alert->addAction(remove);
    s.root->present(alert, false);
    s.window->layoutIfNeeded();
    double yKeep = alert->buttonFor(*keep)->frame().y();
    double yRemove = alert->buttonFor(*remove)->frame().y();
    double yCancel = alert->buttonFor(*cancel)->frame().y();
    // Stacked actions keep their adding order, except Cancel, which moves to the bottom although
    // it was added first.
    EXPECT_LT(yKeep, yRemove);
    EXPECT_LT(yRemove, yCancel);
    EXPECT_EQ(alert->buttonFor(*remove)->currentTitleColor(), Color::rgb(1, 0.231, 0.188));
    // The presented card is exactly preferredCardSize tall, so layout sizes it to fit the three
    // rows.
    EXPECT_EQ(alert->view()->frame().height(), alert->preferredCardSize().height);
}

TEST(AlertController, PleaseWaitAlertKeepsAnAddedIndicatorAndCanBeDismissedFromCode)
{
    Stage s;
    // The alert has no title, only a message; the caller adds the spinner to the alert's view
    // itself.
    auto alert = AlertController::make(std::nullopt, "Please wait...");
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Medium);
    spinner->setFrame(Rect(10, 5, 50, 50));
    spinner->startAnimating();
    alert->view()->addSubview(spinner);
    bool done = false;
    s.root->present(alert, true, [&] { done = true; });
    s.driver.advance(0.3);
    EXPECT_TRUE(done);
    // The alert's own layout must not reparent, move or cover a subview the caller added: the
    // spinner stays last, with its frame unchanged.
    EXPECT_EQ(spinner->superview(), alert->view().get());
    EXPECT_EQ(spinner->frame(), Rect(10, 5, 50, 50));
    EXPECT_EQ(alert->view()->subviews().back(), spinner);
    EXPECT_EQ(spinner->window(), s.window.get());
    // Dismissing from code, without any action, removes the alert too.
    alert->dismiss(true);
    s.driver.advance(0.3);
    EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

TEST(AlertController, ActionSheetSitsAtTheBottomOnAPhone)
{
    Stage s;
    auto sheet = AlertController::make("Song", std::nullopt, AlertControllerStyle::ActionSheet);
    sheet->addAction(AlertAction::make("Share", AlertActionStyle::Default));
    sheet->addAction(AlertAction::make("Cancel", AlertActionStyle::Cancel));
    // On the phone profile an action sheet has no popover controller.
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
    s.root->present(sheet, true);
    s.driver.advance(0.4);
    Rect f = sheet->view()->frame();
    // The sheet is 16 points narrower than the window, and its bottom edge sits 8 points above the
    // bottom safe-area inset.
    EXPECT_DOUBLE_EQ(f.width(), 390 - 16);
    EXPECT_DOUBLE_EQ(f.maxY(), 844 - s.window->safeAreaInsets().bottom - 8);
    EXPECT_TRUE(s.driver.isVisible("alert.action.Cancel"));
}

TEST(AlertController, ActionSheetIsAPopoverOnATabletAndATapOutsideCancels)
{
    DeviceProfile saved = DeviceProfile::current();
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    {
        auto window = std::make_shared<Window>(Rect(0, 0, 820, 1180));
        TestDriver driver(window);
        auto root = std::make_shared<ViewController>();
        setRootViewController(*window, root);
        auto sheet = AlertController::make(std::nullopt, "Share", AlertControllerStyle::ActionSheet);
        bool cancelled = false;
        sheet->addAction(AlertAction::make("Copy", AlertActionStyle::Default));
        sheet->addAction(AlertAction::make("Cancel", AlertActionStyle::Cancel, [&](AlertAction&) { cancelled = true; }));
        ASSERT_NE(sheet->popoverPresentationController(), nullptr);
        sheet->popoverPresentationController()->setSourceView(root->view());
        // x 410 is the middle of the 820-point width, on the bottom edge; the popover must still
        // end at least 13 points above the bottom.
        sheet->popoverPresentationController()->sourceRect = Rect(410, 1180, 0, 0);
        root->present(sheet, false);
        // Inside a popover the Cancel action gets no button, yet a tap outside still runs its
        // handler and dismisses the sheet.
        EXPECT_EQ(driver.find("alert.action.Cancel"), nullptr);
        EXPECT_LE(sheet->view()->frame().maxY(), 1180 - 13);
        driver.tapAt({20, 20});
        driver.advance(0.5);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    DeviceProfile::setCurrent(saved);
}

TEST(AlertController, DisabledActionDoesNothing)
{
    Stage s;
    auto alert = AlertController::make("Title", "Message");
    bool ran = false;
    auto action = AlertAction::make("Go", AlertActionStyle::Default, [&](AlertAction&) { ran = true; });
    action->setEnabled(false);
    alert->addAction(action);
    s.root->present(alert, false);
    // A disabled action neither runs its handler nor dismisses: after a full second the alert is
    // still presented.
    alert->performAction(action);
    s.driver.advance(1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(s.root->presentedViewController(), alert);
}
