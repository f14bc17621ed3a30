#pragma once
// The view tree: a rectangle on screen with its own layer, subviews, layout pass, drawing, touch
// handling and gesture recognisers. Views live in std::shared_ptr; a view holds its subviews
// strongly and its superview weakly.
//
// Geometry lives in the view's layer (position = centre, bounds, transform about the centre).
// frame() is derived from them (under a transform: the bounding box of the transformed bounds);
// setting the transform changes neither the centre nor the bounds, so layout never sees it.
//
// Layout: setNeedsLayout() marks a view; layoutIfNeeded() runs the pass over the subtree:
//   1. the installed LayoutEngineHook (constraint solver), if any, gets solveIfNeeded(view);
//   2. each view marked as needing layout gets, in tree order (parents first), solveIfNeeded(view)
//      again and then layoutSubviews() (default: nothing);
//   3. the pass recurses into subviews that are marked or contain marked views.
// A change of a view's bounds size marks it as needing layout and, at once, moves and resizes its
// subviews by their autoresizing masks (those that translate the mask into constraints). A view
// attached to a window gets its pass before the next frame is drawn.
#include "Platform/UI/Color.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/LayoutAnchor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class Layer;
class Window;
class GestureRecognizer;
class GraphicsContext;
class Touch;
class Event;
class View;

// A key that is not typed text, with its modifiers. Shortcuts (Ctrl+C, ...) come as Character
// with the lower-case letter in `character`.
struct KeyPress {
    enum class Key { Character, Left, Right, Up, Down, Home, End, Backspace, Delete, Return, Escape, Tab };
    Key key = Key::Character;
    char character = 0;
    bool shift = false;
    bool control = false; // Ctrl (Cmd on a Mac keyboard)
    bool alt = false;
};

// The constraint engine's entry point into the layout pass. One hook is installed process-wide
// (View::setLayoutEngineHook); per-view data of the engine goes in View::layoutEngineState.
class LayoutEngineHook {
public:
    virtual ~LayoutEngineHook() = default;
    // Called by View::layoutIfNeeded() on `view` before any layoutSubviews() of the pass. The
    // engine solves the constraints that affect `view`'s subtree (it may walk up to the root) and
    // sets the frames of the views it positions. Called several times in one pass (for `view`
    // and for every view about to run layoutSubviews), so it must be cheap when nothing changed.
    virtual void solveIfNeeded(View& view) = 0;
    // A view was added to or removed from a superview (superview() already reflects it).
    // The engine drops constraints that no longer have a common ancestor, if it wants to.
    virtual void viewDidMoveToSuperview(View& /*view*/) {}
    // A view's intrinsic content size changed (labels when their text or font change).
    virtual void intrinsicContentSizeDidChange(View& /*view*/) {}
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

// How a view's frame follows its superview's bounds when the superview's size changes
// (used by the default layoutSubviews() for subviews that translate the mask).
namespace Autoresizing {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};
}

// Block-animation curves and options (see View::animate).
enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };
namespace AnimationOption {
enum : unsigned {
    None = 0,
    AllowUserInteraction = 1 << 0,   // animated views still receive touches
    BeginFromCurrentState = 1 << 1,  // start from the drawn value (always the case here)
    CurveEaseInOut = 0,
    CurveEaseIn = 1 << 16,
    CurveEaseOut = 2 << 16,
    CurveLinear = 3 << 16,
};
}
using AnimationOptions = unsigned;

