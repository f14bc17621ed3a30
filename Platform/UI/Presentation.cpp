/*
 * Presents and dismisses view controllers modally. A PresentationDriver checks each request
 * against the presenting controller's containment root, links presenter and presented, and adds a
 * full-window PresentationContainerView to the window; a PresentationController then chooses the
 * presented view's frame, dimming and animation. ViewController's present and dismiss forward to
 * the driver. Blocks waiting for a transition sit in a shared list that the end of each
 * presentation or dismissal hands to the main loop. A full-screen presentation takes the
 * presenter's view out after sliding in and puts it back at the same index on dismissal.
 */
#include "Platform/UI/Presentation.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <vector>

namespace UI {

namespace {

constexpr double kSheetTopGap = 10;    // below the top safe area, on a phone
constexpr double kCornerRadius = 10;
constexpr double kPopoverGap = 13;     // between the source and the popover (the arrow's room)
constexpr double kScreenMargin = 10;   // popovers keep this far from the window's edges
// Form-sheet size used on a pad when the presented controller gives no positive preferred size in
// both dimensions.
const Size kFormSheetSize{540, 620};
const Size kPopoverSize{320, 480};

// Tablet checks here read the main screen's device profile, not the window's size.
bool isPad() { return Screen::main().profile().idiom == DeviceIdiom::Pad; }

// A zero delay still defers the block to a later main-loop turn, so it never runs inside the
// current call; a null block is dropped.
void runLater(std::function<void()> block)
{
    if (!block) return;
    Foundation::MainLoop::instance().schedule(0, std::move(block));
}

// Waiting for the next presentation or dismissal to end (main thread only).
std::vector<std::function<void()>>& transitionWaiters()
{
    static std::vector<std::function<void()>> waiters;
    return waiters;
}

// Moves the list out before running anything, so blocks registered while these run wait for the
// next transition. The explicit clear is needed because a moved-from vector's contents are
// unspecified.
void transitionEnded()
{
    auto waiters = std::move(transitionWaiters());
    transitionWaiters().clear();
    for (auto& block : waiters) runLater(std::move(block));
}

// Automatic becomes a page sheet, and a popover becomes a page sheet except on a pad; every other
// style is kept.
ModalPresentationStyle resolve(ModalPresentationStyle style)
{
    switch (style) {
    case ModalPresentationStyle::Automatic: return ModalPresentationStyle::PageSheet;
    case ModalPresentationStyle::Popover: return isPad() ? style : ModalPresentationStyle::PageSheet;
    default: return style;
    }
}

} // namespace

// The full-window view each presentation lives in; it re-places the presented view when the
// window changes size.
class PresentationContainerView : public View {
public:
    // The presentation controller owns this container through container_, so the back link is weak
    // to avoid a cycle.
    explicit PresentationContainerView(const Rect& frame) : View(frame) {}
    std::weak_ptr<PresentationController> owner;
    void layoutSubviews() override
    {
        View::layoutSubviews();
        // Runs after the base layout, so the container already has its new bounds when the
        // presented frame is recomputed.
        if (auto pc = owner.lock()) pc->containerDidLayout();
    }
};

// ---- PresentationController ----

PresentationController::PresentationController(const std::shared_ptr<ViewController>& presented,
                                               const std::shared_ptr<ViewController>& presenting)
    : presented_(presented), presenting_(presenting),
      style_(resolve(presented ? presented->modalPresentationStyle() : ModalPresentationStyle::FullScreen))
{
}

PresentationController::~PresentationController() = default;

std::shared_ptr<View> PresentationController::presentedView() const
{
    auto vc = presented_.lock();
    return vc ? vc->view() : nullptr;
}

PopoverPresentationController* PresentationController::popover() const
{
    auto vc = presented_.lock();
    // The popover settings live on the presented controller, not on this object, and are null
    // unless the style was Popover when they were asked for.
    return vc ? vc->popover_.get() : nullptr;
}

void PresentationController::setArrowDirection(unsigned direction)
{
    if (auto* p = popover()) p->arrowDirection_ = direction;
}

// Only FullScreen hides the presenter's view; OverFullScreen and the sheets keep it visible
// underneath.
bool PresentationController::shouldRemovePresentersView() const { return style_ == ModalPresentationStyle::FullScreen; }

double PresentationController::transitionDuration(bool) const { return kDuration; }

Rect PresentationController::frameOfPresentedViewInContainerView() const
{
    // Before presentation sets the container, the main screen's bounds are used.
    Rect bounds = container_ ? container_->bounds() : Screen::main().bounds();
    auto vc = presented_.lock();
    Size preferred = vc ? vc->preferredContentSize() : Size{};
    switch (style_) {
    case ModalPresentationStyle::FullScreen:
    case ModalPresentationStyle::OverFullScreen:
    case ModalPresentationStyle::Automatic:
        return bounds;
    case ModalPresentationStyle::PageSheet:
    case ModalPresentationStyle::FormSheet: {
        if (!isPad()) {
            // On a phone, sheets fill the width below the safe area. For example, a 47-point top
            // inset gives top 57, so an 844-high container yields a frame 787 high at y 57.
            double top = (container_ ? container_->safeAreaInsets().top : 0) + kSheetTopGap;
            return {bounds.x(), bounds.y() + top, bounds.width(), std::max(0.0, bounds.height() - top)};
        }
        // On a pad the sheet is centred. With no preferred size in a 1024x768 container it stays
        // 540x620, since both fit within the 10-point margins, at origin (242, 74).
        Size s = preferred.width > 0 && preferred.height > 0 ? preferred : kFormSheetSize;
        s.width = std::min(s.width, bounds.width() - 2 * kScreenMargin);
        s.height = std::min(s.height, bounds.height() - 2 * kScreenMargin);
        return {bounds.midX() - s.width / 2, bounds.midY() - s.height / 2, s.width, s.height};
    }
    case ModalPresentationStyle::Popover: {
        Size s = preferred.width > 0 && preferred.height > 0 ? preferred : kPopoverSize;
        s.width = std::min(s.width, bounds.width() - 2 * kScreenMargin);
        s.height = std::min(s.height, bounds.height() - 2 * kScreenMargin);
        PopoverPresentationController* pop = popover();
        auto source = pop ? pop->sourceView() : nullptr;
        // With no source view or no container yet, a popover is simply centred.
        if (!source || !container_) {
            return {bounds.midX() - s.width / 2, bounds.midY() - s.height / 2, s.width, s.height};
        }
        // The zero rectangle (empty and at the origin) stands for an unset source rect, and then
        // the source view's whole bounds are used.
        Rect local = pop->sourceRect.isEmpty() && pop->sourceRect.origin == Point{} ? source->bounds() : pop->sourceRect;
        Rect src = source->convertRectTo(local, container_.get());
        const unsigned permitted = pop->permittedArrowDirections;
        // No permitted arrow direction: the arrow is recorded as Unknown and the popover is
        // centred on the source. The max() guards keep the clamp range valid when the popover is
        // wider or taller than the window minus its margins.
        if (permitted == 0) {
            // No arrow: centred on the source rectangle (a point when it has no size), kept on screen.
            const_cast<PresentationController*>(this)->setArrowDirection(PopoverArrowDirection::Unknown);
            const double x = std::clamp(src.midX() - s.width / 2, kScreenMargin,
                                        std::max(kScreenMargin, bounds.maxX() - kScreenMargin - s.width));
            const double y = std::clamp(src.midY() - s.height / 2, kScreenMargin,
                                        std::max(kScreenMargin, bounds.maxY() - kScreenMargin - s.height));
            return {x, y, s.width, s.height};
        }
        // One candidate placement per permitted arrow; room is the space from the source edge plus
        // the gap to the window margin on that side.
        struct Option {
            unsigned direction;
            Rect frame;
            double room;
        };
        std::vector<Option> options;
        auto clampX = [&](double x) { return std::clamp(x, kScreenMargin, bounds.maxX() - kScreenMargin - s.width); };
        auto clampY = [&](double y) { return std::clamp(y, kScreenMargin, bounds.maxY() - kScreenMargin - s.height); };
        // An Up arrow puts the popover below the source, pointing up at it, so its room is the
        // space below the source.
        if (permitted & PopoverArrowDirection::Up) {
            options.push_back({PopoverArrowDirection::Up,
                               Rect(clampX(src.midX() - s.width / 2), src.maxY() + kPopoverGap, s.width, s.height),
                               bounds.maxY() - kScreenMargin - src.maxY() - kPopoverGap});
        }
        if (permitted & PopoverArrowDirection::Down) {
            options.push_back({PopoverArrowDirection::Down,
                               Rect(clampX(src.midX() - s.width / 2), src.minY() - kPopoverGap - s.height, s.width,
                                    s.height),
                               src.minY() - kPopoverGap - kScreenMargin});
        }
        if (permitted & PopoverArrowDirection::Left) {
            options.push_back({PopoverArrowDirection::Left,
                               Rect(src.maxX() + kPopoverGap, clampY(src.midY() - s.height / 2), s.width, s.height),
                               bounds.maxX() - kScreenMargin - src.maxX() - kPopoverGap});
        }
        if (permitted & PopoverArrowDirection::Right) {
            options.push_back({PopoverArrowDirection::Right,
                               Rect(src.minX() - kPopoverGap - s.width, clampY(src.midY() - s.height / 2), s.width,
                                    s.height),
                               src.minX() - kPopoverGap - kScreenMargin});
        }
        if (options.empty()) return {bounds.midX() - s.width / 2, bounds.midY() - s.height / 2, s.width, s.height};
        const Option* best = nullptr;
        // Takes the first candidate, in the order Up, Down, Left, Right, whose room fits the
        // popover's size along that axis. For example, with a source spanning y 700-740 in a
        // 768-high window and a 480-high popover, Up has 5 points of room and Down has 677, so
        // Down wins, with y = 700 - 13 - 480 = 207.
        for (const auto& o : options) {
            bool vertical = o.direction == PopoverArrowDirection::Up || o.direction == PopoverArrowDirection::Down;
            if (o.room >= (vertical ? s.height : s.width)) {
                best = &o;
                break;
            }
        }
        // If no side fits, the side with the most room is chosen.
        if (!best) {
            best = &*std::max_element(options.begin(), options.end(),
                                      [](const Option& a, const Option& b) { return a.room < b.room; });
        }
        Rect f = best->frame;
        // Squeeze into the window when even the roomiest side is short.
        f.origin.x = std::clamp(f.x(), kScreenMargin, std::max(kScreenMargin, bounds.maxX() - kScreenMargin - f.width()));
        f.origin.y = std::clamp(f.y(), kScreenMargin, std::max(kScreenMargin, bounds.maxY() - kScreenMargin - f.height()));
        // This const method records the chosen arrow on the popover controller, hence the
        // const_cast.
        const_cast<PresentationController*>(this)->setArrowDirection(best->direction);
        return f;
    }
    }
    return bounds;
}

// The dimming view is created once and reused, its alpha set on each call. It is inserted at index
// 0 so it stays behind the presented view, and it follows the container's size.
View* PresentationController::addDimmingView(double alpha)
{
    if (!container_) return nullptr;
    if (!dimming_) {
        dimming_ = std::make_shared<View>(container_->bounds());
        dimming_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        dimming_->setAccessibilityIdentifier("presentation.dimming");
    }
    dimming_->setBackgroundColor(Color(0, 0, 0, alpha));
    container_->insertSubview(dimming_, 0);
    return dimming_.get();
}

void PresentationController::presentationTransitionWillBegin()
{
    switch (style_) {
    case ModalPresentationStyle::PageSheet:
    case ModalPresentationStyle::FormSheet:
        addDimmingView(kDimmingAlpha);
        break;
    case ModalPresentationStyle::Popover: {
        // A popover's dimming view is fully transparent; it is there only to catch taps outside
        // the popover.
        addDimmingView(0);
        std::weak_ptr<ViewController> weak = presented_;
        // Holds the presented controller weakly because the controller owns, through this object
        // and the container, the view the recognizer is attached to. Dismissal runs only when the
        // tap has ended.
        auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
            if (g.state() != GestureState::Ended) return;
            if (auto vc = weak.lock()) vc->dismiss(true);
        });
        dimming_->addGestureRecognizer(tap);
        break;
    }
    default:
        break;
    }
    auto v = presentedView();
    if (!v) return;
    if (style_ == ModalPresentationStyle::PageSheet || style_ == ModalPresentationStyle::FormSheet) {
        v->layer().setCornerRadius(kCornerRadius);
        // On a phone a sheet rounds only its top corners, since it reaches the bottom edge.
        if (!isPad()) v->layer().setMaskedCorners(Corner::MinXMinY | Corner::MaxXMinY);
        v->setClipsToBounds(true);
    } else if (style_ == ModalPresentationStyle::Popover) {
        v->layer().setCornerRadius(kCornerRadius);
        v->setClipsToBounds(true);
    } else {
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    }
}

