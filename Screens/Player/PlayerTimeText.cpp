#include "Screens/Player/PlayerTimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

std::string playerTimeText(double seconds)
{
    if (!std::isfinite(seconds)) return "00:00";
    // Beyond the 64-bit range no file goes; clamp rather than overflow.
    const double limit = 9.2e18;
    const auto n = static_cast<std::int64_t>(std::clamp(seconds, -limit, limit));
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(n / 60), static_cast<long long>(n % 60));
    return text;
}
