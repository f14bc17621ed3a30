#pragma once
// Modal presentation. ViewController::present puts the presented controller's view in a
// container view on top of the window (above the root and earlier presentations); the
// presentation controller decides where the view goes and how it comes and goes:
//
//   FullScreen      the whole window; slides up from the bottom; once on screen the presenting
//                   controller's view leaves the window (it disappears) until the dismissal.
//   OverFullScreen  the whole window; the presenting controller stays on screen.
//   PageSheet, FormSheet, Automatic
//                   a sheet: on a phone a card from just below the top safe area to the bottom
//                   (rounded top corners), on a tablet a centred card; over a dimmed backdrop;
//                   slides up from the bottom.
//   Popover         on a tablet a card beside its source rectangle (sourceView / sourceRect) on
//                   the side its permitted arrow directions allow, fading in; with no permitted
//                   direction it has no arrow and sits centred on the source rectangle (kept on
//                   screen). A tap outside it dismisses it. On a phone it is shown as a sheet.
//
// Completions run after the transition, on a later pass of the main loop, also when not animated.
#include "Platform/UI/Geometry.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>

namespace UI {

class View;

namespace PopoverArrowDirection {
enum : unsigned {
    Up = 1 << 0,    // the arrow points up: the popover lies below its source
    Down = 1 << 1,  // above its source
    Left = 1 << 2,  // right of its source
    Right = 1 << 3, // left of its source
    Any = 15,
    Unknown = 0,
};
}

// Where a popover points to. Made by ViewController::popoverPresentationController() when the
// controller's style is Popover.
class PopoverPresentationController {
public:
    // Held weakly; with no source view the popover is centred.
    void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }
    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    // In the source view's coordinates; empty (the default) means the source view's bounds.
    Rect sourceRect;
    unsigned permittedArrowDirections = PopoverArrowDirection::Any;
    // The side chosen at presentation (Unknown before, or when centred / shown as a sheet).
    unsigned arrowDirection() const { return arrowDirection_; }

private:
    friend class PresentationController;
    std::weak_ptr<View> sourceView_;
    unsigned arrowDirection_ = PopoverArrowDirection::Unknown;
};

// One presentation: made when a controller is presented, dropped after its dismissal.
class PresentationController : public std::enable_shared_from_this<PresentationController> {
public:
    PresentationController(const std::shared_ptr<ViewController>& presented,
                           const std::shared_ptr<ViewController>& presenting);
    virtual ~PresentationController();

    // The style in effect (Automatic resolved; a popover on a phone becomes a sheet).
    ModalPresentationStyle presentationStyle() const { return style_; }
    std::shared_ptr<ViewController> presentedViewController() const { return presented_.lock(); }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    // The full-window view the presented view lives in (null before the transition starts).
    View* containerView() const { return container_.get(); }
    std::shared_ptr<View> containerViewPtr() const { return container_; }
    // The dimmed backdrop of sheets (null for full-screen styles).
    View* dimmingView() const { return dimming_.get(); }

    // Where the presented view goes, in the container's coordinates.
    virtual Rect frameOfPresentedViewInContainerView() const;
    // Whether the presenting controller's view leaves the window while this presentation shows.
    virtual bool shouldRemovePresentersView() const;
    virtual double transitionDuration(bool presenting) const;

    static constexpr double kDuration = 0.3;
    static constexpr double kDimmingAlpha = 0.4;

protected:
    // Called with the presented view already in the container. The default adds the dimming
    // view for sheets and popovers.
    virtual void presentationTransitionWillBegin();
    virtual void dismissalTransitionWillBegin() {}
    // Moves things on screen (animated or at once) and then calls `done` exactly once.
    virtual void animatePresentation(bool animated, std::function<void()> done);
    virtual void animateDismissal(bool animated, std::function<void()> done);
    // The container was laid out (the window changed size): place the presented view again.
    virtual void containerDidLayout();
    // For subclasses: a dimmed backdrop (added below the presented view) and the presented view.
    View* addDimmingView(double alpha);
    std::shared_ptr<View> presentedView() const;
    void setStyle(ModalPresentationStyle style) { style_ = style; }
    // The popover settings of the presented controller (null when it has none).
    PopoverPresentationController* popover() const;
    void setArrowDirection(unsigned direction);

private:
    friend class PresentationDriver;
    friend class PresentationContainerView;
    std::weak_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalPresentationStyle style_;
    std::shared_ptr<View> container_;
    std::shared_ptr<View> dimming_;
    // Where the presenting controller's view was before it left the window.
    std::weak_ptr<View> presenterSuperview_;
    std::size_t presenterIndex_ = 0;
    bool presenterViewRemoved_ = false;
    bool transitioning_ = false;
};

namespace detail {
// Takes down everything `controller` presents, at once, without animation.
void removePresentationsOf(ViewController& controller);
// Runs `block` once, on a later pass of the main loop, after the next presentation or dismissal
// transition (in any window) has ended and its completion has run.
void afterNextPresentationTransition(std::function<void()> block);
} // namespace detail

} // namespace UI