void PresentationController::containerDidLayout()
{
    // Skipped during transitions so that a relayout does not snap the presented view to its final
    // frame mid-animation; it also does nothing once the view has left the container.
    if (transitioning_) return;
    auto v = presentedView();
    if (v && v->superview() == container_.get()) v->setFrame(frameOfPresentedViewInContainerView());
}

void PresentationController::animatePresentation(bool animated, std::function<void()> done)
{
    auto v = presentedView();
    Rect final = frameOfPresentedViewInContainerView();
    bool fades = style_ == ModalPresentationStyle::Popover;
    View* dim = dimming_.get();
    // The dimming alpha set by presentationTransitionWillBegin is saved so the animation can bring
    // it back from zero.
    double dimAlpha = dim ? dim->alpha() : 1;
    // Without animation, done runs synchronously, inside this call.
    if (!animated) {
        v->setFrame(final);
        done();
        return;
    }
    View::performWithoutAnimation([&] {
        if (fades) {
            v->setFrame(final);
            v->setAlpha(0);
        } else {
            // Sheets start with their top at the container's bottom edge. For example, a final y
            // of 57 in an 844-high container is offset by 787, so the top starts at 844.
            v->setFrame(final.offsetBy(0, container_->bounds().height() - final.y()));
        }
        if (dim) dim->setAlpha(0);
    });
    View::animate(
        transitionDuration(true), 0, AnimationOption::CurveEaseOut,
        [=] {
            v->setFrame(final);
            v->setAlpha(1);
            if (dim) dim->setAlpha(dimAlpha);
        },
        [done](bool) { done(); });
}

