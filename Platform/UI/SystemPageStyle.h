#pragma once
// The look of the platform's own pages and cards (the settings page, the store page sheet, the
// rating card, the notification banner): the same dark palette and type scale as the app, kept in
// one place so every system page reads as part of one product.
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"

namespace UI::SystemPageStyle {

inline Color background() { return Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0); }
inline Color surface() { return Color::rgb(0x16 / 255.0, 0x16 / 255.0, 0x1B / 255.0); }
inline Color raised() { return Color::rgb(0x1E / 255.0, 0x1E / 255.0, 0x24 / 255.0); }
inline Color hairline() { return Color::rgb(0x2A / 255.0, 0x2A / 255.0, 0x31 / 255.0); }
inline Color primaryText() { return Color::whiteColor(); }
inline Color secondaryText() { return Color::rgb(0xA1 / 255.0, 0xA1 / 255.0, 0xAA / 255.0); }
inline Color tertiaryText() { return Color::rgb(0x8A / 255.0, 0x8A / 255.0, 0x93 / 255.0); }
inline Color accent() { return Color::rgb(0x27 / 255.0, 0xDA / 255.0, 0xFB / 255.0); }
inline Color accentEnd() { return Color::rgb(0x54 / 255.0, 0xFF / 255.0, 0x94 / 255.0); }
inline Color onAccentText() { return Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0); }
inline Color star() { return Color::rgb(0xFF / 255.0, 0xD6 / 255.0, 0x0A / 255.0); }

inline Font largeTitle() { return Font::systemFont(34, FontWeight::Bold); }
inline Font title() { return Font::systemFont(22, FontWeight::Semibold); }
inline Font body() { return Font::systemFont(17); }
inline Font bodyBold() { return Font::systemFont(17, FontWeight::Semibold); }
inline Font subtitle() { return Font::systemFont(15); }
inline Font caption() { return Font::systemFont(13); }

inline constexpr double kMargin = 16;
inline constexpr double kCardRadius = 16;
inline constexpr double kControlRadius = 10;

} // namespace UI::SystemPageStyle
