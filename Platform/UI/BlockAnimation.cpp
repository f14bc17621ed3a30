/*
 * Records block animations on a per-thread stack of contexts. animate() pushes a context that
 * carries a completion group, runs the changes block inside it, then ends the group's recording.
 * The group completes once no animations are pending and recording is over. Its completion runs at
 * most once, always later through the main loop.
 */
#include "Platform/UI/BlockAnimationContext.h"

#include "Platform/Foundation/MainLoop.h"

#include <vector>

namespace UI {

namespace detail {

namespace {
thread_local std::vector<BlockAnimationContext> tContexts;
} // namespace

BlockAnimationContext* currentBlockAnimation()
{
    // A disabled innermost context, as pushed by performWithoutAnimation, hides any outer block,
    // so the changes nested inside it are not animated.
    if (tContexts.empty() || tContexts.back().disabled) return nullptr;
    return &tContexts.back();
}

void BlockAnimationGroup::animationStopped(bool done)
{
    // A single animation that stopped before finishing makes the whole group report false. While
    // the block is still recording, completion waits even when `pending` reaches zero.
    if (!done) finished = false;
    --pending;
    if (pending == 0 && !recording) complete();
}

void BlockAnimationGroup::endRecording()
{
    recording = false;
    if (pending == 0) complete();
}

void BlockAnimationGroup::complete()
{
    if (!completion) return;
    // The completion is moved out and cleared, so a later call to complete() does nothing.
    auto done = std::move(completion);
    completion = nullptr;
    bool flag = finished;
    // Never synchronously: the caller's work (or the interrupting change) finishes first. A block
    // without animated changes still waits for its delay.
    double wait = flag && delay > 0 && !everAnimated ? delay : 0;
    Foundation::MainLoop::instance().schedule(wait, [done, flag] { done(flag); });
}

} // namespace detail

namespace {

TimingFunction curveFor(AnimationOptions options)
{
    // The curve lives in bits 16–17 of the options: 1 is ease-in, 2 is ease-out, 3 is linear, and
    // 0 is ease-in-ease-out. For example, 2<<16 selects ease-out.
    switch ((options >> 16) & 3u) {
    case 1: return TimingFunction::easeIn();
    case 2: return TimingFunction::easeOut();
    case 3: return TimingFunction::linear();
    default: return TimingFunction::easeInEaseOut();
    }
}

// Runs `changes` with `ctx` as the current animation context.
void runInContext(const detail::BlockAnimationContext& ctx, const View::Animations& changes)
{
    detail::tContexts.push_back(ctx);
    struct Pop {
        // Popping in a destructor keeps the stack balanced even if the block throws.
        ~Pop() { detail::tContexts.pop_back(); }
    } pop;
    if (changes) changes();
}

void run(detail::BlockAnimationContext ctx, const View::Animations& animations, View::Completion completion)
{
    // The group exists before the block runs, so changes made during the block can refer to it.
    // endRecording after the block lets a group with no animations still complete.
    auto group = std::make_shared<detail::BlockAnimationGroup>();
    group->completion = std::move(completion);
    group->delay = ctx.delay;
    ctx.group = group;
    runInContext(ctx, animations);
    group->endRecording();
}

} // namespace

void View::animate(double duration, Animations animations, Completion completion)
{
    animate(duration, 0, AnimationOption::None, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, Animations animations, Completion completion)
{
    detail::BlockAnimationContext ctx;
    ctx.duration = duration;
    ctx.delay = delay;
    ctx.options = options;
    ctx.timing = curveFor(options);
    if (duration <= 0 && delay <= 0) {
        // Nothing to animate: the changes apply at once, the completion follows on the loop.
        performWithoutAnimation(animations);
        if (completion) Foundation::MainLoop::instance().schedule(0, [completion] { completion(true); });
        return;
    }
    run(ctx, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                             AnimationOptions options, Animations animations, Completion completion)
{
    detail::BlockAnimationContext ctx;
    ctx.duration = duration;
    ctx.delay = delay;
    ctx.options = options;
    // The initial velocity is scaled by the duration: a velocity of 0.5 over 2 seconds passes 1.0.
    ctx.timing = TimingFunction::spring(dampingRatio, initialVelocity * duration);
    run(ctx, animations, std::move(completion));
}

void View::performWithoutAnimation(const Animations& changes)
{
    detail::BlockAnimationContext ctx;
    ctx.disabled = true;
    runInContext(ctx, changes);
}

} // namespace UI
