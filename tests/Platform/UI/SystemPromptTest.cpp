// System dialogs one at a time: the permission prompts and the store's rating card.
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Foundation/WallClock.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/MusicLibraryPrompt.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/SystemDialogQueue.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace UI;

namespace {

// Records only the two activation callbacks, in order, so tests can compare the exact resign and
// become-active sequence around each dialog.
class CountingDelegate : public ApplicationDelegate {
public:
    void applicationDidBecomeActive(Application&) override { events.push_back("didBecomeActive"); }
    void applicationWillResignActive(Application&) override { events.push_back("willResignActive"); }
    std::vector<std::string> events;
};

// Button 0 is "Don't Allow" and button 1 is "Allow", so in these tests an answer of 1 means
// allowed and 0 means refused; the message is empty.
SystemPromptRequest request(const std::string& title)
{
    return {title, "", {"Don't Allow", "Allow"}};
}

class SystemPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::WallClock::setOriginForTesting(QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        StoreReviewController::resetForTesting();
        // An empty script means prompts wait for a press on screen rather than being answered
        // automatically.
        SystemPrompt::setScript({});
        Application::shared().resetForTesting();
        // The storyboard must exist before launch, which is given its name to build the window's
        // root.
        Storyboard::define("SystemPromptTestMain")
            .scene("Root", [](Storyboard&) { return std::make_shared<ViewController>(); })
            .initial("Root");
        Application::shared().launch(delegate, "SystemPromptTestMain");
        driver = std::make_unique<TestDriver>(delegate->window);
        driver->advance(0.1);
        // Cleared after launch has run so that only events caused by the test are compared.
        delegate->events.clear();
    }
    void TearDown() override
    {
        StoreReviewController::resetForTesting();
        SystemPrompt::setScript({});
        driver.reset();
        Application::shared().resetForTesting();
        // Runs queued main-loop work before the storyboard is removed and the clock is unpinned.
        Foundation::MainLoop::instance().runUntilIdle();
        Storyboard::remove("SystemPromptTestMain");
        Foundation::WallClock::resetForTesting();
    }
    Window& window() { return *delegate->window; }
    // The prompt on screen, if any.
    std::shared_ptr<AlertController> alert() { return std::dynamic_pointer_cast<AlertController>(topPresentedViewController(window())); }
    // Presses the prompt's button `index` as the person does.
    bool press(int index)
    {
        auto a = alert();
        // Returns false with no alert or an out-of-range index, so ASSERT_TRUE(press(n)) fails at
        // the press.
        if (!a || index >= static_cast<int>(a->actions().size())) return false;
        a->performAction(a->actions()[static_cast<std::size_t>(index)]);
        // 0.5 s lets the alert go away and any dialog waiting behind it come up.
        driver->advance(0.5);
        return true;
    }

    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    std::unique_ptr<TestDriver> driver;
};

} // namespace

