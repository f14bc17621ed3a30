#pragma once
// Colours: RGB with alpha (components 0...1, sRGB), HSB, hexadecimal text, named colours from the
// resources' colour catalogue, and dynamic colours that resolve against the light or dark
// appearance.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QColor;

namespace UI {

enum class Appearance { Light, Dark };

class Color {
public:
    // Transparent black.
    Color() = default;
    Color(double red, double green, double blue, double alpha = 1.0);

    static Color rgb(double red, double green, double blue, double alpha = 1.0) { return {red, green, blue, alpha}; }
    static Color white(double white, double alpha = 1.0) { return {white, white, white, alpha}; }
    // Hue, saturation and brightness in 0...1 (hue wraps).
    static Color hsb(double hue, double saturation, double brightness, double alpha = 1.0);
    // "#RRGGBB", "RRGGBB", "#RRGGBBAA" (surrounding blanks ignored); none for anything else.
    static std::optional<Color> fromHex(std::string_view text);
    // A colour that is `light` under the light appearance and `dark` under the dark one.
    static Color dynamic(const Color& light, const Color& dark);
    // A colour of the catalogue (Resources/Colors.json); none when the name is not there.
    static std::optional<Color> named(const std::string& name);

    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color yellowColor() { return {1, 1, 0, 1}; }
    static Color orangeColor() { return {1, 0.5, 0, 1}; }
    // Appearance-dependent system colours.
    static Color systemBlue();
    static Color systemYellow();
    static Color systemBackground();
    static Color label();
    static Color secondaryLabel();
    static Color separator();

    // Components resolved against the current appearance.
    double red() const { return resolved().r_; }
    double green() const { return resolved().g_; }
    double blue() const { return resolved().b_; }
    double alpha() const { return resolved().a_; }
    struct HSB {
        double hue, saturation, brightness, alpha;
    };
    HSB hsba() const;
    // "#RRGGBB" or "#RRGGBBAA" when not opaque.
    std::string hexString() const;

    Color withAlpha(double alpha) const;
    bool isDynamic() const { return dynamic_ != nullptr; }
    // The static colour for `appearance`.
    Color resolved(Appearance appearance) const;
    // The static colour for the current appearance.
    Color resolved() const { return resolved(currentAppearance()); }
    // Linear blend of the resolved components (t = 0: this, 1: `to`).
    Color interpolated(const Color& to, double t) const;
    QColor toQColor() const;
    static Color fromQColor(const QColor& color);

    // Equal when the components are equal (dynamic colours: both variants).
    friend bool operator==(const Color& a, const Color& b);

    // The appearance colours resolve against (the device profile's; tests may change it).
    static Appearance currentAppearance();
    static void setCurrentAppearance(Appearance appearance);

private:
    struct Variants;
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
    std::shared_ptr<const Variants> dynamic_;
};

// The colour catalogue: name -> light/dark colour, read from a JSON file of the form
//   { "AccentPink": { "light": "#FF2D55", "dark": "#FF375F" }, "Ink": "#101010", ... }
// (a plain string is the same colour in both appearances).
class ColorCatalog {
public:
    // The catalogue of the main bundle (Colors.json in the resources folder), read on first use.
    static ColorCatalog& main();
    // Reads `path`; returns false (catalogue left empty) when the file is missing or not valid.
    bool load(const std::string& path);
    std::optional<Color> color(const std::string& name) const;
    void clear();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace UI
