/*
 * Tests boundPageMarkup, which rewrites page markup under WebPageLimits and returns the new html
 * with two flags. `flattened` is set when tags deeper than maxDepth were dropped, and `cut` when
 * elements past maxElements were left out. A table of small cases checks the exact rewritten text.
 * Further tests check very deep nesting, markup that could hide tables from a depth count, the
 * escaping of raw-text elements, and that ordinary pages pass through byte for byte. Two helpers
 * measure table nesting without using the code under test: one through Qt's QTextDocument parser,
 * one by counting table tags in the text.
 */
#include "Platform/UI/WebPageMarkup.h"

#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using UI::boundPageMarkup;
using UI::WebPageLimits;

namespace {

// maxElements defaults to 1000, so most cases exercise only the depth cap.
WebPageLimits limits(int depth, std::size_t elements = 1000)
{
    WebPageLimits l;
    l.maxDepth = depth;
    l.maxElements = elements;
    return l;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// How deep the rich-text engine nests the tables of `html` (parsed, not laid out).
int engineTableDepth(const std::string& html)
{
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    // The lambda takes itself as a parameter so that it can recurse. Each child frame that is a
    // QTextTable adds one level; other frames add none but are still searched. A table whose cell
    // holds another table gives 2.
    auto depthIn = [](auto& self, QTextFrame* frame) -> int {
        int deepest = 0;
        for (QTextFrame* child : frame->childFrames())
            deepest = std::max(deepest, self(self, child) + (qobject_cast<QTextTable*>(child) ? 1 : 0));
        return deepest;
    };
    return depthIn(depthIn, document.rootFrame());
}

// The most tables open at once in `html` for a reader that takes every "<table" for an opening
// tag, self-closed or not, and every "</table" for a closing one.
int mostOpenTables(const std::string& html)
{
    std::string lower(html);
    // Lower-casing lets the tag search match names in any case.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto tagAt = [&](std::size_t i, const std::string& tag) {
        // A match needs the name to end the text or be followed by a non-alphanumeric character,
        // so '<table/' and '<table ' count but '<tables' does not.
        return lower.compare(i, tag.size(), tag) == 0 &&
               (i + tag.size() == lower.size() || !std::isalnum(static_cast<unsigned char>(lower[i + tag.size()])));
    };
    int open = 0, most = 0;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        // Closing tags count only while a table is open, so a stray '</table' never drives the
        // count below zero. For '<table/><table></table>' the result is 2.
        if (tagAt(i, "<table")) most = std::max(most, ++open);
        else if (tagAt(i, "</table") && open > 0) --open;
    }
    return most;
}

} // namespace

TEST(WebPageMarkup, KeepsWhatIsWithinTheBoundsAndFlattensOrCutsTheRest)
{
    // `out` is the exact output expected, and `flattened` and `cut` are the flags expected with
    // it.
    struct Case {
        const char* what;
        std::string in;
        int depth;
        std::size_t elements;
        std::string out;
        bool flattened;
        bool cut;
    };
    // How to read some cases: at depth 2 the third div loses its tags but x and y stay. Implied
    // ends for li, p, td and tr are written out, and an end tag closes the tags opened inside it.
    // A quoted '>' becomes &gt;. A '<' in script text becomes &lt;, while a '>' in style stays.
    // Void elements take no level, but '<span/>' opens a span, which at depth 1 is dropped and
    // sets flattened. An unfinished tag at the end is dropped whole. With two elements allowed,
    // the third paragraph is cut.
    const Case cases[] = {
        {"deeper levels lose their tags, not their text", "<div><div><div>x</div>y</div></div>", 2, 1000,
         "<div><div>xy</div></div>", true, false},
        {"the document frame adds no level", "<html><head><title>T</title></head><body><div>x</div></body></html>", 1,
         1000, "<html><head><title>T</title></head><body><div>x</div></body></html>", false, false},
        {"a new item ends the open one", "<ul><li>a<li>b<li>c</ul>", 2, 1000,
         "<ul><li>a</li><li>b</li><li>c</li></ul>", false, false},
        {"a new paragraph ends the open one", "<p>a<p>b<div>c</div>", 1, 1000, "<p>a</p><p>b</p><div>c</div>", false,
         false},
        {"cells and rows end the open ones", "<table><tr><td>1<td>2<tr><td>3</table>", 3, 1000,
         "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", false, false},
        {"an end tag closes what is open inside it", "<div><b><i>x</div>y", 3, 1000, "<div><b><i>x</i></b></div>y",
         false, false},
        {"end tags that close nothing are left out", "</div></b>x<br/></p>", 3, 1000, "x<br/>", false, false},
        {"'>' inside a quoted value stays in the tag, as a reference", "<a title=\"x>y\" href='z>'>t</a>", 1, 1000,
         "<a title=\"x&gt;y\" href='z&gt;'>t</a>", false, false},
        {"raw text is not markup", "<style>div > p {}</style><script>if (a<b) \"<div><div>\"</script>", 0, 1000,
         "<style>div > p {}</style><script>if (a&lt;b) \"&lt;div>&lt;div>\"</script>", false, false},
        {"comments and declarations pass, a lone '<' is text", "<!DOCTYPE html><!-- <div><div> -->a < b", 0, 1000,
         "<!DOCTYPE html><!-- <div><div> -->a &lt; b", false, false},
        {"void elements add no level, a self-closed other one opens", "<div><br><img src=a><hr><span/>x</div>", 1, 1000,
         "<div><br><img src=a><hr>x</div>", true, false},
        {"upper-case names match", "<DIV><Div>x</div></DIV>", 1, 1000, "<DIV>x</DIV>", true, false},
        {"a tag left open at the end shows nothing", "x<div class=\"a", 3, 1000, "x", false, false},
        {"the page ends at the element cap", "<p>1</p><p>2</p><p>3</p>", 3, 2, "<p>1</p><p>2</p>", false, true},
        {"a flattened element is closed by its own end tag", "<b><i>x</i>y</b><i>z</i>", 1, 1000,
         "<b>xy</b><i>z</i>", true, false},
    };
    for (const Case& c : cases) {
        auto bounded = boundPageMarkup(c.in, limits(c.depth, c.elements));
        // Each expectation streams the case's description, so a failure names its case.
        EXPECT_EQ(bounded.html, c.out) << c.what;
        EXPECT_EQ(bounded.flattened, c.flattened) << c.what;
        EXPECT_EQ(bounded.cut, c.cut) << c.what;
    }
}

