/*
 * Counts impacts in one process-wide atomic shared by every generator and logs each impact under
 * "haptics" with its style's name; tests read the count through impactCount and zero it with
 * resetCountForTesting.
 */
#include "Platform/UI/ImpactFeedbackGenerator.h"

#include "Platform/Foundation/PlatformLog.h"

#include <atomic>
#include <string>

namespace UI {
namespace {
std::atomic<int> gImpacts{0};

const char* styleName(ImpactFeedbackStyle style)
{
    switch (style) {
    case ImpactFeedbackStyle::Light: return "light";
    case ImpactFeedbackStyle::Medium: return "medium";
    case ImpactFeedbackStyle::Heavy: return "heavy";
    case ImpactFeedbackStyle::Soft: return "soft";
    case ImpactFeedbackStyle::Rigid: return "rigid";
    }
    // Reached only for a value outside the listed styles.
    return "?";
}
} // namespace

void ImpactFeedbackGenerator::impactOccurred()
{
    ++gImpacts;
    Foundation::platformLog("haptics", std::string("impact ") + styleName(style_));
}

int ImpactFeedbackGenerator::impactCount()
{
    return gImpacts.load();
}

void ImpactFeedbackGenerator::resetCountForTesting()
{
    gImpacts = 0;
}

} // namespace UI
