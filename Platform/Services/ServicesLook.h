#pragma once
// The colours and sizes the kits' own screens (consent form, update alert) share, in the app's
// dark look.
#include "Platform/UI/Color.h"

namespace Services::ServicesLook {

inline UI::Color raisedSurface() { return UI::Color::rgb(0x1E / 255.0, 0x1E / 255.0, 0x24 / 255.0); }
inline UI::Color buttonSurface() { return UI::Color::rgb(0x2A / 255.0, 0x2A / 255.0, 0x31 / 255.0); }
inline UI::Color accent() { return UI::Color::rgb(0x27 / 255.0, 0xDA / 255.0, 0xFB / 255.0); }
inline UI::Color onAccentText() { return UI::Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0); }
inline UI::Color primaryText() { return UI::Color::whiteColor(); }
inline UI::Color secondaryText() { return UI::Color::rgb(0xA1 / 255.0, 0xA1 / 255.0, 0xAA / 255.0); }
inline constexpr double kButtonHeight = 50;

} // namespace Services::ServicesLook
