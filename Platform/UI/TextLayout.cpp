/*
 * Builds a read-only Qt layout from an attributed string, turning each attribute run into a Qt
 * format range. The constructor does all the work: it lays out lines up to the option width and
 * line limit, and if text is left over and a width is set, it rebuilds the text from the kept
 * lines plus an elided tail and lays it out again. The size is rounded up to whole device pixels,
 * and draw paints with the default colour stored from the options.
 */
#include "Platform/UI/TextLayout.h"

#include "Platform/UI/Screen.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace UI {

struct TextLayout::Impl {
    QTextLayout layout;
    QColor color;
};

namespace {

QTextCharFormat formatFor(const TextAttributes& a, const TextLayout::Options& o)
{
    QTextCharFormat f;
    // A run's font and colour override the options' defaults. A zero kern is ignored.
    QFont font = a.font ? a.font->qfont() : o.font.qfont();
    if (a.kern && *a.kern != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, *a.kern);
    f.setFont(font);
    f.setForeground(QBrush((a.foregroundColor ? *a.foregroundColor : o.color).toQColor()));
    if (a.backgroundColor) f.setBackground(QBrush(a.backgroundColor->toQColor()));
    if (a.underline && *a.underline) f.setFontUnderline(true);
    return f;
}

Qt::Alignment qtAlignment(TextAlignment a)
{
    switch (a) {
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Justified: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}

double ceilToPixel(double v)
{
    // A scale below 1 counts as 1. At scale 2, 10.3 becomes ceil(20.6)/2 = 10.5. The 1e-6 keeps an
    // exact 10.5 from creeping up to 11.
    double s = std::max(1.0, Screen::main().scale());
    return std::ceil(v * s - 1e-6) / s;
}

// Lays out `text` in `layout`; returns the number of lines and whether text was left over.
std::pair<int, bool> run(QTextLayout& layout, const TextLayout::Options& o, double& width, double& height,
                         int& lastLineStart)
{
    QTextOption option;
    option.setAlignment(qtAlignment(o.alignment));
    // Wraps only with a width and when not limited to a single line. A numberOfLines of 0 or less
    // sets no limit.
    bool wrap = o.width > 0 && o.numberOfLines != 1;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    width = 0;
    int lines = 0;
    bool leftOver = false;
    lastLineStart = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(o.width > 0 ? o.width : 1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
        width = std::max(width, line.naturalTextWidth());
        lastLineStart = line.textStart();
        ++lines;
        if (o.numberOfLines > 0 && lines == o.numberOfLines) {
            // Once the line limit is reached, any text after that line counts as left over.
            leftOver = line.textStart() + line.textLength() < layout.text().size();
            break;
        }
    }
    layout.endLayout();
    // A single unwrapped line wider than the width (with 0.01 of slack) also counts as left over.
    if (o.width > 0 && !wrap && lines == 1) {
        QTextLine l = layout.lineAt(0);
        if (l.naturalTextWidth() > o.width + 0.01) leftOver = true;
    }
    height = y;
    return {lines, leftOver};
}

} // namespace

TextLayout::TextLayout(const AttributedString& text, const Options& o) : impl_(std::make_unique<Impl>())
{
    QString qtext = QString::fromStdString(text.string());
    // Line separators of the text system become Qt's.
    qtext.replace(QChar('\n'), QChar::LineSeparator);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& r : text.runs()) {
        formats.append({int(r.range.location), int(r.range.length), formatFor(r.attributes, o)});
    }
    impl_->color = o.color.toQColor();
    impl_->layout.setText(qtext);
    impl_->layout.setFont(o.font.qfont());
    impl_->layout.setFormats(formats);
    double w = 0, h = 0;
    int lastStart = 0;
    auto [lines, leftOver] = run(impl_->layout, o, w, h, lastStart);
    if (leftOver && o.width > 0) {
        // Truncate the last line with an ellipsis.
        truncated_ = true;
        QString tail = qtext.mid(lastStart);
        // Separators in the tail become spaces, so the ellipsis is measured over one line.
        tail.replace(QChar::LineSeparator, QChar(' '));
        // The font at the last line's start, including its kern, measures the whole tail.
        TextAttributes lastAttrs = text.attributesAt(std::size_t(lastStart));
        QFont f = lastAttrs.font ? lastAttrs.font->qfont() : o.font.qfont();
        if (lastAttrs.kern) f.setLetterSpacing(QFont::AbsoluteSpacing, *lastAttrs.kern);
        QString elided = QFontMetricsF(f).elidedText(tail, Qt::ElideRight, o.width);
        QString shortened = qtext.left(lastStart) + elided;
        QList<QTextLayout::FormatRange> clipped;
        // Formats are cut to the shortened text, and those that start past its end are dropped.
        for (auto fr : formats) {
            if (fr.start >= shortened.size()) continue;
            fr.length = std::min<int>(fr.length, int(shortened.size()) - fr.start);
            clipped.append(fr);
        }
        impl_->layout.clearLayout();
        impl_->layout.setText(shortened);
        impl_->layout.setFormats(clipped);
        Options single = o;
        // Lays out the shortened text again with the same options, which replaces the width and
        // height.
        run(impl_->layout, single, w, h, lastStart);
    }
    size_ = {ceilToPixel(w), ceilToPixel(h)};
    (void)lines;
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

int TextLayout::lineCount() const { return impl_->layout.lineCount(); }

void TextLayout::draw(QPainter& painter, const Point& origin) const
{
    painter.setPen(impl_->color);
    impl_->layout.draw(&painter, QPointF(origin.x, origin.y));
}

} // namespace UI
