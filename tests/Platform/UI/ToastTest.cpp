/*
 * Tests toasts shown on a view: default and custom styles, centre, top and bottom placement, and
 * how long a toast stays. It also covers one-at-a-time queueing per view, early dismissal by tap,
 * and what happens when the host view is destroyed. Host supplies a 390 by 844 window with a
 * full-size screen view, driven by a TestDriver whose advance moves toasts through their lifetime.
 * Toast::show takes the view, message, duration, position, optional title, image, style and a
 * completion told whether the toast was tapped. The driver finds the parts by the identifiers
 * toast, toast.title and toast.message.
 */
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Toast.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UI;

namespace {

// window is declared before driver, so it exists when the driver is constructed.
struct Host {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
    std::shared_ptr<View> screen = std::make_shared<View>(Rect(0, 0, 390, 844));
    Host() { window->addSubview(screen); }
};

// Differs from the defaults in background, corner radius, alignment and shadow, so a test can tell
// the given style was applied.
ToastStyle appStyle()
{
    ToastStyle s;
    s.backgroundColor = Color::blackColor();
    s.messageColor = Color::whiteColor();
    s.cornerRadius = 5;
    s.messageAlignment = TextAlignment::Center;
    s.displayShadow = true;
    return s;
}

} // namespace

TEST(Toast, DefaultStyleHasItsOwnValues)
{
    ToastStyle s;
    // The default background is black at 0.8 alpha.
    EXPECT_EQ(s.backgroundColor, Color(0, 0, 0, 0.8));
    EXPECT_EQ(s.messageColor, Color::whiteColor());
    EXPECT_EQ(s.cornerRadius, 10);
    EXPECT_EQ(s.messageAlignment, TextAlignment::Left);
    EXPECT_FALSE(s.displayShadow);
}

TEST(Toast, CentredMessageStaysForItsDurationInTheGivenStyle)
{
    Host h;
    // Starts true so that the final check proves the completion was passed false.
    bool tapped = true;
    int completions = 0;
    Toast::show(*h.screen, "Internet not Available", 1.5, ToastPosition::Center, std::nullopt, nullptr, appStyle(),
                [&](bool t) {
                    tapped = t;
                    ++completions;
                });
    View* toast = Toast::activeToast(*h.screen);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->superview(), h.screen.get());
    // The centre of the 390 by 844 screen is (195,422).
    EXPECT_EQ(toast->center(), (Point{195, 422}));
    EXPECT_EQ(toast->backgroundColor(), Color::blackColor());
    EXPECT_EQ(toast->layer().cornerRadius(), 5);
    EXPECT_GT(toast->layer().shadowOpacity(), 0);
    EXPECT_EQ(h.driver.text("toast.message"), "Internet not Available");
    EXPECT_EQ(h.driver.find("toast.title"), nullptr);
    auto* message = h.driver.find<Label>("toast.message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(message->textColor(), Color::whiteColor());
    // At the end of its 1.5 seconds the toast is still in view. Half a second later it is gone and
    // the completion has run once.
    h.driver.advance(1.5);
    EXPECT_TRUE(h.driver.isVisible("toast"));
    h.driver.advance(0.5);
    EXPECT_EQ(Toast::activeToast(*h.screen), nullptr);
    EXPECT_EQ(h.driver.find("toast"), nullptr);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tapped);
}

TEST(Toast, SeveralToastsQueueOnTheirView)
{
    Host h;
    std::vector<std::string> done;
    // Taken by value, so each completion captures its own copy of the text.
    for (std::string text : {"one", "two", "three"}) {
        Toast::show(*h.screen, text, 1.0, ToastPosition::Bottom, std::nullopt, nullptr, ToastStyle(),
                    [&done, text](bool) { done.push_back(text); });
    }
    // The first toast shows at once and the other two wait, giving 2.
    EXPECT_EQ(Toast::queuedCount(*h.screen), 2u);
    EXPECT_EQ(h.driver.text("toast.message"), "one");
    // 1.5 seconds covers the 1-second duration plus up to half a second of removal.
    h.driver.advance(1.5);
    EXPECT_EQ(done, std::vector<std::string>{"one"});
    EXPECT_EQ(h.driver.text("toast.message"), "two");
    // Bottom: above the bottom safe area.
    View* toast = Toast::activeToast(*h.screen);
    // A bottom toast's lower edge sits 10 points above the bottom safe area.
    EXPECT_DOUBLE_EQ(toast->frame().maxY(), 844 - h.window->safeAreaInsets().bottom - 10);
    h.driver.advance(3);
    EXPECT_EQ(done, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(Toast, TapDismissesEarlyAndTitleAndImageShow)
{
    Host h;
    bool tapped = false;
    Toast::show(*h.screen, "Saved", 10, ToastPosition::Top, std::string("Done"),
                Image::filled({40, 40}, Color::redColor()), ToastStyle(), [&](bool t) { tapped = t; });
    h.driver.advance(0.3);
    EXPECT_EQ(h.driver.text("toast.title"), "Done");
    View* toast = Toast::activeToast(*h.screen);
    ASSERT_NE(toast, nullptr);
    EXPECT_GE(toast->frame().height(), 80 + 20);
    // A top toast sits 10 points below the top safe area.
    EXPECT_DOUBLE_EQ(toast->frame().y(), h.window->safeAreaInsets().top + 10);
    // The 10-second duration shows that the tap, not time, removes the toast. The completion
    // receives true.
    ASSERT_TRUE(h.driver.tap(*toast));
    h.driver.advance(0.3);
    EXPECT_TRUE(tapped);
    EXPECT_EQ(Toast::activeToast(*h.screen), nullptr);
}

TEST(Toast, ToastOnAViewThatGoesAwayIsDropped)
{
    Host h;
    auto temporary = std::make_shared<View>(Rect(0, 0, 200, 200));
    h.window->addSubview(temporary);
    bool completed = false;
    Toast::show(*temporary, "gone soon", 1, ToastPosition::Center, std::nullopt, nullptr, ToastStyle(),
                [&](bool) { completed = true; });
    // The second toast is queued behind the first and has no completion.
    Toast::show(*temporary, "never shown", 1, ToastPosition::Center);
    temporary->removeFromSuperview();
    // Releasing the last reference destroys the view while its toast and the queued one are still
    // pending.
    temporary.reset();
    h.driver.advance(3);
    // Dropped with its view: no completion, nothing left behind in the window.
    EXPECT_FALSE(completed);
    EXPECT_EQ(h.driver.find("toast"), nullptr);
}
