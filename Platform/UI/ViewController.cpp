/*
 * Implements the controller side of the framework: creating the root view lazily, the appearance
 * state machine (Disappeared, Appearing, Appeared, Disappearing), parent/child links, lookups up
 * the parent chain, and a per-window map of root controllers. beginAppearanceTransition and
 * endAppearanceTransition work as a pair: end reads the state and the animated flag that begin
 * stored. Both forward to children when the controller allows it, but begin reaches only children
 * whose loaded view sits inside this controller's view. setRootViewController takes an old root
 * off screen and puts a new one on through these same calls, and the map keeps the root alive
 * until takeRootViewController moves it out.
 */
#include "Platform/UI/ViewController.h"

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/WindowRoots.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace UI {

namespace {

// On failure or a null result the raw mangled name is used; std::free on the null pointer does
// nothing.
std::string demangle(const char* name)
{
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && out ? out : name;
    std::free(out);
    return result;
}

// The default root view: tells its controller about every layout pass.
class ControllerRootView : public View {
public:
    // The owner is held weakly because the controller holds this view strongly. If the owner is
    // gone, the layout still runs, just without the hooks.
    ControllerRootView(const Rect& frame, std::weak_ptr<ViewController> owner) : View(frame), owner_(std::move(owner)) {}
    void layoutSubviews() override
    {
        auto owner = owner_.lock();
        if (owner) owner->viewWillLayoutSubviews();
        View::layoutSubviews();
        if (owner) owner->viewDidLayoutSubviews();
    }

private:
    std::weak_ptr<ViewController> owner_;
};

} // namespace

// ---- ViewControllerClass ----

std::string ViewControllerClass::name() const { return demangle(type_.name()); }

std::shared_ptr<ViewController> firstOfClass(const std::vector<std::shared_ptr<ViewController>>& list,
                                             const ViewControllerClass& cls)
{
    for (const auto& vc : list) {
        if (vc && cls.matches(*vc)) return vc;
    }
    return nullptr;
}

// ---- ViewController ----

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

std::string ViewController::className() const { return demangle(typeid(*this).name()); }

std::shared_ptr<View> ViewController::view()
{
    loadViewIfNeeded();
    return view_;
}

// loadingView_ guards against re-entry: a loadView that calls view() gets the still-null view_
// back instead of recursing. If an override leaves view_ null, the base loadView makes the default
// root. viewDidLoad runs after the flag is cleared, so view() works inside it.
void ViewController::loadViewIfNeeded()
{
    if (view_ || loadingView_) return;
    loadingView_ = true;
    loadView();
    if (!view_) ViewController::loadView();
    loadingView_ = false;
    viewDidLoad();
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // The new view is inserted at the old view's index, which pushes the old one up by one, and
    // then the old one is removed. For example, with the old view at index 2, the new view goes in
    // at 2, the old moves to 3 and is removed, leaving the new view at 2. A null new view just
    // removes the old one.
    if (view_ == view) return;
    if (view_ && view_->superview()) {
        // The new view takes the old one's place.
        View* parent = view_->superview();
        auto index = std::size_t(std::find(parent->subviews().begin(), parent->subviews().end(), view_) -
                                 parent->subviews().begin());
        if (view) {
            view->setFrame(view_->frame());
            view->setAutoresizingMask(view_->autoresizingMask());
            parent->insertSubview(view, index);
        }
        view_->removeFromSuperview();
    }
    view_ = std::move(view);
}

void ViewController::loadView()
{
    view_ = std::make_shared<ControllerRootView>(Screen::main().bounds(), weak_from_this());
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    // The check compares against isVisible, so begin(true) while Disappearing and begin(false)
    // while Appearing both go through, and the transition reverses.
    if (isAppearing == isVisible()) return;
    lastAnimated_ = animated;
    if (isAppearing) {
        loadViewIfNeeded();
        appearance_ = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    if (shouldAutomaticallyForwardAppearanceMethods()) forwardAppearanceToChildren(true, isAppearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // The animated flag is the one saved by the matching begin. Calling end in Appeared or
    // Disappeared returns early, so a second end neither repeats the callbacks nor forwards to
    // children.
    bool animated = lastAnimated_;
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    if (shouldAutomaticallyForwardAppearanceMethods()) forwardAppearanceToChildren(false, false, animated);
}

void ViewController::forwardAppearanceToChildren(bool begin, bool appearing, bool animated)
{
    // The loop runs over a copy, so callbacks that add or remove children cannot invalidate it. An
    // end goes to every child; children with no transition pending ignore it.
    auto children = children_;
    for (auto& child : children) {
        if (!begin) {
            child->endAppearanceTransition();
            continue;
        }
        // Only children whose views are shown inside this controller's view take part.
        auto v = child->viewIfLoaded();
        if (!v || !view_ || !v->isDescendantOf(view_.get())) continue;
        child->beginAppearanceTransition(appearing, animated);
    }
}

// ---- Children ----

ViewController* ViewController::parent() const { return parent_.lock().get(); }

void ViewController::addChild(const std::shared_ptr<ViewController>& child)
{
    // Null, this controller itself, and a child that is already ours are all ignored. A child of
    // another parent is removed there first, which calls its didMove(nullptr). willMove runs
    // before the link is set.
    if (!child || child.get() == this) return;
    if (auto old = child->parent_.lock()) {
        if (old.get() == this) return;
        child->removeFromParent();
    }
    child->willMove(this);
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void ViewController::removeFromParent()
{
    auto parent = parent_.lock();
    if (!parent) return;
    // keep holds this controller alive, since erasing it from the parent's list may drop the last
    // strong reference while the method is still running.
    auto keep = weak_from_this().lock();
    auto& siblings = parent->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; }),
                   siblings.end());
    parent_.reset();
    // A child whose view went away while shown goes off screen with it.
    if (isVisible() && (!view_ || !parent->view_ || !view_->isDescendantOf(parent->view_.get()))) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
    didMove(nullptr);
}

void ViewController::willMove(ViewController*) {}

void ViewController::didMove(ViewController* parent)
{
    // A child added to a controller on screen comes on screen with its view.
    if (!parent || isVisible() || !parent->isVisible()) return;
    if (!parent->shouldAutomaticallyForwardAppearanceMethods()) return;
    if (!view_ || !parent->view_ || !view_->isDescendantOf(parent->view_.get())) return;
    beginAppearanceTransition(true, false);
    if (parent->appearance() == Appearance::Appeared) endAppearanceTransition();
}

// ---- Relations ----

NavigationController* ViewController::navigationController() const
{
    // The walk starts at the parent, so this controller is never returned.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto* nav = dynamic_cast<NavigationController*>(p.get())) return nav;
    }
    return nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationControllerPtr() const
{
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    }
    return nullptr;
}

