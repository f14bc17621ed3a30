#pragma once
// Timers on the main run loop. The loop keeps a scheduled timer alive until it is invalidated
// (or, for a one-shot timer, has fired), so callers may drop their pointer. A repeating timer's
// ticks fall at start + n * interval on the loop's clock (no drift); ticks missed while the loop
// was busy are skipped, not run in a burst. Timers belong to the main thread.
#include "MainLoop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Foundation {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Tick = std::function<void(Timer&)>;

    // Schedules on the main loop: first tick after `interval` seconds, then every `interval`
    // seconds when `repeats`. Must be called on the main thread. Intervals below 0.1 ms are
    // raised to 0.1 ms.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Tick tick);

    // Target/action form: the timer holds `target` weakly and invalidates itself when the target
    // is gone. Pass holdTargetStrongly = true to keep the target alive while the timer is valid.
    template <class T>
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, const std::shared_ptr<T>& target,
                                            void (T::*action)(Timer&), bool holdTargetStrongly = false)
    {
        std::shared_ptr<T> strong = holdTargetStrongly ? target : nullptr;
        std::weak_ptr<T> weak = target;
        return scheduled(interval, repeats, [weak, strong, action](Timer& timer) {
            if (auto t = weak.lock()) {
                ((*t).*action)(timer);
            } else {
                timer.invalidate();
            }
        });
    }

    // Stops the timer for good; safe from inside its own tick and from any number of calls.
    void invalidate();
    bool isValid() const;
    // Runs the tick now (a one-shot timer is then invalid; a repeating one keeps its schedule).
    void fire();
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

    Timer(double interval, bool repeats, Tick tick);
    ~Timer();

private:
    void armAt(double dueTime);
    void tickNow();
    // Drops the tick (and a target it holds) once the timer is invalid and no tick is running.
    void releaseTickIfDone();

    double interval_;
    bool repeats_;
    Tick tick_;
    std::atomic<bool> valid_{true};
    bool inTick_ = false;
    double nextDue_ = 0.0;      // when the next tick is due on the loop's clock
    std::uint64_t pending_ = 0; // id of the scheduled block, which holds the timer
};

} // namespace Foundation
