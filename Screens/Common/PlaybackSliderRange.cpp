/*
 * Picks the position slider's maximum for a duration in seconds.
 */
#include "Screens/Common/PlaybackSliderRange.h"

#include <cmath>

std::optional<double> playbackSliderMaximum(double duration)
{
    // This is checked before the sign because NaN fails `duration > 0` and would otherwise fall
    // through to none. Infinity would otherwise pass as a maximum.
    if (!std::isfinite(duration)) return 0.0;
    if (duration > 0) return duration;
    return std::nullopt;
}
