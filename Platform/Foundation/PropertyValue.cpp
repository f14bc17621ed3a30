/*
 * Implements PropertyValue's coercing reads. numberValue turns every scalar and any string holding
 * a word or a whole number into a double. integerValue and boolValue handle their own types
 * directly and reach strings through whole-number parsing and numberValue. Data, arrays and
 * dictionaries give none.
 */
#include "Platform/Foundation/PropertyValue.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace Foundation {

namespace {

// Strips surrounding whitespace and lowercases, so word matches and number parsing ignore case and
// spaces; all-space input becomes empty.
std::string trimmedLower(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    std::string out = s.substr(b, e - b);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The number a string holds as a whole ("42", "-1.5", " +3 "), or none.
template <class T> std::optional<T> parseWhole(const std::string& text)
{
    const std::string s = trimmedLower(text);
    const char* begin = s.data();
    const char* const end = s.data() + s.size();
    // std::from_chars accepts '-' but not '+', so one leading '+' is skipped.
    if (begin != end && *begin == '+') ++begin;
    T value{};
    auto [stop, ec] = std::from_chars(begin, end, value);
    // A partial parse such as "12abc" leaves stop short of end and is refused.
    if (s.empty() || ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::int64_t saturatingInteger(double d)
{
    if (std::isnan(d)) return 0;
    // At these bounds the cast would overflow, so the nearest int64 limit is returned instead.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    // For example, -2.7 gives -2.
    return static_cast<std::int64_t>(d); // toward zero
}

} // namespace

std::optional<double> PropertyValue::numberValue() const
{
    switch (type()) {
    case Type::Bool: return *asBool() ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(*asInteger());
    case Type::Double: return *asDouble();
    case Type::String: {
        const std::string s = trimmedLower(*asString());
        if (s == "yes" || s == "true") return 1.0;
        if (s == "no" || s == "false") return 0.0;
        return parseWhole<double>(s);
    }
    default: return std::nullopt;
    }
}

std::optional<std::int64_t> PropertyValue::integerValue() const
{
    switch (type()) {
    case Type::Bool: return *asBool() ? 1 : 0;
    case Type::Integer: return *asInteger();
    case Type::Double: return saturatingInteger(*asDouble());
    case Type::String: {
        // Integer strings are parsed directly, so large values keep digits a double would lose;
        // other strings go through the double, e.g. "1.9" gives 1 and "yes" gives 1.
        if (auto i = parseWhole<std::int64_t>(*asString())) return i;
        if (auto d = numberValue()) return saturatingInteger(*d);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<bool> PropertyValue::boolValue() const
{
    switch (type()) {
    case Type::Bool: return *asBool();
    case Type::Integer: return *asInteger() != 0;
    case Type::Double: return *asDouble() != 0.0;
    case Type::String: {
        if (auto d = numberValue()) return *d != 0.0; // "YES"/"NO" words included
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

} // namespace Foundation
