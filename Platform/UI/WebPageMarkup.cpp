#include "Platform/UI/WebPageMarkup.h"

#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace UI {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_' || c == '.'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names) {
        if (name == n) return true;
    }
    return false;
}

bool isVoid(std::string_view name)
{
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                          "track", "wbr"});
}

bool isRawText(std::string_view name) { return isOneOf(name, {"script", "style", "title", "textarea", "xmp"}); }

// The document's frame, which holds everything and adds no nesting of its own.
bool isFrame(std::string_view name) { return isOneOf(name, {"html", "head", "body"}); }

bool closesParagraph(std::string_view name)
{
    return isOneOf(name, {"p", "div", "table", "ul", "ol", "dl", "li", "dt", "dd", "tr", "td", "th", "h1", "h2", "h3",
                          "h4", "h5", "h6", "pre", "blockquote", "hr", "center", "address", "form"});
}

class MarkupBounder {
public:
    MarkupBounder(std::string_view html, const WebPageLimits& limits) : in_(html), limits_(limits)
    {
        lowered_.resize(html.size());
        for (std::size_t i = 0; i < html.size(); ++i) lowered_[i] = lowerAscii(html[i]);
        result_.html.reserve(html.size());
    }

    BoundedMarkup run()
    {
        const std::size_t n = in_.size();
        std::size_t pos = 0;
        while (pos < n) {
            const std::size_t lt = in_.find('<', pos);
            if (lt == std::string_view::npos) {
                out(in_.substr(pos));
                break;
            }
            out(in_.substr(pos, lt - pos));
            pos = lt;
            if (lowered_.compare(pos, 4, "<!--") == 0) {
                pos = copyThrough(pos, lowered_.find("-->", pos + 4), 3);
                continue;
            }
            if (pos + 1 < n && (in_[pos + 1] == '!' || in_[pos + 1] == '?')) {
                pos = copyThrough(pos, in_.find('>', pos), 1);
                continue;
            }
            const bool closing = pos + 1 < n && in_[pos + 1] == '/';
            const std::size_t nameStart = pos + (closing ? 2 : 1);
            if (nameStart >= n || !isLetter(in_[nameStart])) { // a '<' of the text
                out(in_.substr(pos, 1));
                ++pos;
                continue;
            }
            std::size_t nameEnd = nameStart;
            while (nameEnd < n && isNameChar(in_[nameEnd])) ++nameEnd;
            const std::string name = lowered_.substr(nameStart, nameEnd - nameStart);
            const std::size_t end = tagEnd(nameEnd);
            if (end == std::string_view::npos) break; // a tag left open at the end shows nothing
            const std::string_view tag = in_.substr(pos, end - pos);
            pos = end;
            if (closing) {
                endTag(name, tag);
                continue;
            }
            const bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
            if (!startTag(name, tag, selfClosing)) {
                result_.cut = true;
                break;
            }
            if (isRawText(name) && !selfClosing) {
                // Its text runs to its own end tag, whatever it holds.
                const std::size_t close = lowered_.find("</" + name, pos);
                pos = copyThrough(pos, close == std::string::npos ? close : in_.find('>', close), 1);
            }
        }
        return std::move(result_);
    }

private:
    struct Open {
        std::string name;
        bool kept;   // its tags are in the output
        bool counts; // it adds a level of nesting
    };

    void out(std::string_view text) { result_.html.append(text); }

    // Copies the markup from `start` through `found` plus `length` (to the end when not found) and
    // returns the place after it.
    std::size_t copyThrough(std::size_t start, std::size_t found, std::size_t length)
    {
        const std::size_t end = found == std::string::npos ? in_.size() : found + length;
        out(in_.substr(start, end - start));
        return end;
    }

    // The place after the '>' ending a tag whose attributes start at `from` (quoted values may
    // hold '>'); npos when the tag never ends.
    std::size_t tagEnd(std::size_t from) const
    {
        char quote = 0;
        char previous = 0;
        for (std::size_t i = from; i < in_.size(); ++i) {
            const char c = in_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if ((c == '"' || c == '\'') && previous == '=') {
                quote = c;
            } else if (c == '>') {
                return i + 1;
            } else if (!isSpace(c)) {
                previous = c;
            }
        }
        return std::string_view::npos;
    }

    bool topIs(std::initializer_list<std::string_view> names) const
    {
        return !stack_.empty() && isOneOf(stack_.back().name, names);
    }

    void pop()
    {
        const Open top = std::move(stack_.back());
        stack_.pop_back();
        --openCount_[top.name];
        if (!top.kept) return;
        if (top.counts) --depth_;
        out("</" + top.name + ">");
    }

    // False when the page has reached its element cap.
    bool startTag(const std::string& name, std::string_view tag, bool selfClosing)
    {
        if (elements_ >= limits_.maxElements) return false;
        ++elements_;
        if (closesParagraph(name) && topIs({"p"})) pop();
        if (name == "li" && topIs({"li"})) pop();
        if ((name == "dt" || name == "dd") && topIs({"dt", "dd"})) pop();
        if ((name == "td" || name == "th" || name == "tr") && topIs({"td", "th"})) pop();
        if (name == "tr" && topIs({"tr"})) pop();
        if (name == "option" && topIs({"option"})) pop();
        if (selfClosing || isVoid(name) || isRawText(name)) {
            out(tag);
            return true;
        }
        const bool counts = !isFrame(name);
        const bool kept = !counts || depth_ < limits_.maxDepth;
        if (kept) {
            out(tag);
            if (counts) ++depth_;
        } else {
            result_.flattened = true;
        }
        stack_.push_back({name, kept, counts});
        ++openCount_[name];
        return true;
    }

    // An end tag closes its element and whatever is still open inside it; one that closes
    // nothing is left out.
    void endTag(const std::string& name, std::string_view tag)
    {
        auto open = openCount_.find(name);
        if (open == openCount_.end() || open->second == 0) return;
        while (stack_.back().name != name) pop();
        const Open top = std::move(stack_.back());
        stack_.pop_back();
        --open->second;
        if (!top.kept) return;
        if (top.counts) --depth_;
        out(tag);
    }

    std::string_view in_;
    std::string lowered_; // the markup with ASCII letters in lower case, for finding names
    const WebPageLimits& limits_;
    BoundedMarkup result_;
    std::vector<Open> stack_;
    std::unordered_map<std::string, int> openCount_;
    int depth_ = 0;
    std::size_t elements_ = 0;
};

} // namespace

BoundedMarkup boundPageMarkup(std::string_view html, const WebPageLimits& limits)
{
    return MarkupBounder(html, limits).run();
}

} // namespace UI