void PresentationController::animateDismissal(bool animated, std::function<void()> done)
{
    if (!animated) {
        done();
        return;
    }
    auto v = presentedView();
    bool fades = style_ == ModalPresentationStyle::Popover;
    View* dim = dimming_.get();
    // The same offset moves the view's top to the container's bottom edge; popovers fade instead.
    Rect away = v->frame().offsetBy(0, container_->bounds().height() - v->frame().y());
    View::animate(
        transitionDuration(false), 0, AnimationOption::CurveEaseIn,
        [=] {
            if (fades) {
                v->setAlpha(0);
            } else {
                v->setFrame(away);
            }
            if (dim) dim->setAlpha(0);
        },
        [done](bool) { done(); });
}

// ---- Driver ----

class PresentationDriver {
public:
    static void present(ViewController& caller, const std::shared_ptr<ViewController>& vc, bool animated,
                        std::function<void()> completion);
    static void dismiss(ViewController& caller, bool animated, std::function<void()> completion);
    static void dismissPresented(const std::shared_ptr<ViewController>& presenter, bool animated,
                                 std::function<void()> completion);
    static void removeSilently(const std::shared_ptr<ViewController>& presenter);

private:
    static void removePresenterView(PresentationController& pc, ViewController& presenter);
    static void restorePresenterView(PresentationController& pc, ViewController& presenter);
    static void unlink(const std::shared_ptr<ViewController>& presenter, const std::shared_ptr<ViewController>& presented);
};

