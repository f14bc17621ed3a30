// JSON text -> Foundation::PropertyValue, and the configuration document's key -> text reading.
#include "Platform/Services/RemoteConfig.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Services {
namespace {

// Bounds the nesting of objects and arrays, since value() recurses once per level. A top-level
// value is depth 0, so 65 nested brackets parse and the 66th fails.
constexpr int kMaxDepth = 64;

// Recursive-descent reader over one text with a single cursor pos_. Each method starts at pos_ and
// advances it past what it read. On failure it records the first error through fail() and returns
// nullopt, leaving pos_ where the fault was found.
class Parser {
public:
    // Only a view is kept, so the text must outlive the parser.
    explicit Parser(std::string_view text) : s_(text) {}

    // Parses one value; `isNull` tells a JSON null (then the result is a placeholder).
    std::optional<Foundation::PropertyValue> value(bool& isNull, int depth = 0)
    {
        isNull = false;
        skipSpace();
        // Checked after skipping space so that the reported offset points at the value that is too
        // deep.
        if (depth > kMaxDepth) return fail("nested too deeply");
        if (pos_ >= s_.size()) return fail("unexpected end of text");
        const char c = s_[pos_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') {
            auto str = string();
            if (!str) return std::nullopt;
            return Foundation::PropertyValue(std::move(*str));
        }
        // Matches a prefix only: "trueX" yields true here, and the caller then fails on the X.
        if (literal("true")) return Foundation::PropertyValue(true);
        if (literal("false")) return Foundation::PropertyValue(false);
        if (literal("null")) {
            isNull = true;
            // Placeholder only. Callers check isNull and then drop it (object member), reject it
            // (array, top level) or keep the raw text (parseDocument).
            return Foundation::PropertyValue(false);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        return fail("unexpected character");
    }

    // Reads a quoted string starting exactly at pos_ (no leading space is skipped) and decodes
    // escapes to UTF-8. Raw bytes of 0x80 and above are copied unchanged.
    std::optional<std::string> string()
    {
        if (pos_ >= s_.size() || s_[pos_] != '"') {
            fail("a string was expected");
            return std::nullopt;
        }
        ++pos_;
        std::string out;
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return out;
            if (c < 0x20) {
                fail("control character in a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            // A backslash as the last byte falls out of the loop to the unterminated-string error.
            if (pos_ >= s_.size()) break;
            const char e = s_[pos_++];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto cp = hex4();
                if (!cp) return std::nullopt;
                std::uint32_t code = *cp;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                        pos_ += 2;
                        auto low = hex4();
                        if (!low) return std::nullopt;
                        if (*low >= 0xDC00 && *low <= 0xDFFF) code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                        else code = 0xFFFD;
                    } else {
                        code = 0xFFFD;
                    }
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    code = 0xFFFD;
                }
                appendUtf8(out, code);
                break;
            }
            default: fail("bad escape in a string"); return std::nullopt;
            }
        }
        fail("unterminated string");
        return std::nullopt;
    }

    void skipSpace()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }
    bool atEnd()
    {
        skipSpace();
        return pos_ >= s_.size();
    }
    bool consume(char c)
    {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::size_t pos() const { return pos_; }
    const std::string& error() const { return error_; }
    // Keeps only the first message, so later, vaguer failures up the call chain don't overwrite
    // it. Returning nullopt lets callers write return fail(...).
    std::nullopt_t fail(const std::string& why)
    {
        if (error_.empty()) error_ = why + " at offset " + std::to_string(pos_);
        return std::nullopt;
    }

private:
    std::optional<Foundation::PropertyValue> object(int depth)
    {
        ++pos_;
        Foundation::PropertyDictionary dict;
        if (consume('}')) return Foundation::PropertyValue(std::move(dict));
        for (;;) {
            skipSpace();
            auto key = string();
            if (!key) return std::nullopt;
            if (!consume(':')) return fail("':' was expected");
            bool isNull = false;
            auto v = value(isNull, depth + 1);
            if (!v) return std::nullopt;
            // A duplicate key replaces the earlier value.
            if (!isNull) dict.insert_or_assign(std::move(*key), std::move(*v)); // a null member is absent
            if (consume(',')) continue;
            if (consume('}')) return Foundation::PropertyValue(std::move(dict));
            return fail("',' or '}' was expected");
        }
    }

    std::optional<Foundation::PropertyValue> array(int depth)
    {
        ++pos_;
        Foundation::PropertyArray list;
        if (consume(']')) return Foundation::PropertyValue(std::move(list));
        for (;;) {
            bool isNull = false;
            auto v = value(isNull, depth + 1);
            if (!v) return std::nullopt;
            // An array has no slot for an absent value, so a null inside one fails the whole
            // parse.
            if (isNull) return fail("null has no property value");
            list.push_back(std::move(*v));
            if (consume(',')) continue;
            if (consume(']')) return Foundation::PropertyValue(std::move(list));
            return fail("',' or ']' was expected");
        }
    }

    // Follows the JSON number grammar. A leading zero ends the integer part, so "012" reads as 0
    // and the caller then fails on "12".
    std::optional<Foundation::PropertyValue> number()
    {
        const std::size_t start = pos_;
        bool integral = true;
        if (s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size() || !isDigit(s_[pos_])) return fail("bad number");
        if (s_[pos_] == '0') ++pos_;
        else while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integral = false;
            ++pos_;
            if (pos_ >= s_.size() || !isDigit(s_[pos_])) return fail("bad number");
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size() || !isDigit(s_[pos_])) return fail("bad number");
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        const std::string token(s_.substr(start, pos_ - start));
        // Integers that fit in long long become int64. A token that is out of range (strtoll sets
        // ERANGE, e.g. 9223372036854775808) or has a fraction or exponent becomes a double.
        if (integral) {
            errno = 0;
            char* end = nullptr;
            const long long v = std::strtoll(token.c_str(), &end, 10);
            if (errno == 0 && end == token.c_str() + token.size()) return Foundation::PropertyValue(std::int64_t{v});
        }
        const double d = std::strtod(token.c_str(), nullptr); // overflow gives ±HUGE_VAL
        return Foundation::PropertyValue(d);
    }

    bool literal(std::string_view word)
    {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    std::optional<std::uint32_t> hex4()
    {
        if (pos_ + 4 > s_.size()) {
            fail("bad \\u escape");
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else {
                fail("bad \\u escape");
                return std::nullopt;
            }
        }
        return v;
    }
    // UTF-8 encoding chosen by range: U+00E9 becomes 0xC3 0xA9. Inputs stay at or below 0x10FFFF
    // because string() only builds code points from four hex digits or from a surrogate pair.
    static void appendUtf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
};

} // namespace

