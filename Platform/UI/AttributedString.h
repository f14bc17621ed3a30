#pragma once
// Text with attributes over ranges: font, foreground and background colour, kern (extra space
// after each character, in points) and underline. Ranges count UTF-16 code units, like the text
// system the app was written for.
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"

#include <optional>
#include <string>
#include <vector>

namespace UI {

struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<double> kern;
    std::optional<bool> underline;

    // Builders: TextAttributes().withForegroundColor(c).withKern(2).
    TextAttributes withFont(const Font& f) const { auto a = *this; a.font = f; return a; }
    TextAttributes withForegroundColor(const Color& c) const { auto a = *this; a.foregroundColor = c; return a; }
    TextAttributes withBackgroundColor(const Color& c) const { auto a = *this; a.backgroundColor = c; return a; }
    TextAttributes withKern(double k) const { auto a = *this; a.kern = k; return a; }
    TextAttributes withUnderline(bool u) const { auto a = *this; a.underline = u; return a; }

    // Attributes of `other` that are set replace these.
    void merge(const TextAttributes& other);
    bool empty() const { return !font && !foregroundColor && !backgroundColor && !kern && !underline; }
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const std::string& text, const TextAttributes& attributes = {});

    // UTF-8 text.
    const std::string& string() const { return text_; }
    // Length in UTF-16 code units.
    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }

    // Adds (merges) attributes over `range`; the range is clipped to the text.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void addAttributes(const TextAttributes& attributes) { addAttributes(attributes, {0, length_}); }
    // Replaces the attributes over `range`.
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // Drops every attribute over `range` that `which` has set.
    void removeAttributes(const TextAttributes& which, TextRange range);
    // The attributes at UTF-16 index `index` (none past the end), and the range they span.
    TextAttributes attributesAt(std::size_t index, TextRange* effectiveRange = nullptr) const;

    void append(const AttributedString& other);
    void append(const std::string& text, const TextAttributes& attributes = {});
    AttributedString substring(TextRange range) const;

    // Runs of equal attributes covering the whole text, in order.
    struct Run {
        TextRange range;
        TextAttributes attributes;
    };
    const std::vector<Run>& runs() const { return runs_; }

    friend bool operator==(const AttributedString& a, const AttributedString& b)
    {
        return a.text_ == b.text_ && a.runs_ == b.runs_;
    }
    friend bool operator==(const Run& a, const Run& b) { return a.range == b.range && a.attributes == b.attributes; }

private:
    void splitAt(std::size_t index);
    void coalesce();
    std::string text_;
    std::size_t length_ = 0;
    std::vector<Run> runs_;
};

} // namespace UI
