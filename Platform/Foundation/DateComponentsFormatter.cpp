#include "Platform/Foundation/DateComponentsFormatter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Foundation {

std::optional<std::string> DateComponentsFormatter::string(double seconds) const
{
    if (!std::isfinite(seconds)) return std::nullopt;
    struct Part {
        unsigned unit;
        double length; // seconds
    };
    std::vector<Part> units;
    for (const Part& part : {Part{Hour, 3600}, Part{Minute, 60}, Part{Second, 1}})
        if (allowedUnits & part.unit) units.push_back(part);
    if (units.empty()) return std::nullopt;

    const bool negative = seconds < 0;
    // Whole counts of the smallest unit, rounded to the nearest.
    const double smallest = units.back().length;
    double rest = std::round(std::fabs(seconds) / smallest) * smallest;
    if (rest > 9.0e15) return std::nullopt;
    std::vector<long long> values;
    for (const Part& part : units) {
        const long long value = static_cast<long long>(std::floor(rest / part.length + 1e-9));
        values.push_back(value);
        rest -= static_cast<double>(value) * part.length;
    }
    std::size_t first = 0;
    if (zeroFormattingBehavior == ZeroFormattingBehavior::Default) {
        // Leading zero units are dropped, keeping at least the last two (minutes and seconds).
        while (first + 2 < values.size() && values[first] == 0) ++first;
    }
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