void PresentationDriver::present(ViewController& caller, const std::shared_ptr<ViewController>& vc, bool animated,
                                 std::function<void()> completion)
{
    // Presentations hang off the containment root, so a child controller presents on behalf of its
    // outermost parent.
    auto presenter = caller.containmentRoot()->weak_from_this().lock();
    if (!vc || !presenter) return;
    // Used only in the log messages, to name the child that made the request when it is not the
    // root.
    std::string from = presenter.get() == &caller ? "" : " (from " + caller.className() + ")";
    if (presenter->presented_) {
        Foundation::log("Attempt to present " + vc->className() + " on " + presenter->className() + from +
                        " which is already presenting " + presenter->presented_->className());
        return;
    }
    // Refuses a controller that is already presented, is embedded as a child, or is the presenter
    // itself.
    if (vc->presenting_.lock() || vc->parent() || vc == presenter) {
        Foundation::log("Attempt to present " + vc->className() + " which is already presented or shown elsewhere");
        return;
    }
    auto presenterView = presenter->viewIfLoaded();
    Window* window = presenterView ? presenterView->window() : nullptr;
    if (!window) {
        Foundation::log("Attempt to present " + vc->className() + " on " + presenter->className() + from +
                        " whose view is not in the window hierarchy");
        return;
    }

    // The links are set here, so this controller and presentedViewController see the presentation
    // from this point on.
    auto pc = vc->makePresentationController(presenter);
    presenter->presented_ = vc;
    vc->presenting_ = presenter;
    vc->presentation_ = pc;

    auto container = std::make_shared<PresentationContainerView>(window->bounds());
    container->owner = pc;
    container->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    container->setAccessibilityIdentifier("presentation.container");
    pc->container_ = container;
    // Set before the container joins the window, so the layout that the addition triggers does not
    // move the presented view.
    pc->transitioning_ = true;
    window->addSubview(container);

    auto view = vc->view();
    bool removes = pc->shouldRemovePresentersView();
    vc->beingPresented_ = true;
    // The presenter gets disappearance calls only when its view will actually be removed.
    if (removes) presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    container->addSubview(view);
    pc->presentationTransitionWillBegin();
    // The frame is set after presentationTransitionWillBegin, so dimming and corner rounding
    // already apply when the view first lays out at its final size.
    view->setFrame(pc->frameOfPresentedViewInContainerView());
    view->layoutIfNeeded();

    // The presented controller owns the presentation controller, which owns the container the
    // animated view is in: the animation's completion holds them all weakly, or they would keep
    // each other alive should the slide never end.
    std::weak_ptr<ViewController> weakVC = vc;
    std::weak_ptr<ViewController> weakPresenter = presenter;
    std::weak_ptr<PresentationController> weakPC = pc;
    auto finish = [weakVC, weakPresenter, weakPC, removes, completion, animated]() {
        auto vc = weakVC.lock();
        auto presenter = weakPresenter.lock();
        auto pc = weakPC.lock();
        // A dismissal that started before the slide ended (it cut the slide short) has taken the
        // transition over: it ends both controllers' appearance calls and keeps the presenting
        // controller's view in the window, which this presentation must not take out now.
        const bool overtaken = vc && vc->beingDismissed_;
        // When overtaken, transitioning_ and the appearance calls are left to the dismissal's
        // finish.
        if (pc && !overtaken) pc->transitioning_ = false;
        if (vc) {
            if (!overtaken) vc->endAppearanceTransition();
            vc->beingPresented_ = false;
        }
        if (removes && presenter && !overtaken) {
            presenter->endAppearanceTransition();
            // Only when the presentation still stands (it may have been dismissed meanwhile).
            if (vc && pc && vc->presentation_ == pc) removePresenterView(*pc, *presenter);
        }
        // An animated finish runs from the animation's completion, so completion is called
        // directly; a non-animated one runs inside present, so completion is deferred to keep it
        // asynchronous either way.
        if (completion) {
            if (animated) {
                completion();
            } else {
                runLater(completion);
            }
        }
        transitionEnded();
    };
    // Without animation, finish runs before present returns.
    pc->animatePresentation(animated, finish);
}

