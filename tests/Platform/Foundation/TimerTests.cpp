/*
 * Runs Timer against the process-wide MainLoop, whose clock moves only when a test calls advance,
 * so every tick count and tick time is exact. Timer::scheduled registers a timer with the loop,
 * and the loop then holds it while it is valid and lets go once it is invalid, which pendingCount
 * shows. The tests cover one-shot and repeating schedules, invalidation from inside and outside a
 * tick, firing by hand, and a target held weakly or strongly. Each test leaves its timers invalid,
 * so none keeps ticking in the shared loop during a later test.
 */
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Foundation::MainLoop;
using Foundation::Timer;

namespace {

// Every test in this file uses this one loop instance.
MainLoop& loop() { return MainLoop::instance(); }

TEST(Timer, OneShotFiresOnceThenIsInvalid)
{
    int ticks = 0;
    auto timer = Timer::scheduled(0.5, false, [&](Timer&) { ++ticks; });
    EXPECT_TRUE(timer->isValid());
    // 0.49 stops just short of the 0.5 interval; the extra 0.01 reaches exactly 0.5, where the
    // single tick is due.
    loop().advance(0.49);
    EXPECT_EQ(ticks, 0);
    loop().advance(0.01);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer->isValid());
    // A one-shot is not rescheduled: five more seconds add no tick, and the loop no longer holds
    // it.
    loop().advance(5.0);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST(Timer, RepeatingTicksLandOnTheIntervalGrid)
{
    std::vector<double> times;
    auto timer = Timer::scheduled(0.1, true, [&](Timer&) { times.push_back(loop().now()); });
    // 0.35 covers the ticks at 0.1, 0.2 and 0.3; the next one is due at 0.4.
    loop().advance(0.35);
    ASSERT_EQ(times.size(), 3u);
    // Uneven steps and a long one: ticks stay at n * 0.1, one per interval, no drift.
    loop().advance(0.02);
    loop().advance(0.63);
    // Elapsed time is now 0.35 + 0.02 + 0.63 + 99.0 = 100.0, so exactly 1000 ticks are expected,
    // each checked against n * 0.1 and not against the step that delivered it.
    loop().advance(99.0);
    ASSERT_EQ(times.size(), 1000u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(times[i], 0.1 * static_cast<double>(i + 1), 1e-9) << "tick " << i;
    }
    timer->invalidate();
}

TEST(Timer, InvalidateInsideItsOwnTickStopsIt)
{
    int ticks = 0;
    auto timer = Timer::scheduled(1.0, true, [&](Timer& t) {
        if (++ticks == 3) t.invalidate();
    });
    std::weak_ptr<Timer> watch = timer;
    timer.reset(); // the loop keeps a scheduled timer alive
    // With a 1.0 interval the ticks come at 1, 2 and 3; the callback invalidates on the third, so
    // the remaining seven seconds add nothing.
    loop().advance(10.0);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(watch.expired()); // and lets go once it is invalid
    EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST(Timer, InvalidateFromOutsideIsFinalAndRepeatable)
{
    int ticks = 0;
    auto timer = Timer::scheduled(0.1, true, [&](Timer&) { ++ticks; });
    // 0.25 covers the ticks at 0.1 and 0.2 only.
    loop().advance(0.25);
    timer->invalidate();
    // A second invalidate on an already invalid timer must have no effect.
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    loop().advance(1.0);
    EXPECT_EQ(ticks, 2);
    timer->fire(); // an invalid timer does nothing
    EXPECT_EQ(ticks, 2);
}

TEST(Timer, FireRunsTheTickWithoutMovingTheSchedule)
{
    std::vector<double> times;
    auto timer = Timer::scheduled(1.0, true, [&](Timer&) { times.push_back(loop().now()); });
    loop().advance(0.5);
    timer->fire();
    loop().advance(0.5);
    // The manual fire records 0.5 and the scheduled tick still comes at 1.0, not 1.5, so fire does
    // not restart the interval.
    EXPECT_EQ(times, (std::vector<double>{0.5, 1.0}));
    timer->invalidate();

    int once = 0;
    auto oneShot = Timer::scheduled(1.0, false, [&](Timer&) { ++once; });
    // Firing a one-shot by hand uses it up: it becomes invalid and its scheduled fire at 1.0 never
    // runs.
    oneShot->fire();
    EXPECT_FALSE(oneShot->isValid());
    loop().advance(2.0);
    EXPECT_EQ(once, 1);
}

// A target whose member function is the callback, for the scheduled overloads that take an object
// and a member pointer.
struct Target {
    int ticks = 0;
    void onTick(Timer&) { ++ticks; }
};

TEST(Timer, HoldsItsTargetWeaklyAndStopsWhenItIsGone)
{
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> watch = target;
    // Without a final argument the timer keeps only a weak reference to the target.
    auto timer = Timer::scheduled(0.1, true, target, &Target::onTick);
    loop().advance(0.2);
    EXPECT_EQ(target->ticks, 2);
    target.reset();
    EXPECT_TRUE(watch.expired()); // the timer did not keep it alive
    // At the next tick the target is gone, so the timer invalidates itself and leaves the loop.
    loop().advance(0.1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST(Timer, CanHoldItsTargetStronglyUntilInvalidated)
{
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> watch = target;
    // The trailing true makes the timer hold the target strongly; it is let go only at invalidate,
    // as the check after it shows.
    auto timer = Timer::scheduled(0.1, true, target, &Target::onTick, true);
    target.reset();
    loop().advance(0.3);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->ticks, 3);
    timer->invalidate();
    EXPECT_TRUE(watch.expired());
}

TEST(Timer, ReplacingATimerFromItsTargetLeavesOneRunning)
{
    // The pattern of a player restarting its progress timer: invalidate the old, schedule anew.
    std::shared_ptr<Timer> current;
    int ticks = 0;
    auto restart = [&] {
        if (current) current->invalidate();
        current = Timer::scheduled(0.1, true, [&](Timer&) { ++ticks; });
    };
    restart();
    // The second restart invalidates the first timer, so over 1.0 seconds only one timer ticks: 10
    // ticks, not 20.
    restart();
    loop().advance(1.0);
    EXPECT_EQ(ticks, 10);
    current->invalidate();
}

} // namespace