std::shared_ptr<Storyboard> ViewController::storyboard() const
{
    if (storyboard_) return storyboard_;
    // The controller's own storyboard wins; otherwise the nearest ancestor's is used.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (p->storyboard_) return p->storyboard_;
    }
    return nullptr;
}

ViewController* ViewController::containmentRoot()
{
    ViewController* vc = this;
    while (auto p = vc->parent_.lock()) vc = p.get();
    return vc;
}

void ViewController::dismissKeyboard()
{
    if (view_) view_->endEditing(true);
}

// ---- Window root ----

namespace {

// Each window's root controller; a window takes its entry out as it goes.
std::map<const Window*, std::shared_ptr<ViewController>>& roots()
{
    static std::map<const Window*, std::shared_ptr<ViewController>> map;
    return map;
}

} // namespace

std::shared_ptr<ViewController> detail::takeRootViewController(const Window& window)
{
    auto& map = roots();
    auto it = map.find(&window);
    if (it == map.end()) return nullptr;
    // The entry is moved out before erasing, so the caller becomes the owner of the controller.
    auto controller = std::move(it->second);
    map.erase(it);
    return controller;
}

std::shared_ptr<ViewController> rootViewController(const Window& window)
{
    auto& map = roots();
    auto it = map.find(&window);
    return it == map.end() ? nullptr : it->second;
}

void setRootViewController(Window& window, std::shared_ptr<ViewController> controller)
{
    // Passing the current root again does nothing. The old root loses its presentations, then gets
    // a full disappear pair around the removal of its view.
    auto old = rootViewController(window);
    if (old == controller) return;
    if (old) {
        detail::removePresentationsOf(*old);
        old->beginAppearanceTransition(false, false);
        if (old->view_) old->view_->removeFromSuperview();
        old->endAppearanceTransition();
    }
    if (!controller) {
        roots().erase(&window);
        return;
    }
    // Detaches the controller from any container before it becomes a root.
    controller->removeFromParent();
    roots()[&window] = controller;
    auto view = controller->view();
    view->setFrame(window.bounds());
    view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // The view is inserted at index 0, behind any other window subviews, and laid out before the
    // end call, so viewDidAppear sees a laid-out view.
    controller->beginAppearanceTransition(true, false);
    window.insertSubview(view, 0);
    view->layoutIfNeeded();
    controller->endAppearanceTransition();
}

std::shared_ptr<ViewController> topPresentedViewController(const Window& window)
{
    auto vc = rootViewController(window);
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

} // namespace UI