// Records the superview and the view's index among its siblings, so restorePresenterView can put
// it back at the same stacking position.
void PresentationDriver::removePresenterView(PresentationController& pc, ViewController& presenter)
{
    auto v = presenter.viewIfLoaded();
    if (!v || !v->superview()) return;
    View* parent = v->superview();
    const auto& siblings = parent->subviews();
    pc.presenterSuperview_ = parent->weak_from_this();
    pc.presenterIndex_ = std::size_t(std::find(siblings.begin(), siblings.end(), v) - siblings.begin());
    pc.presenterViewRemoved_ = true;
    v->removeFromSuperview();
}

void PresentationDriver::restorePresenterView(PresentationController& pc, ViewController& presenter)
{
    // The flag is cleared first, so a second restore does nothing.
    if (!pc.presenterViewRemoved_) return;
    pc.presenterViewRemoved_ = false;
    auto parent = pc.presenterSuperview_.lock();
    auto v = presenter.viewIfLoaded();
    if (parent && v) parent->insertSubview(v, pc.presenterIndex_);
}

void PresentationDriver::unlink(const std::shared_ptr<ViewController>& presenter,
                                const std::shared_ptr<ViewController>& presented)
{
    // The presenter's link is cleared only if it still points at this presented controller.
    if (presenter && presenter->presented_ == presented) presenter->presented_.reset();
    presented->presenting_.reset();
    presented->presentation_.reset();
}

// Depth first: the recursion removes the deepest presentation before its presenter's, with no
// animation and appearance calls made with animated false.
void PresentationDriver::removeSilently(const std::shared_ptr<ViewController>& presenter)
{
    auto target = presenter->presented_;
    if (!target) return;
    removeSilently(target);
    auto pc = target->presentation_;
    target->beginAppearanceTransition(false, false);
    if (auto v = target->viewIfLoaded()) v->removeFromSuperview();
    target->endAppearanceTransition();
    if (pc) {
        restorePresenterView(*pc, *presenter);
        // Removing the container also removes any dimming view inside it.
        if (pc->container_) pc->container_->removeFromSuperview();
    }
    unlink(presenter, target);
}

