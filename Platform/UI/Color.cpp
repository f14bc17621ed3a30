/*
 * Implements colours as plain RGBA components plus an optional shared pair of light and dark
 * variants. A dynamic colour's `resolved()` picks a variant by a process-wide appearance. HSB, hex
 * and QColor conversions all resolve first, so they describe the colour as it looks under the
 * current appearance. The catalogue is a singleton whose name-to-colour map is read from the
 * bundle's JSON once, on first use, and is guarded by a mutex.
 */
#include "Platform/UI/Color.h"

#include "Platform/Foundation/Bundle.h"

#include <QColor>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace UI {

// The two static colours of a dynamic colour; held as shared const data, so copies of a dynamic
// colour point to one instance.
struct Color::Variants {
    Color light;
    Color dark;
};

namespace {
// Read by every `resolved()` call; relaxed ordering keeps each load and store whole but orders
// nothing else around it.
std::atomic<Appearance> gAppearance{Appearance::Light};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
} // namespace

Color::Color(double red, double green, double blue, double alpha) : r_(red), g_(green), b_(blue), a_(alpha) {}

Color Color::hsb(double hue, double saturation, double brightness, double alpha)
{
    // Keeps only the fractional part, so the hue wraps: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    double h = hue - std::floor(hue);
    double s = clamp01(saturation);
    double v = brightness;
    // With no saturation the colour is a grey: all three channels equal the brightness.
    if (s == 0) return {v, v, v, alpha};
    // Six 60-degree sectors: `i` picks the sector, `f` is the position inside it, and p/q/t are
    // the low, falling and rising channels. For example, hue 0.25 with s = v = 1 gives sector 1.5,
    // i = 1, f = 0.5, so q = 0.5 and p = 0, which yields (0.5, 1, 0).
    double sector = h * 6;
    int i = static_cast<int>(std::floor(sector)) % 6;
    double f = sector - std::floor(sector);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return {v, t, p, alpha};
    case 1: return {q, v, p, alpha};
    case 2: return {p, v, t, alpha};
    case 3: return {p, q, v, alpha};
    case 4: return {t, p, v, alpha};
    default: return {v, p, q, alpha};
    }
}

Color::HSB Color::hsba() const
{
    // Resolved first, so a dynamic colour reports its variant for the current appearance.
    Color c = resolved();
    double mx = std::max({c.r_, c.g_, c.b_}), mn = std::min({c.r_, c.g_, c.b_});
    double delta = mx - mn;
    // Brightness is the largest component. Saturation stays 0 for black, and hue stays 0 for greys
    // (delta 0).
    HSB out{0, 0, mx, c.a_};
    if (mx > 0) out.saturation = delta / mx;
    if (delta > 0) {
        double h;
        // The hue offset depends on which channel is largest. For (1, 0.5, 0): red is the maximum,
        // delta is 1, h = 0.5, and after dividing by 6 the hue is about 0.083.
        if (mx == c.r_) {
            h = (c.g_ - c.b_) / delta;
        } else if (mx == c.g_) {
            h = 2 + (c.b_ - c.r_) / delta;
        } else {
            h = 4 + (c.r_ - c.g_) / delta;
        }
        h /= 6;
        // Red-maximum colours with more blue than green give a negative h, which is wrapped into
        // 0...1.
        if (h < 0) h += 1;
        out.hue = h;
    }
    return out;
}

std::optional<Color> Color::fromHex(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // The '#' is optional and is checked only after the blanks are trimmed.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Only 6 or 8 digits are accepted, so three-digit shorthand returns none.
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char ch : text) {
        int d;
        if (ch >= '0' && ch <= '9') {
            d = ch - '0';
        } else if (ch >= 'a' && ch <= 'f') {
            d = ch - 'a' + 10;
        } else if (ch >= 'A' && ch <= 'F') {
            d = ch - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Eight digits fill exactly 32 bits, so nothing overflows.
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    // Six-digit input gets an opaque alpha byte appended: 336699 becomes 0x336699FF, which gives
    // alpha 1.0.
    if (text.size() == 6) value = (value << 8) | 0xFF;
    return Color(((value >> 24) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                 (value & 0xFF) / 255.0);
}

std::string Color::hexString() const
{
    Color c = resolved();
    // Clamps to 0...1 and rounds to the nearest byte, so 0.5 gives lround(127.5) = 128.
    auto byte = [](double v) { return static_cast<int>(std::lround(clamp01(v) * 255)); };
    char buf[16];
    // An alpha that rounds to 255, such as 0.999, prints as six digits.
    if (byte(c.a_) == 255) {
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(c.r_), byte(c.g_), byte(c.b_));
    } else {
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c.r_), byte(c.g_), byte(c.b_), byte(c.a_));
    }
    return buf;
}

Color Color::dynamic(const Color& light, const Color& dark)
{
    // The colour's own components are the light variant's. Both arguments are resolved once more,
    // so a dynamic `light` argument contributes only its light variant and a dynamic `dark`
    // argument only its dark one, which keeps the nesting to a single level.
    Color c = light.resolved(Appearance::Light);
    c.dynamic_ = std::make_shared<const Variants>(Variants{light.resolved(Appearance::Light), dark.resolved(Appearance::Dark)});
    return c;
}

// Goes through the main catalogue, which loads its file on the first call.
std::optional<Color> Color::named(const std::string& name) { return ColorCatalog::main().color(name); }

