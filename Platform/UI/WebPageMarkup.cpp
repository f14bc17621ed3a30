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

// Elements whose content runs as text to their own end tag. The rich-text engine knows none of this
// and reads tags inside them (a <style> ends at any end tag of an element around it), so their text
// is passed escaped: its '<' always, and its '&' where entities are not read either. The engine
// reads entities in a style sheet too, so the sheet it reads is the one the page holds.
bool isRawText(std::string_view name) { return isOneOf(name, {"script", "style", "title", "textarea", "xmp"}); }
// Raw text whose entities are read as in the rest of the page.
bool readsEntities(std::string_view name) { return isOneOf(name, {"title", "textarea"}); }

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
            if (pos + 1 < n && in_[pos + 1] == '!') {
                pos = copyThrough(pos, in_.find('>', pos), 1);
                continue;
            }
            if (pos + 1 < n && in_[pos + 1] == '?') { // a processing instruction shows nothing
                const std::size_t close = in_.find('>', pos);
                pos = close == std::string_view::npos ? n : close + 1;
                continue;
            }
            const bool closing = pos + 1 < n && in_[pos + 1] == '/';
            const std::size_t nameStart = pos + (closing ? 2 : 1);
            if (nameStart >= n || !isLetter(in_[nameStart])) { // a '<' of the text
                out("&lt;");
                ++pos;
                continue;
            }
            std::size_t nameEnd = nameStart;
            while (nameEnd < n && isNameChar(in_[nameEnd])) ++nameEnd;
            const std::string name = lowered_.substr(nameStart, nameEnd - nameStart);
            const std::size_t end = tagEnd(nameEnd);
            if (end == std::string_view::npos) break; // a tag left open at the end shows nothing
            const std::string tag = passedTag(pos, nameEnd, end, closing);
            pos = end;
            if (closing) {
                endTag(name, tag);
                continue;
            }
            // A closing slash on any other than a void element is ignored, as by a browser: it
            // opens the element (and the engine opens it too).
            if (!startTag(name, tag)) {
                result_.cut = true;
                break;
            }
            if (isRawText(name)) pos = copyRawText(name, pos);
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

    // Copies the text of raw-text element `name` starting at `start`, and its end tag, and returns
    // the place after them. Its text runs to its own end tag, whatever it holds; without one (or
    // with one that never ends), to the end of the page.
    std::size_t copyRawText(const std::string& name, std::size_t start)
    {
        const std::string closer = "</" + name;
        std::size_t close = lowered_.find(closer, start);
        while (close != std::string::npos && close + closer.size() < in_.size() &&
               isNameChar(in_[close + closer.size()]))
            close = lowered_.find(closer, close + 1);
        const std::size_t closeEnd = close == std::string::npos ? close : in_.find('>', close);
        const std::size_t textEnd = closeEnd == std::string::npos ? in_.size() : close;
        const bool escapeAmpersand = !readsEntities(name);
        for (std::size_t i = start; i < textEnd; ++i) {
            const char c = in_[i];
            if (c == '<') result_.html.append("&lt;");
            else if (c == '&' && escapeAmpersand) result_.html.append("&amp;");
            else result_.html.push_back(c);
        }
        if (closeEnd == std::string::npos) return in_.size();
        out(passedTag(close, close + closer.size(), closeEnd + 1, true));
        return closeEnd + 1;
    }

    // The tag from `start` to `end` as it is passed on. The engine takes every '<' for the start
    // of a tag and lets a quote open a value wherever a word may start, so the tag is passed in a
    // form it reads with the same extent as here: an end tag as its bare name, a start tag with
    // every '<' and '>' within it, and every quote that does not delimit a value here, written as
    // character references (the engine reads them back in names and values alike).
    std::string passedTag(std::size_t start, std::size_t nameEnd, std::size_t end, bool closing) const
    {
        std::string tag(in_.substr(start, nameEnd - start));
        if (!closing) {
            char quote = 0;
            char previous = 0;
            for (std::size_t i = nameEnd; i + 1 < end; ++i) { // as tagEnd() reads it
                const char c = in_[i];
                if (quote) {
                    if (c == quote) quote = 0;
                    if (c == '"' || c == '\'') {
                        if (quote) tag.append(c == '"' ? "&quot;" : "&#39;");
                        else tag.push_back(c);
                        continue;
                    }
                } else if ((c == '"' || c == '\'') && previous == '=') {
                    quote = c;
                    tag.push_back(c);
                    continue;
                } else if (!isSpace(c)) {
                    previous = c;
                }
                if (c == '<') tag.append("&lt;");
                else if (c == '>') tag.append("&gt;");
                else if (c == '"') tag.append("&quot;");
                else if (c == '\'') tag.append("&#39;");
                else tag.push_back(c);
            }
        }
        tag.push_back('>');
        return tag;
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
    bool startTag(const std::string& name, const std::string& tag)
    {
        if (elements_ >= limits_.maxElements) return false;
        ++elements_;
        if (closesParagraph(name) && topIs({"p"})) pop();
        if (name == "li" && topIs({"li"})) pop();
        if ((name == "dt" || name == "dd") && topIs({"dt", "dd"})) pop();
        if ((name == "td" || name == "th" || name == "tr") && topIs({"td", "th"})) pop();
        if (name == "tr" && topIs({"tr"})) pop();
        if (name == "option" && topIs({"option"})) pop();
        if (isVoid(name) || isRawText(name)) {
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
    void endTag(const std::string& name, const std::string& tag)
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
