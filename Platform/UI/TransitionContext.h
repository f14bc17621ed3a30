#pragma once
// Custom transitions between two controllers. A navigation controller (or a presentation) asks
// its delegate for an animator; the animator gets a transition context that names the container
// view, the controller going away ("from") and the one coming ("to") with their views and
// frames, and ends the transition with completeTransition(didComplete).
//
// After completeTransition(true) the owner removes the outgoing view from the container and the
// new state stands; after completeTransition(false) (a cancelled transition) the owner removes the
// incoming view, puts the outgoing view back at its initial frame and restores its own state (a
// navigation stack stays as it was).
#include "Platform/UI/Geometry.h"

#include <functional>
#include <memory>

namespace UI {

class View;
class ViewController;
class TransitionContext;

enum class TransitionKey { From, To };

// Animates one transition; made per transition by a delegate.
class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    // Seconds the transition takes.
    virtual double transitionDuration(const TransitionContext* context) const = 0;
    // Adds the incoming view to the container, animates, and calls context->completeTransition.
    virtual void animateTransition(const std::shared_ptr<TransitionContext>& context) = 0;
    // Called after the context completed (didComplete false when cancelled).
    virtual void animationEnded(bool /*transitionCompleted*/) {}
};

class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
public:
    struct Setup {
        std::shared_ptr<View> containerView;
        std::shared_ptr<ViewController> from;
        std::shared_ptr<ViewController> to;
        Rect fromInitialFrame;
        Rect fromFinalFrame;  // empty: the owner does not dictate it
        Rect toInitialFrame;  // empty: the owner does not dictate it
        Rect toFinalFrame;
        bool animated = true;
        bool interactive = false;
        // Runs once, at the first completeTransition call.
        std::function<void(bool didComplete)> onComplete;
    };
    explicit TransitionContext(Setup setup);

    View* containerView() const { return setup_.containerView.get(); }
    std::shared_ptr<View> containerViewPtr() const { return setup_.containerView; }
    // The controller / its root view for a key; null when the transition has none.
    std::shared_ptr<ViewController> viewController(TransitionKey key) const;
    std::shared_ptr<View> view(TransitionKey key) const;
    // Frames in the container's coordinates; an empty rectangle when not dictated.
    Rect initialFrame(const ViewController* controller) const;
    Rect finalFrame(const ViewController* controller) const;

    bool isAnimated() const { return setup_.animated; }
    bool isInteractive() const { return setup_.interactive; }
    bool transitionWasCancelled() const { return cancelled_; }
    bool isCompleted() const { return completed_; }

    // Interactive transitions: the driver reports progress and the outcome. Cancelling marks the
    // context cancelled; the animator still ends it with completeTransition(!cancelled).
    void updateInteractiveTransition(double percentComplete) { percent_ = percentComplete; }
    double percentComplete() const { return percent_; }
    void finishInteractiveTransition() { cancelled_ = false; }
    void cancelInteractiveTransition() { cancelled_ = true; }

    // Ends the transition; later calls are ignored.
    void completeTransition(bool didComplete);

private:
    Setup setup_;
    bool cancelled_ = false;
    bool completed_ = false;
    double percent_ = 0;
};

} // namespace UI
