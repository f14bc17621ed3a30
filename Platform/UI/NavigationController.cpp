/*
 * Keeps a stack of child controllers and moves the visible view between them on push, pop and set.
 * Each operation changes stack_ first, then either swaps views at once in showWithoutTransition or
 * builds a Transition record, hands a TransitionContext to an animator and waits for its
 * completion callback to reach finishTransition. While transitioning_ is set, new operations wait
 * in pending_, and runNext drains them after each finish. A cancelled transition puts back the
 * saved previous stack and views. The edge-pan gesture drives an interactive pop by setting frames
 * and progress directly from the finger's position.
 */
#include "Platform/UI/NavigationController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/TransitionContext.h"
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// A fraction of the container width: on a 320-point container the lower view sits 96 points to the
// left.
constexpr double kParallax = 0.3;     // how far the lower view moves, in widths
// In points, in the gesture view's coordinates; a first touch at x greater than 24 fails the
// recognizer.
constexpr double kEdgeWidth = 24;     // where a swipe back may start, from the left edge
// A release moving right faster than this finishes a swipe even below half way; one moving left
// faster than this cancels it whatever the progress.
constexpr double kFlickVelocity = 500; // points per second that finish a swipe early

// The default transition: the incoming controller slides in from the right over the outgoing
// one (push), or the outgoing one slides out to the right (pop); the lower view moves a little.
class SlideAnimator : public ViewControllerAnimatedTransitioning {
public:
    // Keeps only the direction; frames, views and timing all come from the context.
    explicit SlideAnimator(NavigationOperation operation) : operation_(operation) {}
    double transitionDuration(const TransitionContext*) const override
    {
        return NavigationController::kDefaultTransitionDuration;
    }
    // Places the incoming view to one side without animation, then animates both frames over the
    // default duration.
    void animateTransition(const std::shared_ptr<TransitionContext>& context) override
    {
        auto fromVC = context->viewController(TransitionKey::From);
        auto toVC = context->viewController(TransitionKey::To);
        auto from = context->view(TransitionKey::From);
        auto to = context->view(TransitionKey::To);
        View* container = context->containerView();
        // With a controller or the container missing, reports the transition as not completed
        // without animating anything.
        if (!fromVC || !toVC || !container) {
            context->completeTransition(false);
            return;
        }
        Rect final = context->finalFrame(toVC.get());
        Rect fromStart = context->initialFrame(fromVC.get());
        double w = container->bounds().width();
        bool push = operation_ == NavigationOperation::Push;
        View::performWithoutAnimation([&] {
            // Push starts the incoming view one full width to the right (x = 320 on a 320-wide
            // container); pop starts it 96 points to the left.
            to->setFrame(push ? final.offsetBy(w, 0) : final.offsetBy(-w * kParallax, 0));
            if (push) {
                container->addSubview(to);
            } else {
                // On pop the incoming view goes below the outgoing one, so the outgoing view
                // slides off on top of it.
                container->insertSubviewBelow(to, from.get());
            }
        });
        View::animate(
            transitionDuration(context.get()), 0, AnimationOption::CurveEaseInOut,
            [=] {
                to->setFrame(final);
                // Push shifts the outgoing view left by the parallax; pop slides it a full width
                // off to the right.
                from->setFrame(push ? fromStart.offsetBy(-w * kParallax, 0) : fromStart.offsetBy(w, 0));
            },
            [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
    }

private:
    NavigationOperation operation_;
};

// A drag that has to start near the left edge of its view.
class EdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override
    {
        // Fails only when the first touch of a sequence, with none tracked yet, lands more than
        // kEdgeWidth from the left; later touches go straight to the pan logic.
        if (!touches.empty() && touches.front()->locationIn(view()).x > kEdgeWidth && numberOfTouches() == 0) {
            fail();
            return;
        }
        PanGestureRecognizer::touchesBegan(touches, event);
    }
};

} // namespace

