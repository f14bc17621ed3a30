#pragma once
// The platform's dark system look: the palette, type scale and sizes every screen of the
// platform's own (sheets, pages, cards, the services kits' forms) is drawn in, whatever the
// device's appearance, so they sit with the app's screens as one product. SheetTheme,
// SystemPageStyle and Services::ServicesLook name these for their own screens.
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"

namespace UI::SystemLook {

// Surfaces, darkest first: the screen's background, cards, raised sheets and panels.
inline Color background() { return Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0); }
inline Color surface() { return Color::rgb(0x16 / 255.0, 0x16 / 255.0, 0x1B / 255.0); }
inline Color raised() { return Color::rgb(0x1E / 255.0, 0x1E / 255.0, 0x24 / 255.0); }

// Text on any of the surfaces.
inline Color primaryText() { return Color::whiteColor(); }
inline Color secondaryText() { return Color::rgb(0xA1 / 255.0, 0xA1 / 255.0, 0xAA / 255.0); }
// The lightest grey that still reaches 4.5:1 on the background, the surfaces and raised sheets.
inline Color tertiaryText() { return Color::rgb(0x85 / 255.0, 0x85 / 255.0, 0x8F / 255.0); }

// The signature gradient, cyan to green; text on it is the background's colour.
inline Color accent() { return Color::rgb(0x27 / 255.0, 0xDA / 255.0, 0xFB / 255.0); }
inline Color accentEnd() { return Color::rgb(0x54 / 255.0, 0xFF / 255.0, 0x94 / 255.0); }
inline Color onAccentText() { return background(); }

inline Font largeTitle() { return Font::systemFont(34, FontWeight::Bold); }
inline Font body() { return Font::systemFont(17); }
inline Font bodyBold() { return Font::systemFont(17, FontWeight::Semibold); }
inline Font sectionTitle() { return Font::systemFont(22, FontWeight::Semibold); }
inline Font subtitle() { return Font::systemFont(15); }
inline Font caption() { return Font::systemFont(13); }

inline constexpr double kMargin = 16;
inline constexpr double kCardRadius = 16;
inline constexpr double kControlRadius = 10;

} // namespace UI::SystemLook
