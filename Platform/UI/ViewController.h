#pragma once
// View controllers: the unit every screen is made of. A controller owns a root view that is made
// on first access (loadView, then viewDidLoad), receives the appearance calls in the platform's
// order as it comes on and goes off screen, may hold child controllers, and presents other
// controllers modally (see Presentation.h). Controllers live in std::shared_ptr; a parent holds
// its children strongly, a child its parent weakly; a presenting controller holds the presented
// one strongly, the presented one its presenter weakly.
//
// Appearance order (the same everywhere; the incoming controller's view is loaded first):
//   push B on A:    A viewWillDisappear, B viewWillAppear, A viewDidDisappear, B viewDidAppear
//   pop B to A:     B viewWillDisappear, A viewWillAppear, B viewDidDisappear, A viewDidAppear
//   present C on B (full screen):  B viewWillDisappear, C viewWillAppear, C viewDidAppear,
//                                  B viewDidDisappear
//   dismiss C:      C viewWillDisappear, B viewWillAppear, B viewDidAppear, C viewDidDisappear
// Sheets, popovers and alerts leave the presenting controller on screen: it gets no calls.
#include "Platform/UI/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace UI {

class View;
class Window;
class NavigationController;
class Storyboard;
class PresentationController;
class PopoverPresentationController;
class ViewController;

// How a presented controller is shown (see Presentation.h for the geometry of each).
enum class ModalPresentationStyle {
    Automatic,       // a sheet
    FullScreen,      // covers the screen; the presenting controller's view leaves the window
    OverFullScreen,  // covers the screen; the presenting controller stays on screen below
    PageSheet,       // a card from the bottom on a phone, a centred card on a tablet
    FormSheet,       // like PageSheet
    Popover,         // a bubble next to a source on a tablet; a sheet on a phone
};

// A view-controller class as a value: matches controllers of the class or of a subclass.
// `ViewControllerClass::of<HomeVC>()` is what "the class HomeVC" means at run time.
class ViewControllerClass {
public:
    template <class T> static ViewControllerClass of()
    {
        static_assert(std::is_base_of_v<ViewController, T>, "not a view controller class");
        return ViewControllerClass(typeid(T), [](const ViewController& vc) {
            return dynamic_cast<const T*>(&vc) != nullptr;
        });
    }
    // True when `controller` is of this class or of a subclass.
    bool matches(const ViewController& controller) const { return matches_(controller); }
    std::type_index type() const { return type_; }
    // The class's readable name.
    std::string name() const;
    friend bool operator==(const ViewControllerClass& a, const ViewControllerClass& b) { return a.type_ == b.type_; }

private:
    ViewControllerClass(std::type_index type, std::function<bool(const ViewController&)> matches)
        : type_(type), matches_(std::move(matches)) {}
    std::type_index type_;
    std::function<bool(const ViewController&)> matches_;
};

