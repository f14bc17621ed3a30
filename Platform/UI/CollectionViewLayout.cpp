/*
 * Holds the layout machinery. A subclass's prepare() computes attributes for every element of the
 * whole content and passes them to setPrepared, which stores them, indexes cells by index path and
 * marks the layout valid; queries then filter the stored list. The flow layout packs items into
 * lines across the scroll direction and justifies every line but the last. The compositional
 * layout stacks repeated groups of subitems downwards and adds per-section decorations.
 */
#include "Platform/UI/CollectionViewLayout.h"

#include "Platform/UI/CollectionView.h"

#include <algorithm>

namespace UI {

// ---- Base ----

CollectionViewLayout::~CollectionViewLayout() = default;

// Scans every stored attribute and returns copies of those meeting rect, in prepared order.
std::vector<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForElements(const Rect& rect) const
{
    std::vector<CollectionViewLayoutAttributes> out;
    for (const auto& a : attributes_) {
        if (a.frame.intersects(rect)) out.push_back(a);
    }
    return out;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForItem(const IndexPath& ip) const
{
    auto it = itemIndex_.find(ip);
    if (it == itemIndex_.end()) return std::nullopt;
    return attributes_[it->second];
}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& oldBounds, const Rect& newBounds) const
{
    // Only size changes invalidate; an origin change, as in scrolling, does not.
    return oldBounds.width() != newBounds.width() || oldBounds.height() != newBounds.height();
}

void CollectionViewLayout::invalidateLayout()
{
    valid_ = false;
    // The owner is held weakly; if the collection view is gone, only the flag changes.
    if (auto v = owner_.lock()) v->setNeedsLayout();
}

void CollectionViewLayout::registerDecorationView(const std::string& elementKind, DecorationFactory factory)
{
    decorations_[elementKind] = std::move(factory);
}

std::shared_ptr<CollectionReusableView> CollectionViewLayout::makeDecorationView(const std::string& elementKind) const
{
    auto it = decorations_.find(elementKind);
    // A missing kind or an empty factory gives null, and tile then skips that decoration.
    if (it == decorations_.end() || !it->second) return nullptr;
    return it->second();
}

void CollectionViewLayout::setPrepared(std::vector<CollectionViewLayoutAttributes> attributes, Size contentSize)
{
    attributes_ = std::move(attributes);
    contentSize_ = contentSize;
    itemIndex_.clear();
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        // Only cells are indexed, since decorations use index path {s, 0} and would overwrite item
        // 0.
        if (attributes_[i].category == CollectionViewLayoutAttributes::Category::Cell) itemIndex_[attributes_[i].indexPath] = i;
    }
    valid_ = true;
}

// ---- Flow ----

void CollectionViewFlowLayout::prepare(CollectionView& cv)
{
    // Delegate answers override the layout's properties for each section or item; this is null
    // when the delegate is not a flow-layout delegate.
    auto flowDelegate = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv.delegate());
    bool vertical = scrollDirection == ScrollDirection::Vertical;
    Size bounds = cv.bounds().size;
    // Work in (across, along) terms: "across" is the direction lines fill, "along" the scrolling.
    double across = vertical ? bounds.width : bounds.height;
    std::vector<CollectionViewLayoutAttributes> out;
    double along = 0;
    int sections = cv.numberOfSections();
    for (int s = 0; s < sections; ++s) {
        EdgeInsets inset = sectionInset;
        double lineSpacing = minimumLineSpacing, itemSpacing = minimumInteritemSpacing;
        if (flowDelegate) {
            if (auto v = flowDelegate->insetForSectionAt(cv, s)) inset = *v;
            if (auto v = flowDelegate->minimumLineSpacingForSectionAt(cv, s)) lineSpacing = *v;
            if (auto v = flowDelegate->minimumInteritemSpacingForSectionAt(cv, s)) itemSpacing = *v;
        }
        double startInset = vertical ? inset.left : inset.top;
        double endInset = vertical ? inset.right : inset.bottom;
        double available = std::max(0.0, across - startInset - endInset);
        along += vertical ? inset.top : inset.left;
        int n = cv.numberOfItemsInSection(s);
        std::vector<Size> sizes(std::size_t(std::max(0, n)));
        for (int i = 0; i < n; ++i) {
            Size size = itemSize;
            if (flowDelegate) {
                if (auto v = flowDelegate->sizeForItemAt(cv, {s, i})) size = *v;
            }
            sizes[std::size_t(i)] = {std::max(0.0, size.width), std::max(0.0, size.height)};
        }
        auto acrossOf = [&](const Size& sz) { return vertical ? sz.width : sz.height; };
        auto alongOf = [&](const Size& sz) { return vertical ? sz.height : sz.width; };
        int i = 0;
        bool firstLine = true;
        while (i < n) {
            // Fill a line.
            int start = i;
            // The first item of a line is always placed, even when wider than available, so every
            // pass moves on and the loop ends.
            double used = acrossOf(sizes[std::size_t(i)]);
            ++i;
            // The 1e-9 tolerance keeps rounding in the sums from pushing an exact fit onto the
            // next line.
            while (i < n && used + itemSpacing + acrossOf(sizes[std::size_t(i)]) <= available + 1e-9) {
                used += itemSpacing + acrossOf(sizes[std::size_t(i)]);
                ++i;
            }
            int count = i - start;
            bool lastLine = i >= n;
            double lineDepth = 0;
            double sum = 0;
            for (int k = start; k < i; ++k) {
                lineDepth = std::max(lineDepth, alongOf(sizes[std::size_t(k)]));
                sum += acrossOf(sizes[std::size_t(k)]);
            }
            double spacing = itemSpacing;
            // Full lines are justified. For example, with available 300 and three items 80 wide,
            // sum is 240 and spacing is 60/2 = 30, so items sit at 0, 110 and 220 past startInset.
            // The last line, and a line with one item, keep itemSpacing and so stay left-aligned.
            if (!lastLine && count > 1) spacing = (available - sum) / double(count - 1);
            if (!firstLine) along += lineSpacing;
            double pos = startInset;
            for (int k = start; k < i; ++k) {
                Size sz = sizes[std::size_t(k)];
                double offset = (lineDepth - alongOf(sz)) / 2;
                CollectionViewLayoutAttributes a;
                a.indexPath = {s, k};
                a.frame = vertical ? Rect(pos, along + offset, sz.width, sz.height)
                                   : Rect(along + offset, pos, sz.width, sz.height);
                out.push_back(a);
                pos += acrossOf(sz) + spacing;
            }
            along += lineDepth;
            firstLine = false;
        }
        along += vertical ? inset.bottom : inset.right;
    }
    // The content spans the full bounds across and the summed line depths along the scroll
    // direction.
    setPrepared(std::move(out), vertical ? Size{bounds.width, along} : Size{along, bounds.height});
}

