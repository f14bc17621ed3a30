#pragma once
// Lays out attributed text in lines: wrapping at word boundaries to a width, a maximum number
// of lines (the last one truncated with an ellipsis), alignment. Used to measure and draw labels.
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/GraphicsContext.h"

#include <memory>

class QPainter;

namespace UI {

class TextLayout {
public:
    struct Options {
        double width = 0;       // <= 0: no wrapping
        int numberOfLines = 1;  // 0: as many as needed
        TextAlignment alignment = TextAlignment::Natural;
        Font font;              // for runs without a font
        Color color = Color::blackColor();
    };
    TextLayout(const AttributedString& text, const Options& options);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    // The size the text uses (widest line x total height), rounded up to whole pixels.
    Size size() const { return size_; }
    int lineCount() const;
    bool truncated() const { return truncated_; }
    // Draws with the layout's top-left at `origin`.
    void draw(QPainter& painter, const Point& origin) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Size size_;
    bool truncated_ = false;
};

} // namespace UI
