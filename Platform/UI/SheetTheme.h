#pragma once
// The look of the platform's own sheets (share, mail, pickers, web page): the app's dark design
// whatever the device's appearance, so they sit with the app's screens as one product. Every
// colour and size the sheets use comes from here.
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"

namespace UI::SheetTheme {

// Surfaces: the screen's background, cards and rows, raised sheets.
inline Color background() { return Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0); }
inline Color sheet() { return Color::rgb(0x1E / 255.0, 0x1E / 255.0, 0x24 / 255.0); }
inline Color card() { return Color::rgb(0x2A / 255.0, 0x2A / 255.0, 0x32 / 255.0); }
inline Color cardPressed() { return Color::rgb(0x36 / 255.0, 0x36 / 255.0, 0x40 / 255.0); }
inline Color hairline() { return Color::rgb(0x46 / 255.0, 0x46 / 255.0, 0x50 / 255.0); }

// Text on any of the surfaces above (each reaches 4.5:1 on #2A2A32 and darker).
inline Color primaryText() { return Color::white(1); }
inline Color secondaryText() { return Color::rgb(0xA1 / 255.0, 0xA1 / 255.0, 0xAA / 255.0); }
// Icons and placeholders only (3:1).
inline Color tertiary() { return Color::rgb(0x8A / 255.0, 0x8A / 255.0, 0x94 / 255.0); }

// The app's signature gradient, cyan to green; plain accent text uses its first colour.
inline Color accentStart() { return Color::rgb(0x27 / 255.0, 0xDA / 255.0, 0xFB / 255.0); }
inline Color accentEnd() { return Color::rgb(0x54 / 255.0, 0xFF / 255.0, 0x94 / 255.0); }
inline Color accentText() { return accentStart(); }
// Text on the gradient.
inline Color onAccent() { return background(); }
inline Color destructive() { return Color::rgb(1, 0x45 / 255.0, 0x3A / 255.0); }

inline Font largeTitle() { return Font::systemFont(34, FontWeight::Bold); }
inline Font title() { return Font::systemFont(17, FontWeight::Semibold); }
inline Font sectionTitle() { return Font::systemFont(22, FontWeight::Semibold); }
inline Font body() { return Font::systemFont(17); }
inline Font subtitle() { return Font::systemFont(15); }
inline Font caption() { return Font::systemFont(13); }

constexpr double kMargin = 16;
constexpr double kRowHeight = 56;
constexpr double kCardRadius = 16;
constexpr double kControlRadius = 10;
constexpr double kHeaderHeight = 56;
constexpr double kGrabberTop = 6;

} // namespace UI::SheetTheme