// Everything finishTransition needs to commit or undo one animated change.
struct NavigationController::Transition {
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    NavigationOperation operation = NavigationOperation::None;
    std::vector<std::shared_ptr<ViewController>> removed;
    // The stack before the change; a cancelled transition copies it back into stack_.
    std::vector<std::shared_ptr<ViewController>> previousStack;
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    std::shared_ptr<TransitionContext> context;
    // The content frame at the start; the outgoing view is reset to it in either outcome.
    Rect fromInitial;
    // Set for swipe-back pops: the animator is not started and the gesture moves the views.
    bool interactive = false;
    // Guards finishTransition against running twice for the same transition.
    bool finished = false;
};

NavigationController::NavigationController()
{
    // Targets and the should-begin test are attached in viewDidLoad, since weak_from_this is empty
    // inside a constructor.
    popGesture_ = std::make_shared<EdgePanGestureRecognizer>();
    popGesture_->minimumDistance = 10;
    // One finger only.
    popGesture_->maximumNumberOfTouches = 1;
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController()
{
    // A null root leaves the stack empty; the root becomes a child later, in make() or in the
    // first stack operation.
    if (root) stack_.push_back(std::move(root));
}

NavigationController::~NavigationController() = default;

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

PanGestureRecognizer& NavigationController::interactivePopGestureRecognizer() const { return *popGesture_; }

// Only records the flag; the animated argument is ignored.
void NavigationController::setNavigationBarHidden(bool hidden, bool) { barHidden_ = hidden; }

// ---- View and appearance ----

void NavigationController::loadView()
{
    ViewController::loadView();
}

void NavigationController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // Makes the constructor's root a child before any view is installed.
    adoptStack();
    // A weak reference, so the gesture this controller owns does not keep the controller alive
    // through its handlers.
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
    // Clears earlier targets so that a repeated viewDidLoad does not register the handler twice.
    popGesture_->removeAllTargets();
    popGesture_->addTarget([weak](GestureRecognizer& g) {
        if (auto self = weak.lock()) self->popGestureChanged(static_cast<PanGestureRecognizer&>(g));
    });
    popGesture_->shouldBegin = [weak](GestureRecognizer&) {
        auto self = weak.lock();
        return self && self->popGestureShouldBegin();
    };
    view()->addGestureRecognizer(popGesture_);
    if (auto top = topViewController()) {
        // installTopView skips a view already in place, so the call in viewWillAppear repeats it
        // harmlessly.
        installTopView(top);
        top->didMove(this);
    }
}

void NavigationController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Appearance forwarding is manual (shouldAutomaticallyForwardAppearanceMethods is false), so
    // the top child gets its begin and end calls from these overrides.
    if (auto top = topViewController()) {
        installTopView(top);
        top->beginAppearanceTransition(true, animated);
        if (auto d = delegate_.lock()) d->navigationControllerWillShow(*this, *top, animated);
    }
}

void NavigationController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // During a transition finishTransition ends the children's appearance, so it is not ended
    // twice here.
    if (transitioning_) return;
    if (auto top = topViewController()) {
        top->endAppearanceTransition();
        if (auto d = delegate_.lock()) d->navigationControllerDidShow(*this, *top, animated);
    }
}

void NavigationController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (auto top = topViewController()) top->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (auto top = topViewController()) top->endAppearanceTransition();
}

bool NavigationController::onScreen() const { return isViewLoaded() && isVisible(); }

Rect NavigationController::contentFrame() const
{
    auto v = viewIfLoaded();
    // Uses the main screen's bounds while the view is not loaded.
    return v ? v->bounds() : Screen::main().bounds();
}

void NavigationController::installTopView(const std::shared_ptr<ViewController>& vc)
{
    auto v = vc->view();
    // Returns when the view is already inside this controller's view, so the frame is not reset
    // mid-transition; it also returns when neither view has a parent view to compare, since both
    // sides are null.
    if (v->superview() == viewIfLoaded().get()) return;
    v->setFrame(contentFrame());
    // The child's view resizes along with the container.
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view()->addSubview(v);
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& vc)
{
    // Already a child: nothing to do, so adopt may be called repeatedly.
    if (vc->parent() == this) return;
    addChild(vc);
}