// The whole text must be one non-null value followed only by whitespace. error is written only on
// failure, and it carries the first fault and its offset.
std::optional<Foundation::PropertyValue> parseJsonText(std::string_view text, std::string* error)
{
    Parser p(text);
    bool isNull = false;
    auto v = p.value(isNull);
    if (v && isNull) v = p.fail("null has no property value");
    if (v && !p.atEnd()) v = p.fail("text after the value");
    if (!v && error) *error = p.error();
    return v;
}

// Reads a flat object into key -> text. String values are stored decoded, and any other value
// (number, boolean, null, object, array) as its exact source slice. So {"n": 1.50, "o": null}
// gives n -> "1.50" and o -> "null". A later duplicate key wins.
std::optional<std::map<std::string, std::string>> RemoteConfig::parseDocument(std::string_view text, std::string* error)
{
    Parser p(text);
    std::map<std::string, std::string> out;
    auto failed = [&](const std::string& why) -> std::optional<std::map<std::string, std::string>> {
        // Because fail() keeps the first message, a lower-level error from string() or value()
        // wins over the generic reason passed here.
        p.fail(why);
        if (error) *error = p.error();
        return std::nullopt;
    };
    if (!p.consume('{')) return failed("a JSON object was expected");
    if (!p.consume('}')) {
        for (;;) {
            // string() does not skip space itself.
            p.skipSpace();
            auto key = p.string();
            if (!key) return failed("a key was expected");
            if (!p.consume(':')) return failed("':' was expected");
            // Skipping first makes start the value's first byte, and value() stops right after the
            // value, so the slice holds no surrounding space.
            p.skipSpace();
            const std::size_t start = p.pos();
            bool isNull = false;
            // Depth 1 because the value sits inside the outer object.
            auto v = p.value(isNull, 1);
            if (!v && !isNull) return failed("bad value");
            if (const auto* str = v->asString()) out.insert_or_assign(*key, *str);
            else out.insert_or_assign(*key, std::string(text.substr(start, p.pos() - start)));
            if (p.consume(',')) continue;
            if (p.consume('}')) break;
            return failed("',' or '}' was expected");
        }
    }
    if (!p.atEnd()) return failed("text after the object");
    return out;
}

} // namespace Services
