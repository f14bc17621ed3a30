#include "Screens/Export/BoostedFileName.h"

#include <cmath>

namespace {

constexpr std::size_t kMaxNameBytes = 255;

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

std::string boostPercentageText(float gain)
{
    const float percent = gain * 100.0f;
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
    const std::size_t room = kMaxNameBytes - prefix.size() - suffix.size();
    if (safe.size() > room) {
        std::size_t cut = room;
        // Never split a character: step back over continuation bytes to the start of the one cut.
        while (cut > 0 && isContinuationByte(static_cast<unsigned char>(safe[cut]))) --cut;
        safe.resize(cut);
        if (safe.empty()) safe.push_back('_');
    }
    std::string name;
    name.reserve(prefix.size() + safe.size() + suffix.size());
    name.append(prefix).append(safe).append(suffix);
    return name;
}
