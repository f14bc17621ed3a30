#include "Platform/UI/Font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>
#include <mutex>

namespace UI {

namespace {

// The family text falls back to for characters the font lacks: Chinese, Japanese and Korean
// (ideographs, kana and hangul). It ships with the project's dependencies (fonts-wqy-microhei).
constexpr const char* kCJKFamily = "WenQuanYi Micro Hei";

// DejaVu Sans and the CJK family ship with the project's dependencies; register their files when
// fontconfig has not picked them up (minimal containers), so the families resolve the same
// everywhere.
void ensureSystemFamily()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QGuiApplication::instance()) return;
        const QStringList families = QFontDatabase::families();
        if (!families.contains("DejaVu Sans")) {
            for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf"}) {
                QFontDatabase::addApplicationFont(file);
            }
        }
        if (!families.contains(kCJKFamily)) QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    });
}

QFont::Weight qtWeight(FontWeight w)
{
    switch (w) {
    case FontWeight::UltraLight: return QFont::ExtraLight;
    case FontWeight::Thin: return QFont::Thin;
    case FontWeight::Light: return QFont::Light;
    case FontWeight::Regular: return QFont::Normal;
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold: return QFont::Bold;
    case FontWeight::Heavy: return QFont::ExtraBold;
    case FontWeight::Black: return QFont::Black;
    }
    return QFont::Normal;
}

} // namespace

const std::string& Font::systemFamily()
{
    static const std::string family = "DejaVu Sans";
    return family;
}

const std::vector<std::string>& Font::fallbackFamilies()
{
    static const std::vector<std::string> families{kCJKFamily};
    return families;
}

Font::Font() : family_(systemFamily()), size_(kDefaultSize), weight_(FontWeight::Regular) {}

Font Font::systemFont(double size, FontWeight weight) { return Font(systemFamily(), size > 0 ? size : kDefaultSize, weight); }

Font Font::named(const std::string& family, double size, FontWeight weight)
{
    ensureSystemFamily();
    std::string f = family;
    if (QGuiApplication::instance() && !QFontDatabase::families().contains(QString::fromStdString(family))) f = systemFamily();
    return Font(f, size > 0 ? size : kDefaultSize, weight);
}

Font Font::withSize(double size) const { return Font(family_, size, weight_); }
Font Font::withWeight(FontWeight weight) const { return Font(family_, size_, weight); }

QFont Font::qfont() const
{
    ensureSystemFamily();
    QFont f(QString::fromStdString(family_));
    // Characters the family lacks come from the fallback families, in order.
    QStringList families{QString::fromStdString(family_)};
    for (const auto& fallback : fallbackFamilies()) families.append(QString::fromStdString(fallback));
    f.setFamilies(families);
    // Points of the app are pixels of the layer tree: size the font in pixels.
    f.setPixelSize(std::max(1, int(std::lround(size_))));
    f.setWeight(qtWeight(weight_));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

double Font::ascender() const { return QFontMetricsF(qfont()).ascent(); }
double Font::descender() const { return -QFontMetricsF(qfont()).descent(); }
double Font::lineHeight() const { return QFontMetricsF(qfont()).height(); }
double Font::capHeight() const { return QFontMetricsF(qfont()).capHeight(); }

} // namespace UI
