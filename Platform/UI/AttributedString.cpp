/*
 * Keeps UTF-8 text together with a list of attribute runs whose ranges count UTF-16 code units,
 * measured by converting to QString. Each edit first clips its range to the text, then splits runs
 * at both ends of the range so that its edges fall on run boundaries. It then changes only the
 * runs lying wholly inside the range. Last, it calls coalesce(), so the runs stay ordered,
 * contiguous, non-empty and free of equal neighbours.
 */
#include "Platform/UI/AttributedString.h"

#include <QString>

#include <algorithm>

namespace UI {

void TextAttributes::merge(const TextAttributes& o)
{
    if (o.font) font = o.font;
    if (o.foregroundColor) foregroundColor = o.foregroundColor;
    if (o.backgroundColor) backgroundColor = o.backgroundColor;
    if (o.kern) kern = o.kern;
    if (o.underline) underline = o.underline;
}

AttributedString::AttributedString(const std::string& text, const TextAttributes& attributes) : text_(text)
{
    // The length comes from the QString size, so every index and range in this class is in UTF-16
    // units. An empty text keeps no runs at all.
    length_ = std::size_t(QString::fromStdString(text).size());
    if (length_ > 0) runs_.push_back({{0, length_}, attributes});
}

// Cuts the one run that strictly contains `index` into two runs with the same attributes; for
// example, {0,10} split at 4 becomes {0,4} and {4,6}. The call does nothing at 0, at or past the
// end, or on an index that is already a run boundary.
void AttributedString::splitAt(std::size_t index)
{
    if (index == 0 || index >= length_) return;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& r = runs_[i];
        if (index > r.range.location && index < r.range.end()) {
            Run tail{{index, r.range.end() - index}, r.attributes};
            r.range.length = index - r.range.location;
            runs_.insert(runs_.begin() + std::ptrdiff_t(i) + 1, tail);
            return;
        }
    }
}

// Drops zero-length runs and joins neighbours with equal attributes, so {0,4,A} and {4,6,A} become
// {0,10,A}. This relies on the runs being ordered and contiguous.
void AttributedString::coalesce()
{
    std::vector<Run> out;
    for (auto& r : runs_) {
        if (r.range.length == 0) continue;
        if (!out.empty() && out.back().attributes == r.attributes) {
            out.back().range.length += r.range.length;
        } else {
            out.push_back(r);
        }
    }
    runs_ = std::move(out);
}

// Only runs lying entirely inside `range` are visited, so callers must split at both ends of the
// range first.
template <class F> static void forRange(std::vector<AttributedString::Run>& runs, TextRange range, F f)
{
    for (auto& r : runs) {
        if (r.range.location >= range.location && r.range.end() <= range.end()) f(r);
    }
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range)
{
    if (range.location >= length_) return;
    // Clipping: with a length of 10, the range {8,5} becomes {8,2}.
    range.length = std::min(range.length, length_ - range.location);
    if (range.length == 0) return;
    splitAt(range.location);
    splitAt(range.end());
    forRange(runs_, range, [&](Run& r) { r.attributes.merge(attributes); });
    coalesce();
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range)
{
    if (range.location >= length_) return;
    range.length = std::min(range.length, length_ - range.location);
    if (range.length == 0) return;
    splitAt(range.location);
    splitAt(range.end());
    forRange(runs_, range, [&](Run& r) { r.attributes = attributes; });
    coalesce();
}

void AttributedString::removeAttributes(const TextAttributes& which, TextRange range)
{
    if (range.location >= length_) return;
    range.length = std::min(range.length, length_ - range.location);
    splitAt(range.location);
    splitAt(range.end());
    forRange(runs_, range, [&](Run& r) {
        if (which.font) r.attributes.font.reset();
        if (which.foregroundColor) r.attributes.foregroundColor.reset();
        if (which.backgroundColor) r.attributes.backgroundColor.reset();
        if (which.kern) r.attributes.kern.reset();
        if (which.underline) r.attributes.underline.reset();
    });
    coalesce();
}

// Linear scan over the runs. An index past the end yields empty attributes and an effective range
// of {index,0}.
TextAttributes AttributedString::attributesAt(std::size_t index, TextRange* effective) const
{
    for (auto& r : runs_) {
        if (index >= r.range.location && index < r.range.end()) {
            if (effective) *effective = r.range;
            return r.attributes;
        }
    }
    if (effective) *effective = {index, 0};
    return {};
}

void AttributedString::append(const AttributedString& other)
{
    std::size_t offset = length_;
    text_ += other.text_;
    length_ += other.length_;
    // The other string's runs are shifted by the old length, and the coalesce that follows joins
    // the seam when the attributes on both sides are equal.
    for (auto r : other.runs_) {
        r.range.location += offset;
        runs_.push_back(r);
    }
    coalesce();
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes)
{
    append(AttributedString(text, attributes));
}

AttributedString AttributedString::substring(TextRange range) const
{
    if (range.location >= length_) return {};
    range.length = std::min(range.length, length_ - range.location);
    // The text is cut in UTF-16 units, in step with the run ranges.
    QString q = QString::fromStdString(text_).mid(qsizetype(range.location), qsizetype(range.length));
    AttributedString out(q.toStdString());
    // Clears the single run the constructor made with empty attributes, so that only the
    // intersected runs remain.
    out.runs_.clear();
    for (auto& r : runs_) {
        // Each run is intersected with the range and rebased to it: the runs {0,4,A} and {4,6,B},
        // cut to {2,5}, give {0,2,A} and {2,3,B}.
        std::size_t a = std::max(r.range.location, range.location), b = std::min(r.range.end(), range.end());
        if (a < b) out.runs_.push_back({{a - range.location, b - a}, r.attributes});
    }
    out.coalesce();
    return out;
}

} // namespace UI
