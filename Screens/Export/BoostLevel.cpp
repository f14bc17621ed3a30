/*
 * Turns the slider's progress into a boost level, and a level into a gain and a count of lit bars.
 */
#include "Screens/Export/BoostLevel.h"

#include <cmath>

int boostLevelForProgress(double progress)
{
    if (!std::isfinite(progress) || progress <= 0) return 0;
    const double level = std::trunc(progress * 100);
    return level >= 1000 ? 1000 : static_cast<int>(level);
}

float boostGainForLevel(int level)
{
    float gain = static_cast<float>(level) / 100.0f;
    if (gain <= 0.01f) gain = 0.01f;
    // In float, 0.01f × 100 rounds to exactly 1, so levels 0 and 1, both raised to 0.01 above, end
    // at gain 1.0.
    if (gain * 100.0f == 1.0f) gain = 1.0f;
    return gain;
}

int litBoostBarCount(int level)
{
    int lit = 0;
    // Every threshold met adds one. Because the table ascends, the lit bars run from the first:
    // level 500 lights four (100, 250, 400, 500).
    for (int threshold : kBoostBarThresholds)
        if (level >= threshold) ++lit;
    return lit;
}
