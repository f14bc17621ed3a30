/*
 * Draws and measures text through TextLayout, using two caches. One is a full layout for drawing,
 * keyed by width and the current appearance; the other holds up to four measured sizes keyed by
 * width. Setters that change the text or how it wraps go through textChanged, which drops both
 * caches and requests a new intrinsic size and a repaint. Colour and alignment drop only the
 * drawing layout and leave the measured sizes alone.
 */
#include "Platform/UI/Label.h"

#include <QPainter>

#include <cmath>

namespace UI {

Label::Label() { setUserInteractionEnabled(false); }
Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
Label::~Label() = default;

void Label::textChanged()
{
    cached_.reset();
    // -1 matches no real width, so the next layoutSubviews sees a width change and tells the
    // layout engine.
    cachedWidth_ = -1;
    measured_.clear();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

// Setting what a label already shows changes nothing: no repaint, no layout pass (screens often
// set their labels again in layoutSubviews, which would otherwise repaint them every frame).
void Label::setText(const std::string& text)
{
    // The comparison applies only without attributed text: plain text equal to the attributed
    // string must still drop the attributes.
    if (!attributed_ && text == text_) return;
    text_ = text;
    attributed_.reset();
    textChanged();
}

void Label::setFont(const Font& font)
{
    if (font == font_) return;
    font_ = font;
    textChanged();
}

void Label::setTextColor(const Color& color)
{
    if (color == textColor_) return;
    textColor_ = color;
    cached_.reset();
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    if (alignment == alignment_) return;
    alignment_ = alignment;
    cached_.reset();
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts are stored as 0, so setNumberOfLines(-3) after a count of 0 changes nothing.
    if (std::max(0, lines) == numberOfLines_) return;
    numberOfLines_ = std::max(0, lines);
    textChanged();
}

void Label::setAttributedText(std::optional<AttributedString> text)
{
    // Attributed text is not compared with the old value, so setting it always invalidates.
    attributed_ = std::move(text);
    text_ = attributed_ ? attributed_->string() : std::string();
    textChanged();
}

void Label::setPreferredMaxLayoutWidth(double width)
{
    if (width == preferredMaxWidth_) return;
    preferredMaxWidth_ = width;
    textChanged();
}

AttributedString Label::content() const
{
    if (attributed_) return *attributed_;
    return AttributedString(text_);
}

TextLayout::Options Label::layoutOptions(double width) const
{
    TextLayout::Options o;
    o.width = width;
    o.numberOfLines = numberOfLines_;
    o.alignment = alignment_;
    o.font = font_;
    o.color = textColor_;
    return o;
}

const TextLayout& Label::layoutFor(double width) const
{
    Appearance a = Color::currentAppearance();
    // Appearance is part of the cache key, so a switch of appearance rebuilds the layout even at
    // the same width.
    if (!cached_ || cachedWidth_ != width || cachedAppearance_ != a) {
        cached_ = std::make_unique<TextLayout>(content(), layoutOptions(width));
        cachedWidth_ = width;
        cachedAppearance_ = a;
    }
    return *cached_;
}

Size Label::measure(double width) const
{
    if (text_.empty()) return {0, 0};
    // Single-line labels are measured with width 0 whatever width is asked for, so every request
    // shares one cache entry.
    if (numberOfLines_ == 1) width = 0;
    for (const auto& [w, size] : measured_) {
        if (w == width) return size;
    }
    Size size = TextLayout(content(), layoutOptions(width)).size();
    // At most four widths are kept, and the oldest is dropped first.
    if (measured_.size() >= 4) measured_.erase(measured_.begin());
    measured_.emplace_back(width, size);
    return size;
}

Size Label::intrinsicContentSize() const
{
    // A preferred width, when set, makes the intrinsic size independent of the current bounds.
    return measure(preferredMaxWidth_ > 0 ? preferredMaxWidth_ : bounds().width());
}

Size Label::sizeThatFits(const Size& size) const { return measure(size.width); }

void Label::layoutSubviews()
{
    View::layoutSubviews();
    // Multi-line labels wrap to their width: a new width can change the height they need.
    if (numberOfLines_ != 1 && preferredMaxWidth_ <= 0 && cachedWidth_ != bounds().width()) {
        if (auto* hook = layoutEngineHook()) hook->intrinsicContentSizeDidChange(*this);
    }
}

void Label::draw(const Rect&, GraphicsContext& ctx)
{
    if (text_.empty()) return;
    Rect b = bounds();
    const TextLayout& layout = layoutFor(b.width());
    Size s = layout.size();
    // Text is centred vertically; text taller than the bounds starts at the top rather than above
    // it. With a bounds height of 40 and a text height of 20, the offset is 10.
    double y = b.y() + std::max(0.0, (b.height() - s.height) / 2);
    QPainter& p = ctx.painter();
    // Save and restore keep painter state set by layout.draw from carrying over into later
    // drawing.
    p.save();
    layout.draw(p, {b.x(), y});
    p.restore();
}

} // namespace UI
