#pragma once
// The boost screens' position slider range for a file's duration.
#include <optional>

// The position slider's maximum for a duration in seconds: the duration when it is above 0, 0
// when it is not a finite number (a file without a usable rate), none (keep the maximum) for 0
// or less.
std::optional<double> playbackSliderMaximum(double duration);
