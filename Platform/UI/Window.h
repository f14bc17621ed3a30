#pragma once
// The window: the root of a view tree, sized to the main screen. It runs the layout pass and
// the frames of animations on the main loop, tracks what needs repainting, routes touches and
// typed text, and -- once shown with makeKeyAndVisible() on a window system -- draws itself in a
// native window scaled to fit the desktop (mouse = touches, keyboard = text). Without a native
// window the same tree renders to images (renderImage), or -- for tests -- to an offscreen
// surface painted the way the native window is.
#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QRect;

namespace UI {

class Image;
class TouchDispatcher;

// Posted on the default centre (sender: the window) when the native window is minimised and when
// it comes back; the application turns them into background / foreground.
inline constexpr const char* kWindowDidMinimize = "UI.WindowDidMinimize";
inline constexpr const char* kWindowDidRestore = "UI.WindowDidRestore";

class Window : public View, public LayerHost {
public:
    // A window the size of the main screen.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    // Makes it the key window and shows it in a native window (with a QGuiApplication and the
    // main loop's real driver; on the virtual clock frames are only accounted for).
    void makeKeyAndVisible();
    bool isVisible() const { return visible_; }
    // The window made key last, if it still exists.
    static Window* keyWindow();

    View* firstResponder() const;
    void setFirstResponder(View* view);
    // Sends typed text / a backspace to the first responder (no-op without one).
    void typeText(const std::string& text);
    void deleteBackward();
    // Sends a key to the first responder (false when none took it), and the mouse wheel to the
    // view under `point` (window coordinates).
    bool sendKey(const KeyPress& key);
    bool sendScrollWheel(const Point& point, const Point& delta);

    EdgeInsets safeAreaInsets() const override;
    TouchDispatcher& touchDispatcher();

    // Runs the pending layout pass and animation frame bookkeeping now (normally done by the
    // window's frame tick before each repaint).
    void displayIfNeeded();
    // Everything as drawn now, at `scale` pixels per point (0: the screen's scale).
    std::shared_ptr<Image> renderImage(double scale = 0);
    // The area (window coordinates) waiting to be repainted, and the one repainted last.
    Rect pendingDirtyRect() const { return dirty_; }
    Rect lastRepaintedRect() const { return lastRepainted_; }
    // How many frames the native window has painted.
    int paintedFrameCount() const { return paintedFrames_; }
    // Every repaint so far, native or accounted for on the virtual clock: how many frame ticks
    // repainted something and the area they covered (square points). A window at rest adds nothing.
    std::uint64_t repaintCount() const { return repaints_; }
    double repaintedArea() const { return repaintedArea_; }
    // Called once after the native window painted its first frame.
    std::function<void()> onFirstFrame;
    // The native window's scale of points to desktop pixels (fitted to the desktop at show time).
    double nativeFitScale() const { return fitScale_; }
    // Grabs what the window system shows for the native window (empty when not shown).
    std::shared_ptr<Image> grabNativeWindow() const;

    // On the virtual clock a shown window paints nothing. An offscreen surface stands in for the
    // native window there: once it is on, every frame asks for its dirty area to be painted and
    // the paint follows kPaintDelay later, as a window system's paint event follows its request
    // (input and timers due in between come first). The surface keeps its pixels between paints,
    // so only what is repainted changes; surfaceImage() is what it shows now (null when off).
    // `scale`: pixels per point (0: the screen's scale).
    void useOffscreenSurface(double scale = 0);
    std::shared_ptr<Image> surfaceImage() const;
    static constexpr double kPaintDelay = 0.005;

    // ---- LayerHost ----
    void invalidateRect(const Rect& rect) override;
    void layerStartedAnimating(Layer& layer) override;
    void layoutRequested() override;

    // Whether the window is minimised. The native window reports its state here (tests call it
    // to stand for the window manager); a change posts kWindowDidMinimize / kWindowDidRestore.
    bool isMinimized() const { return minimized_; }
    void setMinimized(bool minimized);

    // The native window asks for these. paintInto draws the area `dirty` (points) as it is now;
    // whatever else changed since the frame asked for the paint stays pending for the next frame.
    void paintInto(QPainter& painter, const Rect& dirty);
    void nativeClosed();

private:
    void scheduleFrame();
    void frameTick();
    void trackAnimations();
    void paintArea(QPainter& painter, const Rect& dirty, double scale, const QRect& device);
    void paintSurface();

    struct Native;
    std::unique_ptr<Native> native_;
    struct Surface;
    std::unique_ptr<Surface> surface_;
    std::unique_ptr<TouchDispatcher> dispatcher_;
    std::weak_ptr<View> firstResponder_;
    std::vector<std::pair<std::weak_ptr<Layer>, Rect>> animating_;
    Rect dirty_;
    Rect lastRepainted_;
    std::uint64_t frameBlock_ = 0;
    bool frameScheduled_ = false;
    bool visible_ = false;
    bool minimized_ = false;
    int paintedFrames_ = 0;
    std::uint64_t repaints_ = 0;
    double repaintedArea_ = 0;
    double fitScale_ = 1;
};

} // namespace UI
