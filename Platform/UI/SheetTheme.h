#pragma once
// The look of the platform's own sheets (share, mail, pickers, web page): the app's dark design
// whatever the device's appearance, so they sit with the app's screens as one product. Every
// colour and size the sheets use comes from here.
#include "Platform/UI/SystemLook.h"

namespace UI::SheetTheme {

// Surfaces: the screen's background, cards and rows, raised sheets.
inline Color background() { return SystemLook::background(); }
inline Color sheet() { return SystemLook::raised(); }
inline Color card() { return Color::rgb(0x2A / 255.0, 0x2A / 255.0, 0x32 / 255.0); }
inline Color cardPressed() { return Color::rgb(0x36 / 255.0, 0x36 / 255.0, 0x40 / 255.0); }
inline Color hairline() { return Color::rgb(0x46 / 255.0, 0x46 / 255.0, 0x50 / 255.0); }

// Text on any of the surfaces above (each reaches 4.5:1 on #2A2A32 and darker).
inline Color primaryText() { return SystemLook::primaryText(); }
inline Color secondaryText() { return SystemLook::secondaryText(); }
// Icons and placeholders only (3:1).
inline Color tertiary() { return SystemLook::tertiaryText(); }

// The app's signature gradient, cyan to green; plain accent text uses its first colour.
inline Color accentStart() { return SystemLook::accent(); }
inline Color accentEnd() { return SystemLook::accentEnd(); }
inline Color accentText() { return accentStart(); }
// Text on the gradient.
inline Color onAccent() { return SystemLook::onAccentText(); }
inline Color destructive() { return Color::rgb(1, 0x45 / 255.0, 0x3A / 255.0); }

inline Font largeTitle() { return SystemLook::largeTitle(); }
inline Font title() { return SystemLook::bodyBold(); }
inline Font sectionTitle() { return SystemLook::sectionTitle(); }
inline Font body() { return SystemLook::body(); }
inline Font subtitle() { return SystemLook::subtitle(); }
inline Font caption() { return SystemLook::caption(); }

constexpr double kMargin = SystemLook::kMargin;
constexpr double kRowHeight = 56;
constexpr double kCardRadius = SystemLook::kCardRadius;
constexpr double kControlRadius = SystemLook::kControlRadius;
constexpr double kHeaderHeight = 56;
constexpr double kGrabberTop = 6;

} // namespace UI::SheetTheme
