/*
 * Slides the incoming screen into place over a fixed 0.3 s while the outgoing one slides off, in
 * one of three directions. Each transition class only picks the start and end offsets and passes
 * the context to the shared slide helper. The helper places the incoming view, runs one animation
 * for both views and completes the transition.
 */
#include "Toolkit/ScreenTransitions.h"

#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

namespace {

constexpr double kSlideSeconds = 0.3;

// Where the incoming view starts and the outgoing view ends, relative to the final frame, in
// screen widths (x) and heights (y).
struct Slide {
    double inX, inY, outX, outY;
};

// Offsets are multiplied by the main screen's size. For example, with a 390-point-wide screen, an
// inX of -1 starts the incoming view 390 points to the left of its final frame.
void slide(const std::shared_ptr<UI::TransitionContext>& context, const Slide& s)
{
    auto from = context->viewController(UI::TransitionKey::From);
    auto to = context->viewController(UI::TransitionKey::To);
    // Without both controllers there is nothing to animate, so the transition ends at once as not
    // finished.
    if (!from || !to) {
        context->completeTransition(false);
        return;
    }
    const UI::Rect finalFrame = context->finalFrame(to.get());
    const UI::Rect screen = UI::Screen::main().bounds();
    const double w = screen.width(), h = screen.height();

    auto incoming = to->view();
    auto outgoing = from->view();
    incoming->setFrame(finalFrame.offsetBy(s.inX * w, s.inY * h));
    context->containerView()->addSubview(incoming);
    // The incoming view goes behind every other subview of the container, so the outgoing view is
    // drawn above it while both move.
    context->containerView()->sendSubviewToBack(incoming.get());

    // When the animation completes, the transition reports finished unless it was cancelled; the
    // completion's captured pointer keeps the context alive until then.
    UI::View::animate(
        kSlideSeconds, 0, UI::AnimationOption::None,
        [=] {
            incoming->setFrame(finalFrame);
            outgoing->setFrame(finalFrame.offsetBy(s.outX * w, s.outY * h));
        },
        [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
}

} // namespace

double LeftToRightTransition::transitionDuration(const UI::TransitionContext*) const { return kSlideSeconds; }
void LeftToRightTransition::animateTransition(const std::shared_ptr<UI::TransitionContext>& context)
{
    slide(context, {-1, 0, 1, 0});
}

double RightToLeftTransition::transitionDuration(const UI::TransitionContext*) const { return kSlideSeconds; }
void RightToLeftTransition::animateTransition(const std::shared_ptr<UI::TransitionContext>& context)
{
    slide(context, {1, 0, -1, 0});
}

double TopToBottomTransition::transitionDuration(const UI::TransitionContext*) const { return kSlideSeconds; }
void TopToBottomTransition::animateTransition(const std::shared_ptr<UI::TransitionContext>& context)
{
    slide(context, {0, -1, 0, 1});
}