void NavigationController::release(const std::shared_ptr<ViewController>& vc)
{
    // Only detaches children of this controller; willMove(nullptr) comes before the view and the
    // parent link are removed.
    if (vc->parent() != this) return;
    vc->willMove(nullptr);
    // Removes the view only while it is still inside this controller's view.
    if (auto v = vc->viewIfLoaded(); v && v->superview() == viewIfLoaded().get()) v->removeFromSuperview();
    vc->removeFromParent();
}

// ---- Operations ----

void NavigationController::enqueue(std::function<void(NavigationController&)> operation)
{
    // The queued closure holds a weak reference: a pending operation neither keeps the controller
    // alive nor runs once it is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    pending_.push_back([weak, operation = std::move(operation)] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) operation(*self);
    });
}

void NavigationController::runNext()
{
    // Stops as soon as a dequeued operation starts an animated transition; the rest wait for that
    // one's finish.
    while (!transitioning_ && !pending_.empty()) {
        auto op = std::move(pending_.front());
        // Popped before it runs, so an operation that queues again does not find itself at the
        // front.
        pending_.pop_front();
        op();
    }
}

std::shared_ptr<NavigationController> NavigationController::make(std::shared_ptr<ViewController> root)
{
    auto nav = std::make_shared<NavigationController>(std::move(root));
    nav->adoptStack();
    return nav;
}

void NavigationController::adoptStack()
{
    for (auto& vc : stack_) adopt(vc);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    // Makes any constructor root a child first, so every stack entry is a child before the stack
    // changes.
    adoptStack();
    if (!controller) return;
    if (dynamic_cast<NavigationController*>(controller.get())) {
        Foundation::log("Pushing a navigation controller is not supported");
        return;
    }
    // Queues the push for after the current transition; the checks below run again then.
    if (transitioning_) {
        enqueue([controller, animated](NavigationController& self) { self.pushViewController(controller, animated); });
        return;
    }
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        Foundation::log("Pushing the same view controller instance more than once is not supported: " +
                        controller->className());
        return;
    }
    if (controller->parent() || controller->presentingViewController()) {
        Foundation::log("Cannot push " + controller->className() + ": it is already shown elsewhere");
        return;
    }
    // Put back if an animated push is cancelled.
    auto previous = stack_;
    auto from = topViewController();
    stack_.push_back(controller);
    adopt(controller);
    // Empty stack: the controller is shown at once, unanimated, and receives didMove.
    if (!from) {
        showWithoutTransition(nullptr, controller, {}, true);
        return;
    }
    transition(from, controller, NavigationOperation::Push, animated, {}, previous, false);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    adoptStack();
    if (transitioning_) {
        enqueue([animated](NavigationController& self) { self.popViewController(animated); });
        // A queued pop returns null, though the pop may still happen later.
        return nullptr;
    }
    // A lone root is never popped.
    if (stack_.size() < 2) return nullptr;
    auto previous = stack_;
    auto popped = stack_.back();
    stack_.pop_back();
    // The popped controller stays a child until the transition finishes and releases it.
    transition(popped, stack_.back(), NavigationOperation::Pop, animated, {popped}, previous, false);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    adoptStack();
    if (transitioning_) {
        enqueue([controller, animated](NavigationController& self) { self.popToViewController(controller, animated); });
        return {};
    }
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // Nothing to pop when the controller is absent or already on top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    auto previous = stack_;
    // Stack [A, B, C, D] popped to B removes [C, D]; the transition animates from D, and C is
    // never shown.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    transition(removed.back(), controller, NavigationOperation::Pop, animated, removed, previous, false);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    // A stack of one also returns nothing, through popToViewController's top check.
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToFirstOfClass(const ViewControllerClass& cls,
                                                                                     bool animated)
{
    if (auto target = firstOfClass(stack_, cls)) return popToViewController(target, animated);
    return {};
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    adoptStack();
    if (transitioning_) {
        enqueue([controllers, animated](NavigationController& self) { self.setViewControllers(controllers, animated); });
        return;
    }
    // No duplicates, no gaps.
    std::vector<std::shared_ptr<ViewController>> list;
    for (auto& vc : controllers) {
        // Nulls and repeats are dropped and each first occurrence keeps its place: [A, null, B, A]
        // becomes [A, B].
        if (vc && std::find(list.begin(), list.end(), vc) == list.end()) list.push_back(vc);
    }
    auto previous = stack_;
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Old entries that are missing from the new list are released once the change is shown.
    for (auto& vc : previous) {
        if (std::find(list.begin(), list.end(), vc) == list.end()) removed.push_back(vc);
    }
    stack_ = list;
    for (auto& vc : stack_) adopt(vc);
    auto to = topViewController();
    // Same top: the views stay as they are; only the dropped controllers are released.
    if (to == from) {
        for (auto& vc : removed) release(vc);
        return;
    }
    // Stack was or becomes empty: the swap happens at once, and any new top receives didMove.
    if (!from || !to) {
        showWithoutTransition(from, to, removed, true);
        return;
    }
    // Pop when the new top was already on the old stack, otherwise Push; this picks the slide
    // direction and whether didMove is sent.
    bool wasOnStack = std::find(previous.begin(), previous.end(), to) != previous.end();
    transition(from, to, wasOnStack ? NavigationOperation::Pop : NavigationOperation::Push, animated, removed,
               previous, false);
}