class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // ---- Geometry (model values; see presentationFrame() for what is drawn) ----
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    Point center() const;
    void setCenter(const Point& center);
    // Applied about the centre when drawing and hit-testing; frame and layout do not change.
    AffineTransform transform() const;
    void setTransform(const AffineTransform& transform);
    // The frame as currently drawn (in-flight animations applied).
    Rect presentationFrame() const;

    // ---- Appearance ----
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    void setHidden(bool hidden);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    std::optional<Color> backgroundColor() const;
    void setBackgroundColor(std::optional<Color> color);
    // Colour for templated content (images of buttons and image views); inherited from the
    // superview when unset, system blue at the root.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    // The backing layer: corner radius, border, shadow, sublayers, layer animations.
    Layer& layer() const { return *layer_; }
    const std::shared_ptr<Layer>& layerPtr() const { return layer_; }

    // ---- Identity ----
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    // Accessibility label / text that tests can read; controls and labels fill it by default.
    virtual std::string accessibilityValue() const { return {}; }
    // The first view in this subtree (depth first, this view included) with that tag / identifier.
    View* viewWithTag(std::int64_t tag);
    View* viewWithAccessibilityIdentifier(const std::string& id);

    // ---- Tree ----
    View* superview() const { return superview_; }
    std::shared_ptr<View> superviewPtr() const { return superview_ ? superview_->shared_from_this() : nullptr; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adding a view that has another superview moves it. Adding an ancestor is ignored.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // The window the view is in (the root of its tree, when that root is a Window).
    Window* window() const;
    // Hooks for subclasses.
    virtual void didAddSubview(View& /*subview*/) {}
    virtual void willRemoveSubview(View& /*subview*/) {}
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // ---- Layout ----
    virtual void layoutSubviews();
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool value);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    // Insets of the screen's unsafe areas (status bar, home indicator) that overlap this view:
    // the window gives the device profile's insets; descendants get what overlaps them.
    virtual EdgeInsets safeAreaInsets() const;
    // -1 in a dimension: no intrinsic size in that dimension.
    static constexpr double noIntrinsicMetric = -1;
    virtual Size intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();
    virtual Size sizeThatFits(const Size& size) const;
    void sizeToFit();

    // Per-view data of the constraint engine. Owned by the view, opaque to it.
    std::shared_ptr<void> layoutEngineState;
    static void setLayoutEngineHook(std::shared_ptr<LayoutEngineHook> hook);
    static LayoutEngineHook* layoutEngineHook();

    // ---- Drawing ----
    void setNeedsDisplay();
    void setNeedsDisplay(const Rect& rect);
    // Custom drawing in the view's bounds coordinates, after the background colour and before the
    // sublayers and subviews. `dirtyRect` is the part that needs drawing (may be all of bounds).
    // Subclasses override it; the base draws nothing (and is not called again once it ran).
    virtual void draw(const Rect& dirtyRect, GraphicsContext& context);

    // ---- Coordinates ----
    // `to`/`from` null: the window (root) coordinates.
    Point convertPointTo(const Point& point, const View* to) const;
    Point convertPointFrom(const Point& point, const View* from) const;
    Rect convertRectTo(const Rect& rect, const View* to) const;
    Rect convertRectFrom(const Rect& rect, const View* from) const;

    // ---- Events ----
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // The deepest visible, interactive view containing `point` (in this view's coordinates),
    // front-most subviews first; null when none. Hidden views, views with alpha < 0.01, views with
    // interaction off and views in a block animation without AllowUserInteraction are skipped.
    virtual View* hitTest(const Point& point, const Event* event);
    virtual bool pointInside(const Point& point, const Event* event) const;
    // Touches not taken by a gesture recogniser; the default passes them to the superview.
    virtual void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);
    virtual void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);
    virtual void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);
    virtual void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event);

    // Whether this view (hit by a touch) keeps `recognizer` of an ancestor from seeing the touch.
    // Controls keep taps (and sliders drags and swipes) to themselves.
    virtual bool preventsGestureOfAncestor(const GestureRecognizer& /*recognizer*/) const { return false; }

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Keyboard focus: the window sends typed text to its first responder.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    virtual void insertText(const std::string& /*text*/) {}
    virtual void deleteBackward() {}
    // Keys that are not typed text (arrows, deletion, shortcuts) for the first responder; the
    // default passes them to the superview. True when handled.
    virtual bool pressKey(const KeyPress& key);
    // The mouse wheel over the view (`delta` in points, positive: towards the content's end); the
    // default passes it to the superview. True when something scrolled.
    virtual bool scrollWheel(const Point& delta);
    // Called after the view became / stopped being its window's first responder.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // Makes the first responder in this subtree resign (keyboard down). True when none is left.
    bool endEditing(bool force);

    // ---- Block animations (on the main loop's clock) ----
    // Property changes made inside `animations` (alpha, frame, bounds, centre, transform,
    // background colour, and frames set by a layout pass run inside) take their model value at
    // once and are drawn moving from their drawn value to it. `completion(finished)` runs on the
    // main loop when all of them end; finished is false when one was interrupted by a newer
    // animation of the same property or removed. With no animated change the completion runs on
    // the next pass of the loop with finished true.
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animate(double duration, Animations animations, Completion completion = {});
    static void animate(double duration, double delay, AnimationOptions options, Animations animations,
                        Completion completion = {});
    // Spring timing: `dampingRatio` 1 = critically damped (no overshoot), smaller bounces;
    // `initialVelocity` in units of the whole change per second.
    static void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                                  AnimationOptions options, Animations animations, Completion completion = {});
    // Runs `changes` with animations off (inside an animation block too).
    static void performWithoutAnimation(const Animations& changes);
    // True while the view has block animations in flight.
    bool isAnimating() const;
    // Whether the in-flight block animations let touches through.
    bool animationAllowsUserInteraction() const;

    // ---- Layout engine section ----
    // Members the constraint engine needs on every view go here (owned by the layout code).
    // Defined in LayoutAnchor.cpp.
    LayoutXAxisAnchor leadingAnchor() const;
    LayoutXAxisAnchor trailingAnchor() const;
    LayoutXAxisAnchor centerXAnchor() const;
    LayoutYAxisAnchor topAnchor() const;
    LayoutYAxisAnchor bottomAnchor() const;
    LayoutYAxisAnchor centerYAnchor() const;
    LayoutDimension widthAnchor() const;
    LayoutDimension heightAnchor() const;
    LayoutGuide safeAreaLayoutGuide() const;
    // How strongly the view keeps to its intrinsic size: hugging resists growing (default 250),
    // compression resistance resists shrinking (default 750).
    float contentHuggingPriority(LayoutAxis axis) const;
    void setContentHuggingPriority(float priority, LayoutAxis axis);
    float contentCompressionResistancePriority(LayoutAxis axis) const;
    void setContentCompressionResistancePriority(float priority, LayoutAxis axis);
    // The active constraints that involve this view or its safe-area guide.
    std::vector<std::shared_ptr<LayoutConstraint>> constraints() const;

private:
    friend class Layer;
    friend class Window;
    void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
    void markSubtreeNeedsLayout();
    void layoutSubtree();
    void notifyMovedToWindow();
    void boundsSizeChanged(const Size& oldSize);
    void autoresizeSubviews(const Size& oldSize);

    std::shared_ptr<Layer> layer_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    std::optional<Color> tintColor_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::string accessibilityIdentifier_;
    std::int64_t tag_ = 0; // 64-bit: identifiers such as a song's persistent id travel in it
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool translatesAutoresizingMask_ = true;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = true;
    bool subtreeNeedsLayout_ = true;
    bool inLayout_ = false;
    bool drawsNothing_ = false; // draw() is the base one
};

} // namespace UI
