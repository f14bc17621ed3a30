#pragma once
// Durations as text in the positional style: "03:05" for 185 seconds with the minute and second
// units and zero padding. The largest allowed unit takes everything above it (minutes are not
// folded into hours when hours are not allowed: 3,725 s is "62:05"); the smallest is rounded to
// the nearest whole unit. Not a number or an infinite duration gives none.
#include <optional>
#include <string>

namespace Foundation {

class DateComponentsFormatter {
public:
    enum Unit : unsigned { Hour = 1u << 0, Minute = 1u << 1, Second = 1u << 2 };
    enum class ZeroFormattingBehavior {
        Default, // positional: leading zero units dropped, the first shown unit unpadded ("3:05")
        Pad,     // every allowed unit shown, two digits each ("03:05", "00:03:05")
    };
    enum class UnitsStyle { Positional };

    unsigned allowedUnits = Minute | Second;
    ZeroFormattingBehavior zeroFormattingBehavior = ZeroFormattingBehavior::Default;
    UnitsStyle unitsStyle = UnitsStyle::Positional;

    std::optional<std::string> string(double seconds) const;
};

} // namespace Foundation