// ---- Transitions ----

void NavigationController::showWithoutTransition(const std::shared_ptr<ViewController>& from,
                                                 const std::shared_ptr<ViewController>& to,
                                                 std::vector<std::shared_ptr<ViewController>> removed, bool pushed)
{
    if (!isViewLoaded()) {
        // Nothing on screen yet: only the containment changes.
        for (auto& vc : removed) release(vc);
        return;
    }
    // Appearance and delegate calls happen only while this controller is visible.
    bool visible = onScreen();
    if (to) to->loadViewIfNeeded();
    if (visible) {
        if (from) from->beginAppearanceTransition(false, false);
        if (to) to->beginAppearanceTransition(true, false);
        if (to) {
            if (auto d = delegate_.lock()) d->navigationControllerWillShow(*this, *to, false);
        }
    }
    if (to) installTopView(to);
    if (from && from != to) {
        if (auto v = from->viewIfLoaded(); v && v->superview() == viewIfLoaded().get()) {
            v->removeFromSuperview();
            // Reset to the content frame so the view fits when it is installed again.
            v->setFrame(contentFrame());
        }
    }
    if (visible) {
        if (from) from->endAppearanceTransition();
        if (to) to->endAppearanceTransition();
    }
    for (auto& vc : removed) release(vc);
    // didMove only for push-like changes; a pop's new top was already a child.
    if (to && pushed) to->didMove(this);
    if (visible && to) {
        if (auto d = delegate_.lock()) d->navigationControllerDidShow(*this, *to, false);
    }
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, NavigationOperation operation,
                                      bool animated, std::vector<std::shared_ptr<ViewController>> removed,
                                      std::vector<std::shared_ptr<ViewController>> previousStack, bool interactive)
{
    // Unanimated or off-screen requests swap at once; only Push sends didMove there.
    if (!animated || !onScreen()) {
        showWithoutTransition(from, to, std::move(removed), operation == NavigationOperation::Push);
        return;
    }
    auto t = std::make_shared<Transition>();
    t->from = from;
    t->to = to;
    t->operation = operation;
    t->removed = std::move(removed);
    t->previousStack = std::move(previousStack);
    t->interactive = interactive;
    t->fromInitial = contentFrame();
    if (auto d = delegate_.lock()) t->animator = d->animationControllerFor(*this, operation, *from, *to);
    // The delegate's animator wins; without one the default slide runs.
    if (!t->animator) t->animator = std::make_shared<SlideAnimator>(operation);
    current_ = t;
    // From here until finishTransition, other operations queue.
    transitioning_ = true;

    to->loadViewIfNeeded();
    from->beginAppearanceTransition(false, true);
    to->beginAppearanceTransition(true, true);
    if (auto d = delegate_.lock()) d->navigationControllerWillShow(*this, *to, true);
    auto toView = to->view();
    toView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    TransitionContext::Setup setup;
    setup.containerView = view();
    setup.from = from;
    setup.to = to;
    setup.fromInitialFrame = t->fromInitial;
    setup.toFinalFrame = contentFrame();
    setup.animated = true;
    setup.interactive = interactive;
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<Transition> weakT = t;
    // Both references are weak: if the controller or the record is gone at completion, nothing
    // happens; current_ keeps the record alive until finishTransition resets it.
    setup.onComplete = [weak, weakT](bool completed) {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        auto tr = weakT.lock();
        if (self && tr) self->finishTransition(tr, completed);
    };
    t->context = std::make_shared<TransitionContext>(std::move(setup));
    // Interactive pops are not handed to the animator; popGestureChanged moves the views and
    // completes the context.
    if (!interactive) t->animator->animateTransition(t->context);
}

