#pragma once
// The look of the platform's own pages and cards (the settings page, the store page sheet, the
// rating card, the notification banner): the same dark palette and type scale as the app, kept in
// one place so every system page reads as part of one product.
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/SystemLook.h"

#include <memory>
#include <string>

namespace UI::SystemPageStyle {

inline Color background() { return SystemLook::background(); }
inline Color surface() { return SystemLook::surface(); }
inline Color raised() { return SystemLook::raised(); }
inline Color hairline() { return Color::rgb(0x2A / 255.0, 0x2A / 255.0, 0x31 / 255.0); }
inline Color primaryText() { return SystemLook::primaryText(); }
inline Color secondaryText() { return SystemLook::secondaryText(); }
inline Color tertiaryText() { return SystemLook::tertiaryText(); }
inline Color accent() { return SystemLook::accent(); }
inline Color accentEnd() { return SystemLook::accentEnd(); }
inline Color onAccentText() { return SystemLook::onAccentText(); }
inline Color star() { return Color::rgb(0xFF / 255.0, 0xD6 / 255.0, 0x0A / 255.0); }

// The app's icon, as the bundle names it (the same tile everywhere the platform shows the app).
inline std::shared_ptr<Image> appIcon()
{
    const auto name = Foundation::Bundle::main().infoValue("CFBundleIconName");
    return name ? Image::named(*name) : nullptr;
}

inline Font largeTitle() { return SystemLook::largeTitle(); }
inline Font title() { return SystemLook::sectionTitle(); }
inline Font body() { return SystemLook::body(); }
inline Font bodyBold() { return SystemLook::bodyBold(); }
inline Font subtitle() { return SystemLook::subtitle(); }
inline Font caption() { return SystemLook::caption(); }

inline constexpr double kMargin = SystemLook::kMargin;
inline constexpr double kCardRadius = SystemLook::kCardRadius;
inline constexpr double kControlRadius = SystemLook::kControlRadius;

// A label of the pages showing `text` in `font` and `color`.
inline std::shared_ptr<Label> label(const std::string& text, const Font& font, const Color& color)
{
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

} // namespace UI::SystemPageStyle
