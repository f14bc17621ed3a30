/*
 * Turns the main loop's clock into calendar time by fixing, once and under one mutex, the date and
 * time at loop time 0, then adding loop seconds rounded to whole milliseconds.
 */
#include "Platform/Foundation/WallClock.h"

#include "Platform/Foundation/MainLoop.h"

#include <cmath>
#include <mutex>
#include <optional>

namespace Foundation {
namespace {

std::mutex gMutex;
std::optional<QDateTime> gOrigin;

QDateTime origin()
{
    std::lock_guard lock(gMutex);
    if (!gOrigin) {
        const double loopNow = MainLoop::instance().now();
        // System time minus loop time: at loop 2.5 s and 10:00:05 the origin is 10:00:02.5, and
        // loop time 62.5 s reads 10:01:05.
        gOrigin = QDateTime::currentDateTime().addMSecs(-static_cast<qint64>(std::llround(loopNow * 1000)));
    }
    return *gOrigin;
}

} // namespace

QDateTime WallClock::now()
{
    const QDateTime start = origin();
    return start.addMSecs(static_cast<qint64>(std::llround(MainLoop::instance().now() * 1000)));
}

double WallClock::secondsSinceEpoch()
{
    return static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0;
}

void WallClock::setOriginForTesting(const QDateTime& at)
{
    std::lock_guard lock(gMutex);
    gOrigin = at;
}

void WallClock::resetForTesting()
{
    std::lock_guard lock(gMutex);
    gOrigin.reset();
}

} // namespace Foundation
