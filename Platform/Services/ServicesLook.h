#pragma once
// The colours and sizes the kits' own screens (consent form, update alert) share, in the app's
// dark look.
#include "Platform/UI/SystemLook.h"

namespace Services::ServicesLook {

inline UI::Color raisedSurface() { return UI::SystemLook::raised(); }
inline UI::Color buttonSurface() { return UI::Color::rgb(0x2A / 255.0, 0x2A / 255.0, 0x31 / 255.0); }
inline UI::Color accent() { return UI::SystemLook::accent(); }
inline UI::Color onAccentText() { return UI::SystemLook::onAccentText(); }
inline UI::Color primaryText() { return UI::SystemLook::primaryText(); }
inline UI::Color secondaryText() { return UI::SystemLook::secondaryText(); }
inline constexpr double kButtonHeight = 50;

} // namespace Services::ServicesLook