// The first controller of `list` that is a T (or a subclass of T), in order; null when none.
template <class T> std::shared_ptr<T> firstOfKind(const std::vector<std::shared_ptr<ViewController>>& list)
{
    for (const auto& vc : list) {
        if (auto t = std::dynamic_pointer_cast<T>(vc)) return t;
    }
    return nullptr;
}
// Same with a class value.
std::shared_ptr<ViewController> firstOfClass(const std::vector<std::shared_ptr<ViewController>>& list,
                                             const ViewControllerClass& cls);

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // ---- Root view ----
    // The root view, made on first access (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded();
    // Replaces the root view (normally done inside loadView). Setting it outside loadView does
    // not call viewDidLoad.
    void setView(std::shared_ptr<View> view);
    // Makes the root view. The default makes a plain view the size of the main screen that tells
    // this controller about its layout passes (viewWillLayoutSubviews / viewDidLayoutSubviews).
    virtual void loadView();

    // ---- Lifecycle (override; the base versions do nothing) ----
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // Where the controller is in the appearance cycle.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    // True from viewWillAppear until viewWillDisappear.
    bool isVisible() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }
    // Containers drive their children with these (and so do navigation and presentation).
    // A call that would not change the state (appearing twice) is ignored.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Whether begin/end calls on this controller reach its children on their own. Containers
    // that show one child at a time (navigation) return false and forward themselves.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // During an appearance call: whether this controller is being presented / dismissed.
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // ---- Identity ----
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // The storyboard identifier the controller was made from (empty when made in code).
    const std::string& restorationIdentifier() const { return identifier_; }
    void setRestorationIdentifier(std::string id) { identifier_ = std::move(id); }
    // The controller's class name, for console lines.
    std::string className() const;
    template <class T> bool isKindOf() const { return dynamic_cast<const T*>(this) != nullptr; }
    bool isKindOf(const ViewControllerClass& cls) const { return cls.matches(*this); }

    // ---- Children ----
    const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
    ViewController* parent() const;
    std::shared_ptr<ViewController> parentPtr() const { return parent_.lock(); }
    // Adds a child (calling child->willMove(this)); the caller adds the child's view and then
    // calls child->didMove(this). A child of another controller is moved.
    void addChild(const std::shared_ptr<ViewController>& child);
    // Removes this controller from its parent (calling didMove(nullptr)); the caller removes the
    // view and calls willMove(nullptr) before.
    void removeFromParent();
    virtual void willMove(ViewController* parent);
    virtual void didMove(ViewController* parent);

    // ---- Relations ----
    // The nearest navigation controller among this controller and its ancestors' parents
    // (itself excluded); null when none.
    NavigationController* navigationController() const;
    std::shared_ptr<NavigationController> navigationControllerPtr() const;
    // The storyboard that made this controller, or the one of its nearest ancestor that has one.
    std::shared_ptr<Storyboard> storyboard() const;
    void setStoryboard(std::shared_ptr<Storyboard> storyboard) { storyboard_ = std::move(storyboard); }

    // ---- Modal presentation (Presentation.h) ----
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style);
    // Size a popover (or a form sheet on a tablet) should have; zero: the default.
    Size preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(const Size& size) { preferredContentSize_ = size; }
    // The popover settings (source view, rectangle, arrow directions) when the style is Popover;
    // null otherwise.
    PopoverPresentationController* popoverPresentationController();

    // Presents `controller` over the controller at the top of this controller's containment chain.
    // Fails quietly (one console line, no completion) when that controller already presents one,
    // when its view is not in a window, or when `controller` is already presented or a child.
    void present(const std::shared_ptr<ViewController>& controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses the controller this one presents (and everything above it); when it presents
    // nothing, dismisses this controller (or the presented controller it is a child of).
    void dismiss(bool animated, std::function<void()> completion = {});
    // The controller this one (or its containment root) presents / is presented by.
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;
    PresentationController* presentationController() const { return presentation_.get(); }

    // ---- Editing ----
    // Ends editing in the root view, forcing the first responder to resign (the keyboard goes
    // down). Interface files wire it as an action.
    void dismissKeyboard();

    // ---- Window root ----
    // The controller at the top of the containment chain (this one when it has no parent).
    ViewController* containmentRoot();

protected:
    // Made once per presentation; controllers with their own look (alerts) return their own.
    virtual std::shared_ptr<PresentationController> makePresentationController(
        const std::shared_ptr<ViewController>& presenting);

private:
    friend class NavigationController;
    friend class PresentationController;
    friend class PresentationDriver;
    friend void setRootViewController(Window& window, std::shared_ptr<ViewController> controller);
    void layoutWillRun();
    void layoutDidRun();
    void forwardAppearanceToChildren(bool begin, bool appearing, bool animated);

    std::shared_ptr<View> view_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<Storyboard> storyboard_;
    std::string title_;
    std::string identifier_;
    Appearance appearance_ = Appearance::Disappeared;
    bool lastAnimated_ = false;
    bool loadingView_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::Automatic;
    Size preferredContentSize_;
    std::shared_ptr<PopoverPresentationController> popover_;
    // Presentation links (Presentation.cpp).
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<PresentationController> presentation_;
};

// ---- Window root controller ----
// Makes `controller` the window's root: its view fills the window (following its size) and it
// appears. A previous root disappears and its view leaves the window. The window keeps the
// controller for as long as the window exists. Null removes the root.
void setRootViewController(Window& window, std::shared_ptr<ViewController> controller);
std::shared_ptr<ViewController> rootViewController(const Window& window);
// The controller shown at the top: the root's last presented controller (following the chain).
std::shared_ptr<ViewController> topPresentedViewController(const Window& window);

} // namespace UI