void NavigationController::finishTransition(const std::shared_ptr<Transition>& t, bool completed)
{
    if (t->finished) return;
    t->finished = true;
    auto keep = weak_from_this().lock();
    auto container = view();
    auto fromView = t->from->view();
    auto toView = t->to->view();
    if (completed) {
        View::performWithoutAnimation([&] {
            // The outgoing view is detached and reset; installTopView keeps the incoming view
            // where the animator put it if it is already inside this view.
            if (fromView->superview() == container.get()) fromView->removeFromSuperview();
            fromView->setFrame(t->fromInitial);
            installTopView(t->to);
        });
        t->from->endAppearanceTransition();
        t->to->endAppearanceTransition();
        for (auto& vc : t->removed) release(vc);
        // Only a push sends didMove; a pop's new top was already a child.
        if (t->operation == NavigationOperation::Push) t->to->didMove(this);
    } else {
        View::performWithoutAnimation([&] {
            if (toView->superview() == container.get()) toView->removeFromSuperview();
            toView->setFrame(contentFrame());
            fromView->setFrame(t->fromInitial);
            if (fromView->superview() != container.get()) container->addSubview(fromView);
        });
        // Undoes the stack change made before the transition.
        stack_ = t->previousStack;
        if (t->operation == NavigationOperation::Push) {
            // The pushed controller never made it onto the stack.
            if (std::find(stack_.begin(), stack_.end(), t->to) == stack_.end()) release(t->to);
        }
        // Each side begins the opposite appearance and then ends it, so the incoming controller
        // ends up disappeared and the outgoing one appeared.
        t->to->beginAppearanceTransition(false, true);
        t->from->beginAppearanceTransition(true, true);
        t->to->endAppearanceTransition();
        t->from->endAppearanceTransition();
    }
    current_.reset();
    // Cleared before the animator and the delegate hear of it, so an operation they start runs at
    // once instead of queuing.
    transitioning_ = false;
    if (t->animator) t->animator->animationEnded(completed);
    if (completed) {
        // A cancelled transition gets no DidShow for either controller.
        if (auto d = delegate_.lock()) d->navigationControllerDidShow(*this, *t->to, true);
    }
    // Runs operations queued during the transition.
    runNext();
}

// ---- Swipe back ----

bool NavigationController::popGestureShouldBegin()
{
    // Refused with fewer than two controllers, during another transition, or off screen.
    if (stack_.size() < 2 || transitioning_ || !onScreen()) return false;
    Point tr = popGesture_->translationIn(viewIfLoaded().get());
    // Must be moving right and more across than down: translation (30, 10) passes, while (30, 40)
    // or (-5, 0) fails.
    if (tr.x <= 0 || std::abs(tr.y) > tr.x) return false;
    if (auto d = popGestureDelegate_.lock()) return d->gestureRecognizerShouldBegin(*popGesture_);
    return true;
}

