// The time text of the players: truncation, signs, NaN and values beyond a 64-bit integer.
#include "Screens/PlaybackTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PlaybackTimeTest, FormatsSecondsAsMinutesAndSeconds)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00"},
        {-0.0, "00:00"},
        {0.999, "00:00"},
        {59.99, "00:59"},
        {61.5, "01:01"},
        {3599, "59:59"},
        {3600, "60:00"},
        {6000, "100:00"},
        {-61.5, "-1:-1"},
        {-59.5, "00:-59"},
        {-0.5, "00:00"},
        {std::nan(""), "00:00"},
        {-std::nan(""), "00:00"},
        // Beyond a 64-bit integer: clamped to the largest double below 2^63 first.
        {1e300, "153722867280912913:04"},
        {inf, "153722867280912913:04"},
        {9223372036854775807.0, "153722867280912913:04"},
        {-1e300, "-153722867280912913:-4"},
        {-inf, "-153722867280912913:-4"},
        {9223372036854774784.0, "153722867280912913:04"},
        {9e18, "150000000000000000:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatPlaybackTime(c.seconds), c.text);
    }
}
