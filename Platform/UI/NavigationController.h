#pragma once
// A stack of controllers shown one at a time. Push slides the new controller in from the right,
// pop slides it back out (the default transition); the delegate may supply its own animator per
// push or pop. The top controller's view fills the navigation controller's view. The interactive
// swipe-back gesture (a drag from the left edge) pops the top controller following the finger.
//
// The stack changes at once (viewControllers() reflects a push or pop as soon as it is asked
// for); the views follow with the transition. A cancelled transition (swipe released early, or a
// custom animator completing with false) restores the stack. An operation asked for while a
// transition runs waits for it to end. The navigation bar is hidden by default: screens draw
// their own headers.
#include "Platform/UI/ViewController.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace UI {

class GestureRecognizer;
class PanGestureRecognizer;
class NavigationController;
class ViewControllerAnimatedTransitioning;

enum class NavigationOperation { None, Push, Pop };

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // Before / after a controller became the top one (after each completed push, pop or set).
    virtual void navigationControllerWillShow(NavigationController& /*nav*/, ViewController& /*shown*/,
                                              bool /*animated*/) {}
    virtual void navigationControllerDidShow(NavigationController& /*nav*/, ViewController& /*shown*/,
                                             bool /*animated*/) {}
    // The animator for an animated push or pop; null keeps the default slide.
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerFor(
        NavigationController& /*nav*/, NavigationOperation /*operation*/, ViewController& /*from*/,
        ViewController& /*to*/)
    {
        return nullptr;
    }
};

// Decisions of the swipe-back gesture's delegate (unset answers: yes).
class InteractivePopGestureDelegate {
public:
    virtual ~InteractivePopGestureDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
};

class NavigationController : public ViewController {
public:
    NavigationController();
    // The root becomes a child on first use of the navigation controller (make() does it at once).
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;
    static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> root);

    // ---- Stack ----
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or the controller presented over the navigation controller.
    std::shared_ptr<ViewController> visibleViewController() const;
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

    // Pushing a controller that is already on a stack (or a navigation controller) is refused
    // with a console line.
    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The popped controller; null on a stack of one.
    std::shared_ptr<ViewController> popViewController(bool animated);
    // The popped controllers (top last); empty when `controller` is not on the stack or is the top.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Pops to the first controller, from the root upward, that is a T (or a subclass); nothing
    // when there is none.
    template <class T> std::vector<std::shared_ptr<ViewController>> popToFirstOfKind(bool animated)
    {
        if (auto target = firstOfKind<T>(stack_)) return popToViewController(target, animated);
        return {};
    }
    std::vector<std::shared_ptr<ViewController>> popToFirstOfClass(const ViewControllerClass& cls, bool animated);
    // True while a push or pop transition runs.
    bool isTransitioning() const { return transitioning_; }

    // ---- Delegate (held weakly) ----
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }

    // ---- Swipe back ----
    // A drag that starts at the left edge; enabled by default. Setting it disabled stops swipes.
    PanGestureRecognizer& interactivePopGestureRecognizer() const;
    void setInteractivePopGestureDelegate(std::weak_ptr<InteractivePopGestureDelegate> delegate)
    {
        popGestureDelegate_ = std::move(delegate);
    }
    std::shared_ptr<InteractivePopGestureDelegate> interactivePopGestureDelegate() const { return popGestureDelegate_.lock(); }

    // ---- Bar ----
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // The default push / pop slide.
    static constexpr double kDefaultTransitionDuration = 0.35;

    // ---- ViewController ----
    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    struct Transition;
    // Runs `operation` on this controller once the transitions before it are over (not at all
    // when the controller is gone by then).
    void enqueue(std::function<void(NavigationController&)> operation);
    void runNext();
    // Moves from the current top to `to` (already set as the stack's top).
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    NavigationOperation operation, bool animated, std::vector<std::shared_ptr<ViewController>> removed,
                    std::vector<std::shared_ptr<ViewController>> previousStack, bool interactive);
    void finishTransition(const std::shared_ptr<Transition>& t, bool completed);
    void showWithoutTransition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                               std::vector<std::shared_ptr<ViewController>> removed, bool pushed);
    void installTopView(const std::shared_ptr<ViewController>& vc);
    Rect contentFrame() const;
    bool onScreen() const;
    void adopt(const std::shared_ptr<ViewController>& vc);
    void adoptStack();
    void release(const std::shared_ptr<ViewController>& vc);
    void popGestureChanged(PanGestureRecognizer& recognizer);
    bool popGestureShouldBegin();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::weak_ptr<InteractivePopGestureDelegate> popGestureDelegate_;
    std::shared_ptr<PanGestureRecognizer> popGesture_;
    std::shared_ptr<Transition> current_;
    std::deque<std::function<void()>> pending_;
    bool transitioning_ = false;
    bool barHidden_ = true;
};

} // namespace UI
