#pragma once
// Internal: the block animation being recorded (View::animate) and the bookkeeping of its
// completion. Layers of views consult it when an animatable property changes.
#include "Platform/UI/Animation.h"
#include "Platform/UI/View.h"

#include <memory>

namespace UI::detail {

struct BlockAnimationGroup {
    int pending = 0;
    bool finished = true;
    bool recording = true;
    View::Completion completion;
    double delay = 0;
    bool everAnimated = false;
    void animationStopped(bool finished);
    // The block has returned: a group with no animation completes on the loop.
    void endRecording();

private:
    void complete();
};

struct BlockAnimationContext {
    double duration = 0.2;
    double delay = 0;
    AnimationOptions options = 0;
    TimingFunction timing = TimingFunction::easeInEaseOut();
    std::shared_ptr<BlockAnimationGroup> group;
    bool disabled = false;
};

// The innermost active block context; null outside animation blocks or when animations are off.
BlockAnimationContext* currentBlockAnimation();

} // namespace UI::detail
