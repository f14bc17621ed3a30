/*
 * Checks a HostingController added as a child controller. Its DeclarativeView should sit inside
 * the host's view and follow the container's size. It should get onAppear and onDisappear calls,
 * and state changes should be counted only when a value actually changes.
 */
#include "Platform/UI/HostingController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace UI;

namespace {

// A column whose filled height is state; it remembers being shown.
class Column : public DeclarativeView {
public:
    // Assigning a value different from the current one is counted by stateChangeCount; 0 to 120
    // counts once.
    State<double> filled{*this, 0};
    int appeared = 0;
    int disappeared = 0;
    void onAppear() override
    {
        ++appeared;
        filled = 120; // restores a saved position
    }
    void onDisappear() override { ++disappeared; }
};

} // namespace

TEST(HostingController, EmbedsTheControlAsAChildAndTellsItWhenItAppears)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver(window);
    auto screen = std::make_shared<ViewController>();
    setRootViewController(*window, screen);
    auto container = std::make_shared<View>(Rect(20, 100, 100, 300));
    screen->view()->addSubview(container);

    auto column = std::make_shared<Column>();
    auto host = std::make_shared<HostingController>(column);
    screen->addChild(host);
    host->view()->setFrame(container->bounds());
    host->view()->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    container->addSubview(host->view());
    // The host's view is already in the container when didMove is called, and appearance is
    // checked only after both steps.
    host->didMove(screen.get());

    EXPECT_EQ(host->parent(), screen.get());
    EXPECT_EQ(column->superview(), host->view().get());
    EXPECT_EQ(column->frame(), Rect(0, 0, 100, 300));
    EXPECT_EQ(column->appeared, 1);
    EXPECT_EQ(column->filled.get(), 120);
    EXPECT_EQ(column->stateChangeCount(), 1u);
    // Setting the same value again changes nothing.
    column->filled = 120;
    EXPECT_EQ(column->stateChangeCount(), 1u);

    // Flexible width and height make the host view, and the column inside it, grow from 300 to 400
    // with the container.
    container->setFrame(Rect(20, 100, 100, 400));
    window->layoutIfNeeded();
    EXPECT_EQ(column->frame().height(), 400);

    // Clearing the root controller takes the screen off the window, which is expected to call
    // onDisappear once.
    setRootViewController(*window, nullptr);
    EXPECT_EQ(column->disappeared, 1);
}
