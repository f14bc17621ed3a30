#pragma once
// Thrumbelt's look in one place: every screen reads its colours, type, spacing and radii here, so
// screens built side by side read as one product.
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/SystemLook.h"

#include <vector>

namespace Theme {

// ---- Colour ----
inline UI::Color background() { return UI::Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0); }
inline UI::Color surface() { return UI::Color::rgb(0x16 / 255.0, 0x16 / 255.0, 0x1B / 255.0); }
inline UI::Color raisedSurface() { return UI::Color::rgb(0x1E / 255.0, 0x1E / 255.0, 0x24 / 255.0); }
inline UI::Color accentStart() { return UI::Color::rgb(0x27 / 255.0, 0xDA / 255.0, 0xFB / 255.0); }
inline UI::Color accentEnd() { return UI::Color::rgb(0x54 / 255.0, 0xFF / 255.0, 0x94 / 255.0); }
// The signature gradient, for a screen's primary action and for progress.
inline std::vector<UI::Color> accentGradient() { return {accentStart(), accentEnd()}; }
inline UI::Color textPrimary() { return UI::Color::whiteColor(); }
inline UI::Color textSecondary() { return UI::Color::rgb(0xA1 / 255.0, 0xA1 / 255.0, 0xAA / 255.0); }
inline UI::Color textTertiary() { return UI::SystemLook::tertiaryText(); }
// Text and icons drawn on the accent (dark on the bright gradient keeps its contrast).
inline UI::Color onAccent() { return background(); }
inline UI::Color destructive() { return UI::Color::rgb(0xFF / 255.0, 0x45 / 255.0, 0x3A / 255.0); }
inline UI::Color hairline() { return UI::Color::rgb(0x2A / 255.0, 0x2A / 255.0, 0x31 / 255.0); }
// Outlines of controls that would otherwise melt into the page (3:1 on the background).
inline UI::Color outline() { return UI::Color::rgb(0x6A / 255.0, 0x6A / 255.0, 0x75 / 255.0); }

// ---- Type (points) ----
inline UI::Font largeTitle() { return UI::Font::systemFont(34, UI::FontWeight::Bold); }
inline UI::Font title() { return UI::Font::systemFont(22, UI::FontWeight::Semibold); }
inline UI::Font body() { return UI::Font::systemFont(17); }
inline UI::Font bodyEmphasis() { return UI::Font::systemFont(17, UI::FontWeight::Semibold); }
inline UI::Font subtitle() { return UI::Font::systemFont(15); }
inline UI::Font caption() { return UI::Font::systemFont(13); }
// Times that change every second, so the digits do not jitter.
inline UI::Font captionDigits() { return UI::Font::named("DejaVu Sans Mono", 13); }

// ---- Space and shape (points, on a 4-point grid) ----
inline constexpr double kSpace4 = 4;
inline constexpr double kSpace8 = 8;
inline constexpr double kSpace12 = 12;
inline constexpr double kSpace16 = 16;
inline constexpr double kSpace24 = 24;
inline constexpr double kSpace32 = 32;
inline constexpr double kSideMarginPhone = 16;
inline constexpr double kSideMarginTablet = 20;
inline constexpr double kMaxContentWidthTablet = 600;
inline constexpr double kRadiusSmall = 10;
inline constexpr double kRadiusCard = 16;
inline constexpr double kMinTouchTarget = 44;
inline constexpr double kFadeDuration = 0.2;

} // namespace Theme