void NavigationController::popGestureChanged(PanGestureRecognizer& g)
{
    View* container = viewIfLoaded().get();
    if (!container) return;
    // Width floored at 1, so the progress division below never divides by zero.
    double w = std::max(1.0, container->bounds().width());
    switch (g.state()) {
    case GestureState::Began: {
        if (stack_.size() < 2 || transitioning_) return;
        auto previous = stack_;
        auto popped = stack_.back();
        stack_.pop_back();
        auto to = stack_.back();
        std::shared_ptr<ViewControllerAnimatedTransitioning> custom;
        // The delegate is asked with the stack already popped; if it supplies an animator, the
        // stack is put back and an ordinary animated pop runs, which does not follow the finger.
        if (auto d = delegate_.lock()) custom = d->animationControllerFor(*this, NavigationOperation::Pop, *popped, *to);
        if (custom) {
            // A custom animator runs the whole pop at once.
            stack_ = previous;
            popViewController(true);
            return;
        }
        // Starts the interactive pop without handing it to an animator.
        transition(popped, to, NavigationOperation::Pop, true, {popped}, previous, true);
        auto t = current_;
        // Null when transition took the immediate path instead of building a record.
        if (!t) return;
        View::performWithoutAnimation([&] {
            auto toView = to->view();
            toView->setFrame(contentFrame().offsetBy(-w * kParallax, 0));
            // The lower view starts at its parallax offset beneath the top view, since no animator
            // places it for interactive pops.
            container->insertSubviewBelow(toView, popped->view().get());
        });
        break;
    }
    case GestureState::Changed: {
        auto t = current_;
        if (!t || !t->interactive) return;
        // Rightward drag as a fraction of the width, clamped: 160 points on a 320-wide view gives
        // 0.5.
        double p = std::clamp(g.translationIn(container).x / w, 0.0, 1.0);
        t->context->updateInteractiveTransition(p);
        View::performWithoutAnimation([&] {
            t->from->view()->setFrame(t->fromInitial.offsetBy(w * p, 0));
            // At p = 0.5 on 320 points, the top view sits 160 to the right and the lower view 48
            // to the left.
            t->to->view()->setFrame(contentFrame().offsetBy(-w * kParallax * (1 - p), 0));
        });
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        auto t = current_;
        if (!t || !t->interactive) return;
        double p = t->context->percentComplete();
        double v = g.velocityIn(container).x;
        // p = 0.4 with v = 600 finishes; p = 0.7 with v = -600 cancels; a Cancelled gesture always
        // cancels.
        bool finish = g.state() == GestureState::Ended && (p > 0.5 || v > kFlickVelocity) && v > -kFlickVelocity;
        if (finish) {
            t->context->finishInteractiveTransition();
        } else {
            t->context->cancelInteractiveTransition();
        }
        double remaining = finish ? 1 - p : p;
        // Scales with the distance left: finishing from p = 0.6 takes 0.35 × 0.4 = 0.14 s, and
        // never less than 0.1 s.
        double duration = std::max(0.1, kDefaultTransitionDuration * remaining);
        auto ctx = t->context;
        auto fromView = t->from->view();
        auto toView = t->to->view();
        Rect fromStart = t->fromInitial;
        Rect final = contentFrame();
        View::animate(
            duration, 0, AnimationOption::CurveEaseOut,
            [=] {
                fromView->setFrame(finish ? fromStart.offsetBy(w, 0) : fromStart);
                toView->setFrame(finish ? final : final.offsetBy(-w * kParallax, 0));
            },
            [ctx](bool) { ctx->completeTransition(!ctx->transitionWasCancelled()); });
        break;
    }
    default:
        break;
    }
}

} // namespace UI
