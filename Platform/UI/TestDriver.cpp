/*
 * Drives a view tree like a user for tests. Each lookup runs a layout pass first, then finds views
 * by accessibility identifier. Touches go through a TouchDispatcher: the window's own when the
 * root is a Window, otherwise one made for the root on first use. Touch helpers hit-test the
 * target point first and send nothing when another view would receive it. touchDown stores its
 * point so the next touchUp lifts the finger at the same spot, so the two go in pairs in that
 * order. Time moves through the shared main loop in small steps.
 */
#include "Platform/UI/TestDriver.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/TouchDispatcher.h"
#include "Platform/UI/Window.h"

namespace UI {

TestDriver::TestDriver(std::shared_ptr<View> root) : root_(std::move(root)) {}
TestDriver::~TestDriver() = default;

TouchDispatcher& TestDriver::dispatcher()
{
    // A Window root keeps its own dispatcher; any other root gets one made once and kept, so a
    // touch sequence spread over several calls reaches the same dispatcher.
    if (auto* w = dynamic_cast<Window*>(root_.get())) return w->touchDispatcher();
    if (!ownDispatcher_) ownDispatcher_ = std::make_unique<TouchDispatcher>(*root_);
    return *ownDispatcher_;
}

View* TestDriver::find(const std::string& id)
{
    // Layout runs first so views added since the last pass have frames before lookup and
    // hit-testing.
    root_->layoutIfNeeded();
    return root_->viewWithAccessibilityIdentifier(id);
}

View& TestDriver::require(const std::string& id)
{
    View* v = find(id);
    if (!v) throw std::runtime_error("no view with accessibility identifier '" + id + "'");
    return *v;
}

bool TestDriver::isVisible(const std::string& id)
{
    View* v = find(id);
    if (!v) return false;
    // Walks from the view up to the root; any hidden view or alpha of 0.01 or less on the way
    // makes it invisible.
    for (View* p = v; p; p = p->superview()) {
        if (p->isHidden() || p->alpha() <= 0.01) return false;
    }
    return true;
}

bool TestDriver::landsOn(View& view, const Point& rootPoint)
{
    // The touch counts as landing on the view when the hit view lies in the view's subtree.
    View* hit = root_->hitTest(rootPoint, nullptr);
    return hit && hit->isDescendantOf(&view);
}

bool TestDriver::tap(const std::string& id)
{
    View* v = find(id);
    // A missing identifier returns false instead of throwing.
    return v && tap(*v);
}

bool TestDriver::tap(View& view)
{
    if (!touchDown(view)) return false;
    touchUp();
    return true;
}

bool TestDriver::tapAt(const Point& p)
{
    root_->layoutIfNeeded();
    // Only checks that some view is under the point, not which one.
    if (!root_->hitTest(p, nullptr)) return false;
    dispatcher().touchDown(p);
    dispatcher().touchUp(p);
    return true;
}

bool TestDriver::touchDown(View& view)
{
    root_->layoutIfNeeded();
    Rect b = view.bounds();
    Point p = view.convertPointTo(b.center(), root_.get());
    if (!landsOn(view, p)) return false;
    // Kept so touchUp lifts at the point where the touch went down.
    downAt_ = p;
    dispatcher().touchDown(p);
    return true;
}

void TestDriver::touchUp() { dispatcher().touchUp(downAt_); }

bool TestDriver::drag(View& view, const Point& from, const Point& to, int steps, double secondsPerStep)
{
    root_->layoutIfNeeded();
    Point a = view.convertPointTo(from, root_.get());
    Point b = view.convertPointTo(to, root_.get());
    if (!landsOn(view, a)) return false;
    auto& d = dispatcher();
    d.touchDown(a);
    // Steps are clamped to at least one. Example: 10 steps from (0,0) to (100,0) move to x = 10,
    // 20, ..., 100, so the last move reaches the end point before the lift.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double f = double(i) / steps;
        // The clock moves before each move, so a 10-step drag at 1/60 s spans 10/60 s of virtual
        // time.
        if (secondsPerStep > 0) advance(secondsPerStep, secondsPerStep);
        d.touchMove({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
    }
    d.touchUp(b);
    return true;
}

bool TestDriver::drag(const std::string& id, const Point& from, const Point& to, int steps)
{
    View* v = find(id);
    // This overload always uses the default 1/60 s per step.
    return v && drag(*v, from, to, steps);
}

bool TestDriver::longPress(View& view, double seconds)
{
    if (!touchDown(view)) return false;
    // The hold moves the clock in 1/60 s steps before lifting.
    advance(seconds);
    touchUp();
    return true;
}

void TestDriver::typeText(const std::string& text)
{
    // Does nothing when the root is not a Window.
    if (auto* w = dynamic_cast<Window*>(root_.get())) w->typeText(text);
}

void TestDriver::deleteBackward()
{
    if (auto* w = dynamic_cast<Window*>(root_.get())) w->deleteBackward();
}

void TestDriver::advance(double seconds, double step)
{
    auto& loop = Foundation::MainLoop::instance();
    // The target is fixed up front. A step of zero or less means one jump. Example: advance(0.05)
    // runs three steps of 1/60, the last clamped to what remains; the 1e-9 slack keeps rounding
    // error from adding an extra tiny step.
    const double target = loop.now() + seconds;
    if (step <= 0) step = seconds;
    while (loop.now() < target - 1e-9) loop.advance(std::min(step, target - loop.now()));
}

void TestDriver::runUntilIdle() { Foundation::MainLoop::instance().runUntilIdle(); }

std::string TestDriver::text(const std::string& id)
{
    View* v = find(id);
    // A missing view reads as an empty string.
    return v ? v->accessibilityValue() : std::string();
}

std::shared_ptr<Image> TestDriver::screenshot(double scale)
{
    // A Window renders itself; any other root is drawn through snapshot.
    if (auto* w = dynamic_cast<Window*>(root_.get())) return w->renderImage(scale);
    return snapshot(*root_, scale);
}

bool TestDriver::saveScreenshot(const std::string& path, double scale)
{
    auto img = screenshot(scale);
    // False when no image was made or the PNG could not be written.
    return img && img->writePNG(path);
}

} // namespace UI
