#pragma once
// How the audio core writes numbers into its console lines: floats in their shortest exact form
// with at least one decimal ("42.0", "0.33333334", "nan"), so a whole number still reads as a time.
#include <charconv>
#include <string>

namespace CustomAudioLogText {

inline std::string number(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos) // no decimals, exponent, "inf" or "nan"
        text += ".0";
    return text;
}

} // namespace CustomAudioLogText