TEST(WebPageMarkup, DeepPagesKeepTheirTextAtTheDepthCap)
{
    // Each repeated '<table><tr><td>' is three levels, so a depth cap of 12 keeps 12 / 3 = 4
    // tables, and the inner text survives.
    auto tables = boundPageMarkup(repeat("<table><tr><td>", 25) + "inner" + repeat("</td></tr></table>", 25), limits(12));
    EXPECT_TRUE(tables.flattened);
    EXPECT_EQ(tables.html, repeat("<table><tr><td>", 4) + "inner" + repeat("</td></tr></table>", 4));

    // Ten thousand nested divs plus one paragraph stay within the 20000-element cap, so only depth
    // acts. Twelve divs are kept, and the paragraph after all the closing tags comes through, so
    // the depth count is back at the top after the dropped levels.
    auto divs = boundPageMarkup(repeat("<div>", 10000) + "inner" + repeat("</div>", 10000) + "<p>after</p>", limits(12, 20000));
    EXPECT_TRUE(divs.flattened);
    EXPECT_EQ(divs.html, repeat("<div>", 12) + "inner" + repeat("</div>", 12) + "<p>after</p>");
}

// Hostile pages that hide their nesting from a reader that takes tags at their word: tables inside
// raw text (which the engine reads as markup all the same), self-closed tables (opened all the
// same), tags the engine finds where a browser sees text or a quoted value. The nesting the engine
// sees never passes the cap.
TEST(WebPageMarkup, TheEngineNeverNestsDeeperThanTheCap)
{
    // Twenty-five levels against a cap of 6, so any case whose tables slip past the depth count
    // shows up in both measures.
    const int cap = 6;
    const int levels = 25;
    const std::string table = "<table><tr><td>", close = "</td></tr></table>";
    const std::string nested = repeat(table, levels) + "x" + repeat(close, levels);
    struct Case {
        const char* what;
        std::string page;
    };
    const Case cases[] = {
        {"in xmp", "<xmp>" + nested + "</xmp>"},
        {"in xmp, upper case", "<XMP>" + nested + "</Xmp>"},
        {"in xmp never closed", "<xmp>" + repeat(table, levels)},
        {"in xmp after a false end tag", "<xmp></xmpx>" + nested + "</xmp>"},
        {"in textarea", "<p><textarea rows=2>" + nested + "</textarea></p>"},
        {"in textarea, mixed case", "<TextArea>" + nested + "</TEXTAREA>"},
        {"in a style a surrounding end tag closes", "<div><style></div>" + nested + "</style>"},
        {"in script", "<script>" + nested + "</script>after"},
        {"in title", "<title>" + nested + "</title>"},
        {"in a self-closed xmp", "<xmp/>" + nested + "</xmp>"},
        {"self-closed tables", repeat("<table/><tr><td>", levels) + "x"},
        {"self-closed tables with attributes", repeat("<table border=1/><tr><td>", levels) + "x"},
        {"self-closed tables, upper case, quoted", repeat("<TABLE BORDER=\"1\" /><TR><TD>", levels) + "x"},
        {"self-closed tables alone", repeat("<Table/>", levels) + "x" + repeat("</table>", levels)},
        {"tags with a space after '<'", repeat("< table>< tr>< td>", levels) + "x"},
        {"end tags hidden in a quote the engine opens", repeat(table + "<a \"x></td></tr></table>\">", levels)},
        {"tables hidden in an end tag's quote", repeat(table + "x</td></tr></table x=\"><table><tr><td>\">", levels)},
        {"tables hidden in a quote after a stray one", repeat(table + "<a b=x\"=\">", levels)},
        {"in noscript", "<noscript>" + nested + "</noscript>"},
        {"in iframe", "<iframe>" + nested + "</iframe>"},
        {"in noembed and noframes", "<noembed><noframes>" + nested + "</noframes></noembed>"},
        {"in plaintext", "<plaintext>" + nested},
        {"in listing", "<listing>" + nested + "</listing>"},
        {"behind a processing instruction", repeat("<?x a=\"" + close + "\">" + table, levels)},
    };
    for (const Case& c : cases) {
        // An element cap of 10000 is far above what any case holds, which leaves depth as the only
        // bound.
        const std::string bounded = boundPageMarkup(c.page, limits(cap, 10000)).html;
        EXPECT_LE(engineTableDepth(bounded), cap) << c.what << ": " << bounded;
        // The tag count also catches any '<table' left in the output as literal text, which the
        // engine may read as markup where a browser would not.
        EXPECT_LE(mostOpenTables(bounded), cap) << c.what << ": " << bounded;
    }
}

