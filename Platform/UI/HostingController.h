#pragma once
// Declarative-style controls and the controller that embeds them. A DeclarativeView keeps its
// state in State<T> members: changing a state value redraws and re-lays out the view. The hosting
// controller's view holds the control, filling it, and tells the control when it appears and
// disappears (its on-appear / on-disappear actions).
//
//   class LevelColumn : public UI::DeclarativeView {
//       UI::State<double> height{*this, 0};
//       ...
//   };
//   auto host = std::make_shared<UI::HostingController>(std::make_shared<LevelColumn>());
//   screen->addChild(host);
//   container->addSubview(host->view());  // pin it to the container
//   host->didMove(screen.get());
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <utility>

namespace UI {

class DeclarativeView : public View {
public:
    using View::View;
    // The view came on screen with its host / went off screen.
    virtual void onAppear() {}
    virtual void onDisappear() {}
    // A state value changed: the default redraws and lays out again.
    virtual void stateDidChange()
    {
        setNeedsDisplay();
        setNeedsLayout();
        ++stateChanges_;
    }
    // How many state changes the view has seen (tests).
    std::size_t stateChangeCount() const { return stateChanges_; }

private:
    std::size_t stateChanges_ = 0;
};

// A value owned by a declarative view; setting a different value tells the view.
template <class T> class State {
public:
    State(DeclarativeView& owner, T initial) : owner_(owner), value_(std::move(initial)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    void set(T value)
    {
        if (value == value_) return;
        value_ = std::move(value);
        owner_.stateDidChange();
    }
    State& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

private:
    DeclarativeView& owner_;
    T value_;
};

class HostingController : public ViewController {
public:
    explicit HostingController(std::shared_ptr<View> rootView);
    ~HostingController() override;

    const std::shared_ptr<View>& rootView() const { return rootView_; }
    // Replaces the hosted view.
    void setRootView(std::shared_ptr<View> rootView);
    // The hosted view's natural size (its intrinsic content size, or its frame's size).
    Size sizeThatFits(const Size& size) const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void install();
    std::shared_ptr<View> rootView_;
};

} // namespace UI
