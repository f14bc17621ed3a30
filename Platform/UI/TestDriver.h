#pragma once
// Drives a view tree the way a user would, for tests: finds views by accessibility identifier,
// taps, drags, long-presses and types through the real hit-testing and touch delivery, moves the
// virtual clock, and reads what the views show.
//
//   auto window = std::make_shared<UI::Window>();
//   ... build the screen ...
//   UI::TestDriver driver(window);
//   ASSERT_TRUE(driver.tap("saveButton"));
//   driver.advance(0.3);
//   EXPECT_EQ(driver.text("statusLabel"), "Saved");
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/View.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace UI {

class TouchDispatcher;

class TestDriver {
public:
    // `root` is usually a Window; any view tree works.
    explicit TestDriver(std::shared_ptr<View> root);
    ~TestDriver();

    View& root() { return *root_; }

    // The view with that accessibility identifier (after a layout pass), or null.
    View* find(const std::string& id);
    template <class T> T* find(const std::string& id) { return dynamic_cast<T*>(find(id)); }
    // Like find, but throws std::runtime_error naming the identifier when it is missing or of
    // another class.
    View& require(const std::string& id);
    template <class T> T& require(const std::string& id)
    {
        T* v = dynamic_cast<T*>(&require(id));
        if (!v) throw std::runtime_error("view '" + id + "' has another class");
        return *v;
    }
    // In the tree, not hidden (nor any ancestor), alpha above 0.01.
    bool isVisible(const std::string& id);

    // Touches at the view's centre. False when the touch would land on another view (covered,
    // hidden, disabled for interaction) -- then nothing is sent.
    bool tap(const std::string& id);
    bool tap(View& view);
    // A tap at a point of the root.
    bool tapAt(const Point& rootPoint);
    bool touchDown(View& view);
    void touchUp();
    // Drags from `from` to `to` (the view's coordinates) in `steps` moves, advancing the clock by
    // `secondsPerStep` after each. False when the start point lands on another view.
    bool drag(View& view, const Point& from, const Point& to, int steps = 10, double secondsPerStep = 1.0 / 60);
    bool drag(const std::string& id, const Point& from, const Point& to, int steps = 10);
    // Holds a finger on the view's centre for `seconds` (clock advanced), then lifts it.
    bool longPress(View& view, double seconds);

    // Keyboard input for the first responder (the root must be a Window).
    void typeText(const std::string& text);
    void deleteBackward();

    // Moves the virtual clock in steps (animations see each step), running what falls due.
    void advance(double seconds, double step = 1.0 / 60);
    void runUntilIdle();

    // What a view shows: a label's text, a button's current title, a control's value.
    std::string text(const std::string& id);
    // The root as drawn now.
    std::shared_ptr<Image> screenshot(double scale = 0);
    bool saveScreenshot(const std::string& path, double scale = 0);

private:
    TouchDispatcher& dispatcher();
    bool landsOn(View& view, const Point& rootPoint);

    std::shared_ptr<View> root_;
    std::unique_ptr<TouchDispatcher> ownDispatcher_;
    Point downAt_;
};

} // namespace UI
