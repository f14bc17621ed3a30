#pragma once
// The name of a boosted file: "boosted_" + title + percentage + "%.m4a".
#include <string>

// The percentage of a gain: gain x 100 in single precision, truncated toward zero, as decimal
// text (0.53 gives "52", 2.5 gives "250"). A gain that is not finite gives "100".
std::string boostPercentageText(float gain);

// "boosted_" + title + boostPercentageText(gain) + "%.m4a". The title is made safe for a file
// name: "/" and NUL become "_", an empty title becomes "Untitled", and the title alone is cut (on
// a UTF-8 character boundary) so that the whole name stays within 255 bytes.
std::string boostedFileName(const std::string& title, float gain);
