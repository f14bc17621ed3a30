/*
 * Turns a second count into "mm:ss" text and chooses the position slider's maximum for a duration.
 */
#include "Screens/MusicBoost/BoostTimeText.h"

#include <cmath>
#include <cstdio>

std::string boostTimeText(double seconds)
{
    if (!std::isfinite(seconds)) return "00:00";
    // Clamping keeps the truncation within long long; minutes are not wrapped, so 3725 seconds
    // gives "62:05".
    const double clamped = std::fmax(std::fmin(seconds, 9.0e15), -9.0e15);
    const long long whole = static_cast<long long>(std::trunc(clamped));
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::optional<double> playbackSliderMaximum(double duration)
{
    if (!std::isfinite(duration)) return 0.0;
    if (duration > 0) return duration;
    return std::nullopt;
}