// If the root presents something, that is dismissed; otherwise, if the root is presented, it
// dismisses itself through its presenter; otherwise only the completion runs, on a later turn.
void PresentationDriver::dismiss(ViewController& caller, bool animated, std::function<void()> completion)
{
    auto root = caller.containmentRoot()->weak_from_this().lock();
    if (!root) return;
    if (root->presented_) {
        dismissPresented(root, animated, std::move(completion));
        return;
    }
    if (auto presenter = root->presenting_.lock()) {
        dismissPresented(presenter, animated, std::move(completion));
        return;
    }
    runLater(std::move(completion));
}

void PresentationDriver::dismissPresented(const std::shared_ptr<ViewController>& presenter, bool animated,
                                          std::function<void()> completion)
{
    auto target = presenter->presented_;
    // A second dismissal while one is in flight is ignored, and its completion is dropped.
    if (!target || target->beingDismissed_) return;
    // Whatever the target presents goes away at once; only the target animates.
    removeSilently(target);
    auto pc = target->presentation_;
    bool removes = pc && pc->shouldRemovePresentersView();
    // Set before the animation starts, so a presentation finish still pending sees it and treats
    // itself as overtaken.
    target->beingDismissed_ = true;
    if (pc) pc->transitioning_ = true;
    target->beginAppearanceTransition(false, animated);
    if (removes) {
        // The presenter's view is back in its superview before its appearance call and before the
        // presented view starts leaving.
        restorePresenterView(*pc, *presenter);
        presenter->beginAppearanceTransition(true, animated);
    }
    if (pc) pc->dismissalTransitionWillBegin();

    std::weak_ptr<ViewController> weakPresenter = presenter;
    // Holds the target strongly, so it stays alive until the animation ends, and the presenter
    // weakly.
    auto finish = [weakPresenter, target, pc, removes, completion, animated]() {
        auto presenter = weakPresenter.lock();
        if (removes && presenter) presenter->endAppearanceTransition();
        if (auto v = target->viewIfLoaded()) v->removeFromSuperview();
        target->endAppearanceTransition();
        if (pc && pc->container_) pc->container_->removeFromSuperview();
        target->beingDismissed_ = false;
        unlink(presenter, target);
        if (completion) {
            if (animated) {
                completion();
            } else {
                runLater(completion);
            }
        }
        transitionEnded();
    };
    if (pc) {
        pc->animateDismissal(animated, finish);
    } else {
        // Without a presentation controller there is nothing to animate, so the dismissal finishes
        // at once.
        finish();
    }
}

namespace detail {
void removePresentationsOf(ViewController& controller)
{
    if (auto c = controller.weak_from_this().lock()) PresentationDriver::removeSilently(c);
}

void afterNextPresentationTransition(std::function<void()> block)
{
    // The block runs on a later main-loop turn after the next presentation or dismissal finishes,
    // not after one already in progress when it was added.
    if (block) transitionWaiters().push_back(std::move(block));
}
} // namespace detail

// ---- ViewController's presentation side ----

void ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion)
{
    PresentationDriver::present(*this, controller, animated, std::move(completion));
}

void ViewController::dismiss(bool animated, std::function<void()> completion)
{
    PresentationDriver::dismiss(*this, animated, std::move(completion));
}

// Like presentingViewController below, it walks parent links up to the containment root, where the
// presentation links are stored.
std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    const ViewController* root = this;
    while (auto p = root->parent_.lock()) root = p.get();
    return root->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const
{
    const ViewController* root = this;
    while (auto p = root->parent_.lock()) root = p.get();
    return root->presenting_.lock();
}

void ViewController::setModalPresentationStyle(ModalPresentationStyle style)
{
    modalStyle_ = style;
    // Leaving the popover style drops the popover settings, so a later return to Popover starts
    // with a fresh controller.
    if (style != ModalPresentationStyle::Popover) popover_.reset();
}

// Created lazily, and only for the popover style; for any other style this returns null.
PopoverPresentationController* ViewController::popoverPresentationController()
{
    if (modalStyle_ != ModalPresentationStyle::Popover) return nullptr;
    if (!popover_) popover_ = std::make_shared<PopoverPresentationController>();
    return popover_.get();
}

// Called from present; the presented controller keeps the result in presentation_ until it is
// unlinked.
std::shared_ptr<PresentationController> ViewController::makePresentationController(
    const std::shared_ptr<ViewController>& presenting)
{
    return std::make_shared<PresentationController>(shared_from_this(), presenting);
}

} // namespace UI
