#include "Platform/Foundation/Timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Foundation {

namespace {
constexpr double kMinimumInterval = 0.0001;
}

Timer::Timer(double interval, bool repeats, Tick tick)
    : interval_(std::isnan(interval) ? kMinimumInterval : std::max(interval, kMinimumInterval)),
      repeats_(repeats), tick_(std::move(tick))
{
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Tick tick)
{
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(tick));
    timer->armAt(MainLoop::instance().now() + timer->interval_);
    return timer;
}

void Timer::armAt(double dueTime)
{
    nextDue_ = dueTime;
    std::shared_ptr<Timer> self = shared_from_this();
    pending_ = MainLoop::instance().scheduleAt(dueTime, [self] { self->tickNow(); });
}

void Timer::tickNow()
{
    pending_ = 0; // this block is running; it can no longer be cancelled
    if (!valid_.load()) return;
    fire();
    if (!valid_.load() || !repeats_ || pending_ != 0) return;
    // Next tick on the grid start + n * interval, the first one still ahead of the clock.
    const double now = MainLoop::instance().now();
    double next = nextDue_ + interval_;
    if (next <= now) next += std::ceil((now - next) / interval_) * interval_;
    if (next <= now) next += interval_;
    armAt(next);
}

void Timer::fire()
{
    if (!valid_.load() || !tick_) return;
    std::shared_ptr<Timer> keep = weak_from_this().lock(); // the tick may drop the last owner
    const bool wasInTick = inTick_;
    inTick_ = true;
    tick_(*this);
    inTick_ = wasInTick;
    if (!repeats_) invalidate();
    releaseTickIfDone();
}

void Timer::invalidate()
{
    std::shared_ptr<Timer> keep = weak_from_this().lock(); // cancelling drops the loop's hold
    valid_.store(false);
    if (pending_ != 0) {
        const std::uint64_t id = std::exchange(pending_, 0);
        MainLoop::instance().cancel(id);
    }
    releaseTickIfDone();
}

void Timer::releaseTickIfDone()
{
    if (valid_.load() || inTick_ || !tick_) return;
    Tick released = std::move(tick_); // a held target goes with it
    tick_ = nullptr;
}

bool Timer::isValid() const
{
    return valid_.load();
}

} // namespace Foundation
