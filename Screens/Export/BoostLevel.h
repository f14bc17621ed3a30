#pragma once
// How the level slider's position becomes a boost level, a gain and lit level bars. Shared by the
// boost screens (and the level picker's hosts), so the name of a saved file, the sound and the
// bars always agree.
#include <array>

// The level: progress (0 to 10) x 100, truncated toward zero; 0 for a progress that is not a
// finite number or is negative, 1000 at most.
int boostLevelForProgress(double progress);

// The gain of a level, in single precision: level / 100, raised to 0.01 when it is at most 0.01;
// when that times 100 equals 1 the gain is 1. So levels 0 and 1 leave the song unchanged (1.0),
// 2 to 99 lower it and 100 to 1000 give 1.0 to 10.0.
float boostGainForLevel(int level);

// The seven level bars light from these levels on.
inline constexpr std::array<int, 7> kBoostBarThresholds = {100, 250, 400, 500, 670, 800, 980};

// How many bars (from the first) a level lights.
int litBoostBarCount(int level);
