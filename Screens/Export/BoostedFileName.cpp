/*
 * Builds a boosted file's name from the title and the gain's truncated percentage, keeping it to
 * one path component of at most 255 bytes.
 */
#include "Screens/Export/BoostedFileName.h"

#include "Platform/Foundation/UTF8.h"

#include <cmath>

namespace {

constexpr std::size_t kMaxNameBytes = 255;

} // namespace

std::string boostPercentageText(float gain)
{
    const float percent = gain * 100.0f;
    // A non-finite float cannot be converted to an integer with a defined result, so infinite or
    // NaN gains read as "100".
    if (!std::isfinite(percent)) return "100";
    return std::to_string(static_cast<long long>(std::trunc(percent)));
}

std::string boostedFileName(const std::string& title, float gain)
{
    std::string safe = title.empty() ? std::string("Untitled") : title;
    for (char& c : safe)
        if (c == '/' || c == '\0') c = '_';

    const std::string prefix = "boosted_";
    const std::string suffix = boostPercentageText(gain) + "%.m4a";
    // For gain 2.5 the suffix "250%.m4a" is 8 bytes and the prefix is 8, which leaves 239 bytes
    // for the title.
    const std::size_t room = kMaxNameBytes - prefix.size() - suffix.size();
    if (safe.size() > room) {
        safe.resize(Foundation::utf8Prefix(safe, room).size()); // never splits a character
        // Keeps the title part from ending up empty after the cut.
        if (safe.empty()) safe.push_back('_');
    }
    std::string name;
    name.reserve(prefix.size() + safe.size() + suffix.size());
    name.append(prefix).append(safe).append(suffix);
    return name;
}
