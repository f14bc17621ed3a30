#pragma once
// Fonts. The system font is DejaVu Sans (installed with the project's dependencies), so text
// renders the same on every machine.
#include <memory>
#include <string>
#include <vector>

class QFont;

namespace UI {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

class Font {
public:
    // The system font at 17 points.
    Font();
    static Font systemFont(double size, FontWeight weight = FontWeight::Regular);
    static Font boldSystemFont(double size) { return systemFont(size, FontWeight::Bold); }
    // A font by family name; falls back to the system family when the family is not installed.
    static Font named(const std::string& family, double size, FontWeight weight = FontWeight::Regular);
    // The family the system font maps to ("DejaVu Sans"); tests may change it.
    static const std::string& systemFamily();
    // The families every font falls back to, in order, for characters its own family lacks
    // (Chinese, Japanese and Korean text: "WenQuanYi Micro Hei").
    static const std::vector<std::string>& fallbackFamilies();
    static constexpr double kDefaultSize = 17;

    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    FontWeight weight() const { return weight_; }
    Font withSize(double size) const;
    Font withWeight(FontWeight weight) const;

    // Metrics in points.
    double ascender() const;
    double descender() const; // negative, below the baseline
    double lineHeight() const;
    double capHeight() const;

    QFont qfont() const;
    friend bool operator==(const Font& a, const Font& b)
    {
        return a.family_ == b.family_ && a.size_ == b.size_ && a.weight_ == b.weight_;
    }

private:
    Font(std::string family, double size, FontWeight weight) : family_(std::move(family)), size_(size), weight_(weight) {}
    std::string family_;
    double size_;
    FontWeight weight_;
};

} // namespace UI
