/*
 * Holds the controllers, views and frames of one transition and the callback that ends it. Lookups
 * compare controller addresses with those it was set up with. completeTransition runs the owner's
 * callback at most once.
 */
#include "Platform/UI/TransitionContext.h"

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

namespace UI {

TransitionContext::TransitionContext(Setup setup) : setup_(std::move(setup)) {}

std::shared_ptr<ViewController> TransitionContext::viewController(TransitionKey key) const
{
    return key == TransitionKey::From ? setup_.from : setup_.to;
}

std::shared_ptr<View> TransitionContext::view(TransitionKey key) const
{
    auto vc = viewController(key);
    return vc ? vc->view() : nullptr;
}

// Matches by address: a null or unrelated controller gets an empty rectangle.
Rect TransitionContext::initialFrame(const ViewController* controller) const
{
    if (controller && controller == setup_.from.get()) return setup_.fromInitialFrame;
    if (controller && controller == setup_.to.get()) return setup_.toInitialFrame;
    return {};
}

Rect TransitionContext::finalFrame(const ViewController* controller) const
{
    if (controller && controller == setup_.from.get()) return setup_.fromFinalFrame;
    if (controller && controller == setup_.to.get()) return setup_.toFinalFrame;
    return {};
}

void TransitionContext::completeTransition(bool didComplete)
{
    if (completed_) return;
    completed_ = true;
    if (!didComplete) cancelled_ = true;
    // Holds a strong reference while the callback runs, when the context is owned by a shared_ptr.
    auto keep = weak_from_this().lock();
    if (setup_.onComplete) {
        // Moved out and cleared first, so a nested completeTransition cannot run it again.
        auto done = std::move(setup_.onComplete);
        setup_.onComplete = nullptr;
        done(didComplete);
    }
}

} // namespace UI
