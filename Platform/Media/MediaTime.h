#pragma once
// A media time: a rational number of seconds, `value` / `timescale`. A time with timescale 0 is
// invalid (an unknown duration, for instance); its seconds are NaN.
#include <cstdint>

namespace Media {

struct Time {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    constexpr Time() = default;
    constexpr Time(std::int64_t v, std::int32_t scale) : value(v), timescale(scale) {}

    // `seconds` at `timescale`, rounded to the nearest value (halves away from zero). A NaN or
    // infinite number of seconds, or a timescale that is not positive, gives an invalid time.
    static Time makeWithSeconds(double seconds, std::int32_t timescale);
    static constexpr Time zero() { return {0, 1}; }
    static constexpr Time invalid() { return {}; }

    constexpr bool isValid() const { return timescale > 0; }
    // value / timescale; NaN for an invalid time.
    double seconds() const;

    // Compared by the seconds they stand for; invalid times are equal to one another only.
    bool operator==(const Time& other) const;
};

} // namespace Media
