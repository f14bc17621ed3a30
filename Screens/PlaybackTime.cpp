#include "Screens/PlaybackTime.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

std::string formatPlaybackTime(double seconds)
{
    if (std::isnan(seconds)) return "00:00";
    // The largest double below 2^63: converting anything within +/- this to int64 is defined.
    constexpr double kLimit = 9223372036854774784.0;
    const double clamped = std::fmax(-kLimit, std::fmin(kLimit, seconds));
    const auto total = static_cast<std::int64_t>(clamped); // truncates toward zero
    const std::int64_t minutes = total / 60;
    const std::int64_t remainder = total % 60;
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, minutes, remainder);
    return text;
}