// The rating card is already up when the prompt is asked for: the prompt must wait without
// showing, without answering itself and without resigning the app. It shows and resigns the app
// only once the card is closed.
TEST_F(SystemPromptTest, APromptWaitsForTheRatingCardAndMakesTheAppInactiveOnlyWhenItShows)
{
    StoreReviewController::requestReview();
    driver->advance(0.3);
    ASSERT_TRUE(StoreReviewController::isShowing());

    int answer = -1;
    SystemPrompt::show(request("Notifications"), [&](int button) { answer = button; });
    // The waiting prompt is named in the log.
    auto waiting = Foundation::platformLogEntries("dialogs");
    EXPECT_NE(std::find(waiting.begin(), waiting.end(), "dialogs: prompt \"Notifications\" waits for the dialog on screen"),
              waiting.end());
    driver->advance(2.0);
    EXPECT_FALSE(SystemPrompt::isShowing());
    EXPECT_FALSE(alert()) << "the prompt opened on top of the rating card";
    EXPECT_EQ(answer, -1) << "the prompt answered by itself";
    EXPECT_TRUE(delegate->events.empty());

    ASSERT_TRUE(driver->tap("reviewNotNow"));
    // 0.6 s covers the card closing and the waiting prompt coming up, after which willResignActive
    // is the only event.
    driver->advance(0.6);
    EXPECT_FALSE(StoreReviewController::isShowing());
    ASSERT_TRUE(alert());
    EXPECT_TRUE(SystemPrompt::isShowing());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"willResignActive"}));
    ASSERT_TRUE(press(1));
    // Pressing Allow (button 1) reaches the callback and brings the matching didBecomeActive.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"willResignActive", "didBecomeActive"}));

    // The other way round: a card asked for while a prompt shows comes up once it is answered.
    Foundation::MainLoop::instance().advance(30 * 24 * 3600.0);
    SystemPrompt::show(request("Photos"), [&](int button) { answer = button; });
    driver->advance(0.5);
    // Asked while the "Photos" prompt is on screen, the card waits behind it and comes up only
    // after the prompt is refused with button 0.
    StoreReviewController::requestReview();
    driver->advance(0.5);
    EXPECT_FALSE(StoreReviewController::isShowing());
    ASSERT_TRUE(press(0));
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(StoreReviewController::isShowing());
}

// Both prompts are queued before any advance; only "First" shows, "Second" follows once it is
// answered, and each gets its own resign and become-active pair instead of one pair spanning both.
TEST_F(SystemPromptTest, PromptsComeOneAfterTheOtherEachWithItsOwnActivation)
{
    std::vector<std::pair<std::string, int>> answers;
    for (const char* title : {"First", "Second"})
        SystemPrompt::show(request(title), [&answers, title](int button) { answers.emplace_back(title, button); });
    driver->advance(0.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "First");
    ASSERT_TRUE(press(1));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Second");
    ASSERT_TRUE(press(0));
    EXPECT_FALSE(alert());
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, int>>{{"First", 1}, {"Second", 0}}));
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"willResignActive", "didBecomeActive", "willResignActive", "didBecomeActive"}));
}

TEST_F(SystemPromptTest, APromptOverAPresentedScreenWaitsForThePerson)
{
    auto sheet = std::make_shared<ViewController>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
    // Presented animated, so the sheet is still sliding in when the prompt is asked for.
    rootViewController(window())->present(sheet, true);
    int answer = -1;
    SystemPrompt::show(request("Tracking"), [&](int button) { answer = button; }); // while the sheet slides in
    driver->advance(2.0);
    EXPECT_EQ(answer, -1) << "the prompt answered by itself";
    ASSERT_TRUE(alert());
    ASSERT_TRUE(press(1));
    EXPECT_EQ(answer, 1);
    // After the answer the sheet is again the top controller, so the alert was on top of it and
    // left it in place.
    EXPECT_EQ(topPresentedViewController(window()), sheet);

    // Whatever the prompt stood on goes away: the prompt counts as refused and the next one shows.
    SystemPrompt::show(request("Photos"), [&](int button) { answer = button; });
    int second = -1;
    // "Photos" goes on screen over the sheet and "Music" waits behind it.
    SystemPrompt::show(request("Music"), [&](int button) { second = button; });
    driver->advance(0.5);
    ASSERT_TRUE(alert());
    // Dismissing the root's presentation without animation takes the sheet and the alert on it
    // away; "Photos" is then answered 0, as refused, and "Music" comes up.
    rootViewController(window())->dismiss(false);
    driver->advance(0.5);
    EXPECT_EQ(answer, 0);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Music");
    ASSERT_TRUE(press(1));
    EXPECT_EQ(second, 1);
}

