#pragma once
// Sliding animators for pushes and pops on the navigation stack. The incoming view enters from
// the side named first, one screen width (or height) away, and pushes the outgoing view out
// towards the side named second, both in one 0.3 s animation. The offsets are the device
// screen's size, whatever the size of the transition's container. Each is made per transition
// and keeps no state.
#include "Platform/UI/TransitionContext.h"

#include <memory>

class LeftToRightTransition : public UI::ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(const UI::TransitionContext* context) const override;
    void animateTransition(const std::shared_ptr<UI::TransitionContext>& context) override;
};

class RightToLeftTransition : public UI::ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(const UI::TransitionContext* context) const override;
    void animateTransition(const std::shared_ptr<UI::TransitionContext>& context) override;
};

class TopToBottomTransition : public UI::ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(const UI::TransitionContext* context) const override;
    void animateTransition(const std::shared_ptr<UI::TransitionContext>& context) override;
};