// Each call builds a new dynamic colour with its own Variants allocation.
Color Color::systemBlue() { return dynamic(Color(0, 122 / 255.0, 1), Color(10 / 255.0, 132 / 255.0, 1)); }
Color Color::systemYellow() { return dynamic(Color(1, 204 / 255.0, 0), Color(1, 214 / 255.0, 10 / 255.0)); }
Color Color::systemBackground() { return dynamic(whiteColor(), blackColor()); }
Color Color::label() { return dynamic(blackColor(), whiteColor()); }
Color Color::secondaryLabel()
{
    return dynamic(Color(60 / 255.0, 60 / 255.0, 67 / 255.0, 0.6), Color(235 / 255.0, 235 / 255.0, 245 / 255.0, 0.6));
}
Color Color::separator()
{
    return dynamic(Color(60 / 255.0, 60 / 255.0, 67 / 255.0, 0.29), Color(84 / 255.0, 84 / 255.0, 88 / 255.0, 0.6));
}

Color Color::withAlpha(double alpha) const
{
    // A dynamic colour stays dynamic, with the alpha applied to each variant.
    if (dynamic_) return dynamic(dynamic_->light.withAlpha(alpha), dynamic_->dark.withAlpha(alpha));
    return {r_, g_, b_, alpha};
}

Color Color::resolved(Appearance appearance) const
{
    // A static colour is its own resolution under either appearance.
    if (!dynamic_) return *this;
    return appearance == Appearance::Dark ? dynamic_->dark : dynamic_->light;
}

Color Color::interpolated(const Color& to, double t) const
{
    // Both ends are resolved to the current appearance, so the blend is static; `t` is not
    // clamped, so values outside 0...1 extrapolate.
    Color a = resolved(), b = to.resolved();
    return {a.r_ + (b.r_ - a.r_) * t, a.g_ + (b.g_ - a.g_) * t, a.b_ + (b.b_ - a.b_) * t, a.a_ + (b.a_ - a.a_) * t};
}

QColor Color::toQColor() const
{
    // Components are clamped into 0...1 before being handed to QColor.
    Color c = resolved();
    return QColor::fromRgbF(static_cast<float>(clamp01(c.r_)), static_cast<float>(clamp01(c.g_)),
                            static_cast<float>(clamp01(c.b_)), static_cast<float>(clamp01(c.a_)));
}

Color Color::fromQColor(const QColor& color)
{
    return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

bool operator==(const Color& a, const Color& b)
{
    // A dynamic colour never equals a static one, even when the components match.
    if (static_cast<bool>(a.dynamic_) != static_cast<bool>(b.dynamic_)) return false;
    if (a.dynamic_) {
        const auto& x = *a.dynamic_;
        const auto& y = *b.dynamic_;
        // The variants are static colours, so this comparison recurses exactly one level.
        return x.light == y.light && x.dark == y.dark;
    }
    // This is an exact floating-point comparison, so values computed by different arithmetic may
    // not compare equal.
    return a.r_ == b.r_ && a.g_ == b.g_ && a.b_ == b.b_ && a.a_ == b.a_;
}

Appearance Color::currentAppearance() { return gAppearance.load(std::memory_order_relaxed); }
void Color::setCurrentAppearance(Appearance appearance) { gAppearance.store(appearance, std::memory_order_relaxed); }

// ---- Catalogue ----

struct ColorCatalog::Impl {
    // Mutable so that the const `color()` can lock it.
    mutable std::mutex mutex;
    std::map<std::string, Color> colors;
};

ColorCatalog& ColorCatalog::main()
{
    // A function-local static is initialised once, even under concurrent first calls, and the
    // catalogue is never deleted. A missing resource leaves `impl_` null, so every lookup returns
    // none.
    static ColorCatalog* catalog = [] {
        auto* c = new ColorCatalog;
        if (auto path = Foundation::Bundle::main().pathForResource("Colors", "json")) c->load(*path);
        return c;
    }();
    return *catalog;
}

bool ColorCatalog::load(const std::string& path)
{
    // The Impl is created on the first load, so `color()` and `clear()` on a catalogue that was
    // never loaded do nothing.
    if (!impl_) impl_ = std::make_shared<Impl>();
    std::lock_guard lock(impl_->mutex);
    // The map is emptied before reading, so any failure below leaves the catalogue empty.
    impl_->colors.clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    std::map<std::string, Color> colors;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        std::optional<Color> light, dark;
        if (it.value().isString()) {
            // A plain string is used for both appearances.
            light = dark = Color::fromHex(it.value().toString().toStdString());
        } else if (it.value().isObject()) {
            QJsonObject o = it.value().toObject();
            // A missing or non-string "light" value makes `fromHex` fail.
            light = Color::fromHex(o.value("light").toString().toStdString());
            // A missing "dark" key falls back to the light colour.
            dark = o.contains("dark") ? Color::fromHex(o.value("dark").toString().toStdString()) : light;
        }
        // One bad entry fails the whole load; this includes a value that is neither a string nor
        // an object, which leaves both colours empty. The partial map is then discarded.
        if (!light || !dark) return false;
        // Entries whose variants are equal are stored as static colours, so `isDynamic()` is false
        // for them.
        colors[it.key().toStdString()] = (*light == *dark) ? *light : Color::dynamic(*light, *dark);
    }
    // The new map replaces the old one only after every entry has parsed.
    impl_->colors = std::move(colors);
    return true;
}

std::optional<Color> ColorCatalog::color(const std::string& name) const
{
    if (!impl_) return std::nullopt;
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->colors.find(name);
    if (it == impl_->colors.end()) return std::nullopt;
    // Returns a copy, so the caller's colour does not depend on the lock or on a later load.
    return it->second;
}

void ColorCatalog::clear()
{
    if (!impl_) return;
    std::lock_guard lock(impl_->mutex);
    impl_->colors.clear();
}

} // namespace UI
