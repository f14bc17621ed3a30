#include "Platform/UI/WebPageMarkup.h"

#include <gtest/gtest.h>

#include <string>

using UI::boundPageMarkup;
using UI::WebPageLimits;

namespace {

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

} // namespace

TEST(WebPageMarkup, KeepsWhatIsWithinTheBoundsAndFlattensOrCutsTheRest)
{
    struct Case {
        const char* what;
        std::string in;
        int depth;
        std::size_t elements;
        std::string out;
        bool flattened;
        bool cut;
    };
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
        {"'>' inside a quoted value stays in the tag", "<a title=\"x>y\" href='z>'>t</a>", 1, 1000,
         "<a title=\"x>y\" href='z>'>t</a>", false, false},
        {"raw text is not markup", "<style>div > p {}</style><script>if (a<b) \"<div><div>\"</script>", 0, 1000,
         "<style>div > p {}</style><script>if (a<b) \"<div><div>\"</script>", false, false},
        {"comments, declarations and a lone '<' pass", "<!DOCTYPE html><!-- <div><div> -->a < b", 0, 1000,
         "<!DOCTYPE html><!-- <div><div> -->a < b", false, false},
        {"void and self-closed elements add no level", "<div><br><img src=a><hr><span/>x</div>", 1, 1000,
         "<div><br><img src=a><hr><span/>x</div>", false, false},
        {"upper-case names match", "<DIV><Div>x</div></DIV>", 1, 1000, "<DIV>x</DIV>", true, false},
        {"a tag left open at the end shows nothing", "x<div class=\"a", 3, 1000, "x", false, false},
        {"the page ends at the element cap", "<p>1</p><p>2</p><p>3</p>", 3, 2, "<p>1</p><p>2</p>", false, true},
        {"a flattened element is closed by its own end tag", "<b><i>x</i>y</b><i>z</i>", 1, 1000,
         "<b>xy</b><i>z</i>", true, false},
    };
    for (const Case& c : cases) {
        auto bounded = boundPageMarkup(c.in, limits(c.depth, c.elements));
        EXPECT_EQ(bounded.html, c.out) << c.what;
        EXPECT_EQ(bounded.flattened, c.flattened) << c.what;
        EXPECT_EQ(bounded.cut, c.cut) << c.what;
    }
}

TEST(WebPageMarkup, DeepPagesKeepTheirTextAtTheDepthCap)
{
    auto tables = boundPageMarkup(repeat("<table><tr><td>", 25) + "inner" + repeat("</td></tr></table>", 25), limits(12));
    EXPECT_TRUE(tables.flattened);
    EXPECT_EQ(tables.html, repeat("<table><tr><td>", 4) + "inner" + repeat("</td></tr></table>", 4));

    auto divs = boundPageMarkup(repeat("<div>", 10000) + "inner" + repeat("</div>", 10000) + "<p>after</p>", limits(12, 20000));
    EXPECT_TRUE(divs.flattened);
    EXPECT_EQ(divs.html, repeat("<div>", 12) + "inner" + repeat("</div>", 12) + "<p>after</p>");
}