// Raw text reaches the engine as the text a browser shows: its '<' (and, outside title and
// textarea, whose references a browser reads, its '&') as references; the style sheet the engine
// reads is the page's own.
TEST(WebPageMarkup, RawTextIsPassedAsText)
{
    // `bounded` is the exact output expected; `shown` is the plain text the engine produces from
    // it.
    struct Case {
        std::string page;
        std::string bounded;
        std::string shown; // what the engine makes of it
    };
    // In xmp both '<' and '&' become references, so the engine shows the page's '&lt;' as typed.
    // In textarea, '&amp;' is left alone because its reference is read, and the engine shows '&'.
    // Script text is escaped but not shown, which leaves only the 'z' after it.
    const Case cases[] = {
        {"<xmp>a &lt; <b>b</b> & c</xmp>", "<xmp>a &amp;lt; &lt;b>b&lt;/b> &amp; c</xmp>", "a &lt; <b>b</b> & c"},
        {"<textarea>a &amp; <b>b</b></textarea>", "<textarea>a &amp; &lt;b>b&lt;/b></textarea>", "a & <b>b</b>"},
        {"<script>if (a < b && c) {}</script>z", "<script>if (a &lt; b &amp;&amp; c) {}</script>z", "z"},
    };
    for (const Case& c : cases) {
        const std::string bounded = boundPageMarkup(c.page, limits(12)).html;
        EXPECT_EQ(bounded, c.bounded) << c.page;
        QTextDocument document;
        document.setHtml(QString::fromStdString(bounded));
        EXPECT_EQ(document.toPlainText().toStdString(), c.shown) << c.page;
    }

    QTextDocument styled;
    styled.setHtml(QString::fromStdString(
        boundPageMarkup("<style>p > b { color: #ff0000; font-family: \"a&b\" }</style><p><b>x</b></p>", limits(12)).html));
    QTextCursor cursor(&styled);
    // At the end, charFormat is the format of the last character, the bold 'x' inside the
    // paragraph, which the 'p > b' rule targets.
    cursor.movePosition(QTextCursor::End);
    EXPECT_EQ(cursor.charFormat().foreground().color().name().toStdString(), "#ff0000");
    EXPECT_EQ(cursor.charFormat().fontFamilies().toStringList().value(0).toStdString(), "a&b");
}

// Ordinary pages pass as they are.
TEST(WebPageMarkup, PlainPagesAreUnchanged)
{
    // The pages cover entities, single-quoted attributes, a comment, void elements, a script and a
    // textarea. The nested table reaches six levels (table, tr and td twice), under the cap of 12.
    const std::string pages[] = {
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Caf&eacute; &amp; more</title>"
        "<style>body { margin: 0 } p.note > a { color: red }</style></head>"
        "<body><h1 class=\"top\">Title</h1><p>One &amp; two, <a href='https://example.com/?a=1&amp;b=2'>link</a>.</p>"
        "<!-- a note --><ul><li>a</li><li>b</li></ul><br/><img src=\"a.png\" alt='A picture'></body></html>",
        "<table border=\"1\"><tr><th>A</th><th>B</th></tr><tr><td><table><tr><td>inner</td></tr></table></td>"
        "<td>2</td></tr></table>",
        "<p>Plain <b>bold</b> and <i>italic</i> text, 3 &gt; 2.</p><pre>  kept  </pre><hr>",
        "<script type=\"text/javascript\">var a = \"x\";</script><textarea>note</textarea>",
    };
    for (const std::string& page : pages) {
        auto bounded = boundPageMarkup(page, limits(12));
        // Unchanged means byte for byte, with neither flag set.
        EXPECT_EQ(bounded.html, page);
        EXPECT_FALSE(bounded.flattened);
        EXPECT_FALSE(bounded.cut);
    }
}
