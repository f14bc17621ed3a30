#pragma once
// The contrast ratio of two colours as the accessibility guidelines define it: 1 (the same) to 21
// (black on white). Body text wants 4.5, large text, icons and control outlines 3.
#include "Platform/UI/Color.h"

#include <algorithm>
#include <cmath>

inline double relativeLuminance(const UI::Color& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrastRatio(const UI::Color& a, const UI::Color& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