TEST_F(SystemPromptTest, TheScriptIsAskedWhenThePromptsTurnComes)
{
    std::vector<std::string> asked;
    // The script answers every prompt with 1 and records which titles it was asked about.
    SystemPrompt::setScript([&](const SystemPromptRequest& r) -> std::optional<int> {
        asked.push_back(r.title);
        return 1;
    });
    StoreReviewController::requestReview();
    int answer = -1;
    SystemPrompt::show(request("Notifications"), [&](int button) { answer = button; });
    driver->advance(1.0);
    // The rating card is up, so the script is not called yet: it is consulted only when the
    // prompt's turn in the queue comes.
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(driver->tap("reviewNotNow"));
    driver->advance(0.6);
    EXPECT_EQ(asked, (std::vector<std::string>{"Notifications"}));
    EXPECT_EQ(answer, 1);
    // A scripted answer still gives one resign and one become-active, as a pressed one does.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"willResignActive", "didBecomeActive"}));
    EXPECT_FALSE(SystemDialogQueue::isBusy());

    // Two answered at once, one behind the other: still one activation each.
    delegate->events.clear();
    std::vector<int> answers;
    for (const char* title : {"Photos", "Music"})
        SystemPrompt::show(request(title), [&](int button) { answers.push_back(button); });
    driver->advance(0.5);
    // Both scripted prompts are answered within the same 0.5 s, each still with its own activation
    // pair.
    EXPECT_EQ(answers, (std::vector<int>{1, 1}));
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"willResignActive", "didBecomeActive", "willResignActive", "didBecomeActive"}));
}

TEST_F(SystemPromptTest, APromptAskedWhileItsScreenIsPresentingOrDismissingShowsOnceThatEnds)
{
    // Whoever asks, the prompt goes through the same turn: nothing is answered, stored or made
    // inactive while the screen under it moves; it shows once the move ends, and only the person's
    // answer is kept.
    struct Asker {
        const char* name;
        std::function<void()> ask;
        std::function<std::string()> stored; // what the platform keeps for this permission
    };
    int plainAnswer = -1;
    const Asker askers[] = {
        {"notifications",
         [] {
             UserNotificationCenter::current().requestAuthorization(NotificationAuthorizationOption::Alert,
                                                                    [](bool, std::optional<std::string>) {});
         },
         [] {
             switch (UserNotificationCenter::storedAuthorizationStatus()) {
             case NotificationAuthorizationStatus::NotDetermined: return std::string("notDetermined");
             case NotificationAuthorizationStatus::Authorized: return std::string("authorized");
             default: return std::string("other");
             }
         }},
        {"music library", [] { Media::LibraryAuthorization::requestAuthorization([](Media::AuthorizationStatus) {}); },
         [] { return Media::toString(Media::LibraryAuthorization::status()); }},
        {"any other prompt",
         [&] { SystemPrompt::show(request("Tracking"), [&](int button) { plainAnswer = button; }); },
         [&] { return plainAnswer < 0 ? std::string("notDetermined") : plainAnswer == 1 ? "authorized" : "other"; }},
    };
    struct Moment {
        const char* name;
        bool dismissing; // else the full-screen controller is still sliding in
    };
    // The prompt is asked for 0.05 s into either an animated dismissal or an animated full-screen
    // presentation.
    const Moment moments[] = {{"during a dismissal", true}, {"during a presentation", false}};
    // Installed once for the whole loop and cleared at the end with setPrompt({}).
    installMusicLibraryPrompt();
    for (const auto& asker : askers) {
        for (const auto& moment : moments) {
            SCOPED_TRACE(std::string(asker.name) + ", " + moment.name);
            // Every combination starts with nothing stored and no answer.
            UserNotificationCenter::resetForTesting();
            Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
            plainAnswer = -1;
            auto root = rootViewController(window());
            auto cover = std::make_shared<ViewController>();
            cover->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
            root->present(cover, true);
            // The cover is first given 1 s to finish presenting, and then its animated dismissal
            // is started.
            if (moment.dismissing) {
                driver->advance(1.0);
                cover->dismiss(true);
            }
            driver->advance(0.05);
            delegate->events.clear();
            // Cleared just before asking, so the checks below see only what the ask causes.
            Foundation::clearPlatformLog();
            asker.ask();
            driver->advance(0.1); // the move is not over yet
            EXPECT_FALSE(alert());
            EXPECT_FALSE(SystemPrompt::isShowing());
            EXPECT_TRUE(delegate->events.empty());
            EXPECT_EQ(asker.stored(), "notDetermined");

            // Waiting the presentation duration plus 0.3 s means the move has ended and the prompt
            // has had time to come up.
            driver->advance(PresentationController::kDuration + 0.3);
            ASSERT_TRUE(alert());
            // When dismissing, the cover is gone and the alert sits on the root; when presenting,
            // it sits on the cover.
            EXPECT_EQ(alert()->presentingViewController(), moment.dismissing ? root : cover);
            EXPECT_TRUE(SystemPrompt::isShowing());
            EXPECT_EQ(delegate->events, (std::vector<std::string>{"willResignActive"}));
            EXPECT_EQ(asker.stored(), "notDetermined");
            auto log = Foundation::platformLogEntries("prompt");
            // No "refused" line in the "prompt" log shows the wait was not treated as a refusal.
            EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
                return line.find("refused") != std::string::npos;
            }));

            ASSERT_TRUE(press(1));
            // The stored status may change after the press returns, so the loop is run until it
            // does and the result of runUntil is asserted.
            ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return asker.stored() != "notDetermined"; }));
            EXPECT_EQ(asker.stored(), "authorized");
            // In the presentation case the cover is still up; it is dismissed without animation so
            // the next combination starts from the root alone.
            if (!moment.dismissing) {
                cover->dismiss(false);
                driver->advance(0.5);
            }
        }
    }
    // Puts the global authorization state back for later tests.
    Media::LibraryAuthorization::setPrompt({});
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
    UserNotificationCenter::resetForTesting();
}

