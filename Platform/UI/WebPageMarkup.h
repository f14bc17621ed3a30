#pragma once
// Bounds the work a web page's markup can cause before the rich-text engine sees it (its layout
// time grows with every level of nesting: a few hundred bytes of nested tables would hold the main
// thread for minutes). The markup is read as a browser reads it -- void elements, raw text
// (script, style, title, textarea, xmp), comments, a closing slash ignored on other than void
// elements, a new <li>, <td>, <tr>, <dt>, <dd>, <option> or block closing an open one of its kind
// or an open <p> -- and only these bounds are applied:
//  - elements nested deeper than `maxDepth` lose their tags and keep their text at that depth
//    (<html>, <head> and <body> do not count);
//  - the page ends after `maxElements` elements (start tags of any kind).
// The engine reads markup more simply than a browser (every '<' starts a tag, a quote anywhere a
// word may start opens a value, raw text is markup to it), so what is passed on is written for it
// to read the same tags: a '<' of the text or of raw text, and '<', '>' and stray quotes inside a
// tag, become character references; end tags lose their attributes; processing instructions are
// left out. Text, attributes and everything within the bounds otherwise pass unchanged.
#include <cstddef>
#include <string>
#include <string_view>

namespace UI {

struct WebPageLimits {
    std::size_t maxPageBytes = 8 * 1024 * 1024; // a page, or a local file a page shows
    int maxDepth = 12;
    // A flat page at this cap takes about 100 ms to lay out and draw first (bench_web_page);
    // three times as many take over three times as long.
    std::size_t maxElements = 6000;
};

struct BoundedMarkup {
    std::string html;
    bool flattened = false; // content deeper than maxDepth lost its tags
    bool cut = false;       // the page ended at maxElements
};

BoundedMarkup boundPageMarkup(std::string_view html, const WebPageLimits& limits);

} // namespace UI
