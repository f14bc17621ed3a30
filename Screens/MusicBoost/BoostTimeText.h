#pragma once
// The boost screens' playback display: the time text of the elapsed and duration labels
// ("mm:ss") and the position slider's range for a file's duration.
#include <optional>
#include <string>

std::string boostTimeText(double seconds);

// The position slider's maximum for a duration in seconds: the duration when it is above 0, 0
// when it is not a finite number (a file without a usable rate), none (keep the maximum) for 0
// or less.
std::optional<double> playbackSliderMaximum(double duration);
