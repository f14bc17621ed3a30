#pragma once
// The calendar time of the platform's clock: what the local date and time are "now" for things
// that happen at a time of day (a daily notification) or count days (the review quota). It
// follows the main loop's clock, so under the virtual driver (tests) calendar time stands still
// and moves with advance(): a test sets the origin (the date and time at loop time 0) and
// reaches 10:00 by advancing the loop.
#include <QDateTime>

namespace Foundation {

class WallClock {
public:
    // The local date and time now: origin + MainLoop::now().
    static QDateTime now();
    // Seconds since the Unix epoch now.
    static double secondsSinceEpoch();

    // The date and time at loop time 0. Unset, it is taken from the system clock on first use.
    static void setOriginForTesting(const QDateTime& origin);
    static void resetForTesting();
};

} // namespace Foundation
