/*
 * Splits a duration into counts of the allowed units, largest first, after rounding it to the
 * smallest allowed unit. It then joins the counts with colons, padding or dropping leading units
 * by the zero-formatting behaviour.
 */
#include "Platform/Foundation/DateComponentsFormatter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Foundation {

std::optional<std::string> DateComponentsFormatter::string(double seconds) const
{
    if (!std::isfinite(seconds)) return std::nullopt;
    struct Field {
        unsigned unit;
        double length; // seconds
    };
    std::vector<Field> units;
    for (const Field& field : {Field{Hour, 3600}, Field{Minute, 60}, Field{Second, 1}})
        if (allowedUnits & field.unit) units.push_back(field);
    // With none of the three units allowed, there is no text.
    if (units.empty()) return std::nullopt;

    const bool negative = seconds < 0;
    // Whole counts of the smallest unit, rounded to the nearest.
    const double smallest = units.back().length;
    // Rounding first makes the split exact; 89.6 s with only minutes allowed rounds to 60 s, one
    // minute. Above 9e15 the result is none, keeping the counts exact in a double.
    double rest = std::round(std::fabs(seconds) / smallest) * smallest;
    if (rest > 9.0e15) return std::nullopt;
    std::vector<long long> values;
    for (const Field& field : units) {
        // The small epsilon keeps a quotient landing just under a whole number from flooring one
        // unit short.
        const long long value = static_cast<long long>(std::floor(rest / field.length + 1e-9));
        values.push_back(value);
        rest -= static_cast<double>(value) * field.length;
    }
    std::size_t first = 0;
    if (zeroFormattingBehavior == ZeroFormattingBehavior::Default) {
        // Leading zero units are dropped, keeping at least the last two (minutes and seconds).
        while (first + 2 < values.size() && values[first] == 0) ++first;
    }
    // The sign appears only when the rounded value is nonzero, so -0.4 s with minutes and seconds
    // gives "0:00", not "-0:00".
    std::string out = negative && std::fabs(seconds) >= smallest / 2 ? "-" : "";
    for (std::size_t i = first; i < values.size(); ++i) {
        char buffer[32];
        const bool pad = zeroFormattingBehavior == ZeroFormattingBehavior::Pad || i > first;
        std::snprintf(buffer, sizeof buffer, pad ? "%02lld" : "%lld", values[i]);
        if (i > first) out += ':';
        out += buffer;
    }
    return out;
}

} // namespace Foundation
