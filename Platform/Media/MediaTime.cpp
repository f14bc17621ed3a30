/*
 * Converts between seconds and rational times and compares times by the value they stand for.
 */
#include "MediaTime.h"

#include <cmath>
#include <limits>

namespace Media {

Time Time::makeWithSeconds(double seconds, std::int32_t timescale)
{
    if (!std::isfinite(seconds) || timescale <= 0) {
        return invalid();
    }
    // For example, 1.5 s at timescale 1000 gives 1500/1000, and 1/3 s at 600 gives 200/600.
    const double scaled = std::round(seconds * timescale);
    // Rejects results near the int64 limit, so the cast below cannot overflow.
    if (std::fabs(scaled) >= 9.2e18) {
        return invalid();
    }
    return {static_cast<std::int64_t>(scaled), timescale};
}

double Time::seconds() const
{
    if (!isValid()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(value) / timescale;
}

bool Time::operator==(const Time& other) const
{
    if (!isValid() || !other.isValid()) {
        return isValid() == other.isValid();
    }
    // Cross-multiplied in 128 bits so that 1/2 equals 500/1000 exactly.
    return static_cast<__int128>(value) * other.timescale == static_cast<__int128>(other.value) * timescale;
}

} // namespace Media