TEST_F(SystemPromptTest, APromptThatCannotGoOnScreenWaitsForTheNextTransitionInsteadOfAnswering)
{
    // The root's view is out of the window for a moment: nothing can be presented on it.
    auto root = rootViewController(window());
    auto rootView = root->view();
    // With the root's view out of the window, presenting the alert fails and a console line
    // starting "Attempt to present" is logged.
    rootView->removeFromSuperview();
    int answer = -1;
    TestSupport::LogCapture log;
    SystemPrompt::show(request("Notifications"), [&](int button) { answer = button; });
    driver->advance(2.0);
    EXPECT_TRUE(log.containsPrefix("Attempt to present"));
    EXPECT_EQ(answer, -1);
    EXPECT_FALSE(alert());
    // The prompt is neither answered nor dropped: the queue stays busy holding it.
    EXPECT_TRUE(SystemDialogQueue::isBusy());

    // The view comes back; the prompt tries again when a transition next ends (here in another window).
    window().insertSubview(rootView, 0);
    auto other = std::make_shared<Window>(Rect(0, 0, 200, 200));
    auto otherRoot = std::make_shared<ViewController>();
    setRootViewController(*other, otherRoot);
    auto sheet = std::make_shared<ViewController>();
    // A presentation in an unrelated window ends a transition, and that is what makes the waiting
    // prompt try again.
    otherRoot->present(sheet, false);
    driver->advance(0.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(answer, -1);
    ASSERT_TRUE(press(0));
    EXPECT_EQ(answer, 0);
    // Clears the other window's root before it is destroyed.
    setRootViewController(*other, nullptr);
}

TEST(SystemPromptWithoutWindow, IsRefused)
{
    // After the reset there is no key window to present on.
    Application::shared().resetForTesting();
    ASSERT_EQ(Window::keyWindow(), nullptr);
    int answer = -1;
    SystemPrompt::show(request("Notifications"), [&](int button) { answer = button; });
    // With nowhere to show, the prompt is answered 0, as refused, once the loop runs, and the
    // queue is left free.
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(SystemPrompt::isShowing());
    EXPECT_FALSE(SystemDialogQueue::isBusy());
}