// ---- Compositional ----

double CollectionLayoutDimension::resolve(const Size& container) const
{
    switch (kind) {
    // A fraction is of the container, so a container width of 300 and a value of 0.5 give 150.
    case Kind::FractionalWidth: return container.width * value;
    case Kind::FractionalHeight: return container.height * value;
    case Kind::Absolute: return value;
    }
    return 0;
}

CollectionViewCompositionalLayout::CollectionViewCompositionalLayout(CollectionLayoutSection section)
    : provider_([section](int) { return section; })
{
}

CollectionViewCompositionalLayout::CollectionViewCompositionalLayout(std::function<CollectionLayoutSection(int)> provider)
    : provider_(std::move(provider))
{
}

void CollectionViewCompositionalLayout::prepare(CollectionView& cv)
{
    Size bounds = cv.bounds().size;
    std::vector<CollectionViewLayoutAttributes> out;
    double y = 0;
    int sections = cv.numberOfSections();
    for (int s = 0; s < sections; ++s) {
        // With no provider, every section uses a default-constructed section.
        CollectionLayoutSection section = provider_ ? provider_(s) : CollectionLayoutSection{};
        int n = cv.numberOfItemsInSection(s);
        double sectionTop = y;
        y += section.contentInsets.top;
        double left = section.contentInsets.left;
        // The container width excludes the section's side insets, but its height is the full
        // bounds height, so fractionalHeight is relative to the visible height.
        Size container{std::max(0.0, bounds.width - section.contentInsets.left - section.contentInsets.right),
                       bounds.height};
        const CollectionLayoutGroup& group = section.group;
        Size groupSize{group.size.width.resolve(container), group.size.height.resolve(container)};
        // A group with no subitems places one item per group that fills the group's inner size.
        std::size_t perGroup = std::max<std::size_t>(1, group.subitems.size());
        Size inner{std::max(0.0, groupSize.width - group.contentInsets.left - group.contentInsets.right),
                   std::max(0.0, groupSize.height - group.contentInsets.top - group.contentInsets.bottom)};
        int item = 0;
        bool firstGroup = true;
        while (item < n) {
            if (!firstGroup) y += section.interGroupSpacing;
            double gx = left + group.contentInsets.left, gy = y + group.contentInsets.top;
            double cursor = 0;
            // The last group may be partly filled when the items run out.
            for (std::size_t k = 0; k < perGroup && item < n; ++k, ++item) {
                CollectionLayoutItem li = group.subitems.empty() ? CollectionLayoutItem{{CollectionLayoutDimension::fractionalWidth(1),
                                                                     CollectionLayoutDimension::fractionalHeight(1)},
                                                                    {}}
                                                       : group.subitems[k];
                Size size{li.size.width.resolve(inner), li.size.height.resolve(inner)};
                Rect frame = group.axis == CollectionLayoutGroup::Axis::Horizontal
                                 ? Rect(gx + cursor, gy, size.width, size.height)
                                 : Rect(gx, gy + cursor, size.width, size.height);
                cursor += (group.axis == CollectionLayoutGroup::Axis::Horizontal ? size.width : size.height) +
                          group.interItemSpacing;
                CollectionViewLayoutAttributes a;
                a.indexPath = {s, item};
                // An item's own insets shrink its frame but not the step to the next item.
                a.frame = frame.insetBy(li.contentInsets);
                out.push_back(a);
            }
            // Groups always stack downwards by the group's height, whatever the group's axis.
            y += groupSize.height;
            firstGroup = false;
        }
        y += section.contentInsets.bottom;
        // Decorations are added only for non-empty sections. Each spans the full width, from the
        // section's top to below its bottom inset, and uses index path {s, 0}.
        if (n > 0) {
            Rect sectionFrame(0, sectionTop, bounds.width, y - sectionTop);
            for (const auto& deco : section.decorationItems) {
                CollectionViewLayoutAttributes a;
                a.category = CollectionViewLayoutAttributes::Category::Decoration;
                a.elementKind = deco.elementKind;
                a.indexPath = {s, 0};
                a.frame = sectionFrame.insetBy(deco.contentInsets);
                a.zIndex = deco.zIndex;
                out.push_back(a);
            }
        }
    }
    setPrepared(std::move(out), {bounds.width, y});
}

} // namespace UI
