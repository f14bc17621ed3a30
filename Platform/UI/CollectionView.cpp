/*
 * Drives a scrolling grid. Item counts are fetched lazily from the data source (loadIfNeeded), and
 * the layout is prepared only when invalid or when the bounds size changes
 * (prepareLayoutIfNeeded). tile() then asks the layout for the elements in the visible bounds: it
 * keeps cells already on screen, gets missing ones from the data source, and returns the rest to
 * pools. reloadData only marks state dirty; the work happens on the next layout pass or on a query
 * such as visibleCells. Selection is a vector of index paths in selection order. A touch
 * highlights the pressed item, and a release over that same item becomes tapItemAt.
 */
#include "Platform/UI/CollectionView.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Touch.h"

#include <algorithm>

namespace UI {

CollectionView::CollectionView(std::shared_ptr<CollectionViewLayout> layout) : CollectionView(Rect(), std::move(layout)) {}

// A null layout is replaced by a flow layout, so layout_ starts non-null. The layout's owner link
// is set later, in prepareLayoutIfNeeded, because weak_from_this is empty inside a constructor.
CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>())
{
    alwaysBounceVertical = false;
}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated)
{
    if (!layout) return;
    layout_ = std::move(layout);
    // Marking the new layout invalid makes the next tile prepare it against this view's bounds;
    // tile(animated) then moves cells that stay visible to their new frames.
    layout_->owner_ = weak_from_this();
    layout_->valid_ = false;
    tile(animated);
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate)
{
    delegate_ = delegate;
    // The same object is the scroll delegate. The weak pointer is rebuilt from a lock, so a
    // delegate that is already gone leaves the scroll view with an empty one.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    // Flow layouts read sizes and spacing from the delegate, so a new delegate invalidates the
    // prepared layout.
    if (layout_) layout_->invalidateLayout();
    setNeedsLayout();
}

// ---- Cells ----

void CollectionView::registerCell(const std::string& reuseIdentifier, CellFactory factory)
{
    cells_.registerFactory(reuseIdentifier, std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                                        const IndexPath&)
{
    // The index path is not used; the pool hands out cells by identifier only.
    return cells_.dequeue(reuseIdentifier);
}

// ---- Data ----

void CollectionView::reloadData()
{
    // Visible cells go back to the pool and the selection is dropped, since old index paths may no
    // longer exist. Counts are fetched again lazily.
    for (auto& [ip, cell] : visible_) cells_.recycle(cell);
    visible_.clear();
    selected_.clear();
    needsReload_ = true;
    if (layout_) layout_->valid_ = false;
    setNeedsLayout();
}

void CollectionView::loadIfNeeded()
{
    // Runs once after each reloadData. Negative counts from the data source are clamped to 0. With
    // no data source counts_ stays empty, so every index path is invalid.
    if (!needsReload_) return;
    needsReload_ = false;
    counts_.clear();
    auto ds = dataSource_.lock();
    if (!ds) return;
    int sections = std::max(0, ds->numberOfSections(*this));
    for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, ds->numberOfItemsInSection(*this, s)));
}

int CollectionView::numberOfSections()
{
    loadIfNeeded();
    return int(counts_.size());
}

int CollectionView::numberOfItemsInSection(int section)
{
    loadIfNeeded();
    // An out-of-range section reports 0 items rather than failing.
    if (section < 0 || section >= int(counts_.size())) return 0;
    return counts_[std::size_t(section)];
}

bool CollectionView::validItem(const IndexPath& ip) const
{
    return ip.section >= 0 && ip.section < int(counts_.size()) && ip.row >= 0 && ip.row < counts_[std::size_t(ip.section)];
}

void CollectionView::prepareLayoutIfNeeded()
{
    loadIfNeeded();
    if (!layout_) return;
    layout_->owner_ = weak_from_this();
    Rect b = bounds();
    // Re-prepares only when the layout was invalidated or the bounds size changed. Scrolling moves
    // only the bounds origin, so under the base rule the prepared attributes are reused.
    if (layout_->isValid() && !layout_->shouldInvalidateLayoutForBoundsChange(preparedBounds_, b)) return;
    preparedBounds_ = b;
    layout_->prepare(*this);
    setContentSize(layout_->collectionViewContentSize());
}

// ---- Tiling ----

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    tile();
}

void CollectionView::contentOffsetDidChange() { tile(); }

void CollectionView::tile(bool animated)
{
    // A nested call made while tiling returns at once. The Reset guard clears the flag on every
    // return path, including the early return when there is no layout.
    if (tiling_) return;
    tiling_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{tiling_};
    prepareLayoutIfNeeded();
    if (!layout_) return;
    auto attributes = layout_->layoutAttributesForElements(bounds());
    // stable_sort keeps layout order among equal zIndex values. Elements are then handled in that
    // order, so a cell added later sits above ones added earlier.
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const auto& a, const auto& b) { return a.zIndex < b.zIndex; });

    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> cells;
    std::map<std::pair<std::string, IndexPath>, std::shared_ptr<CollectionReusableView>> decos;
    std::vector<std::pair<std::shared_ptr<View>, Rect>> moves;
    auto ds = dataSource_.lock();
    for (const auto& a : attributes) {
        if (a.category == CollectionViewLayoutAttributes::Category::Decoration) {
            // Decorations are keyed by (kind, index path). An existing one is only moved; a new
            // one comes from the kind's pool or from the layout's factory, and a kind with no
            // factory is skipped.
            auto key = std::make_pair(a.elementKind, a.indexPath);
            std::shared_ptr<CollectionReusableView> v;
            if (auto it = decorations_.find(key); it != decorations_.end()) {
                v = it->second;
                moves.emplace_back(v, a.frame);
            } else {
                v = decorationPool_.takePooled(a.elementKind);
                if (!v) v = layout_->makeDecorationView(a.elementKind);
                if (!v) continue;
                v->setUserInteractionEnabled(false);
                // New views are placed without animation so they do not slide in from a stale
                // frame.
                View::performWithoutAnimation([&] { v->setFrame(a.frame); });
                insertSubview(v, 0);
            }
            decos[key] = v;
            continue;
        }
        // Attributes for items outside the loaded counts are skipped, for example ones from a
        // layout prepared before a reload.
        if (!validItem(a.indexPath)) continue;
        std::shared_ptr<CollectionViewCell> cell;
        if (auto it = visible_.find(a.indexPath); it != visible_.end()) {
            cell = it->second;
            moves.emplace_back(cell, a.frame);
        } else {
            // A null cell from the data source is logged and replaced by a blank cell, so tiling
            // goes on.
            if (ds) cell = ds->cellForItemAt(*this, a.indexPath);
            if (!cell) {
                Foundation::log("The collection's data source gave no cell for item " + std::to_string(a.indexPath.row) +
                                " in section " + std::to_string(a.indexPath.section));
                cell = std::make_shared<CollectionViewCell>();
            }
            // Selection is applied afresh, because a dequeued cell has been reset by
            // prepareForReuse.
            cell->setSelected(isSelected(a.indexPath));
            View::performWithoutAnimation([&] { cell->setFrame(a.frame); });
            if (cell->superview() != this) addSubview(cell);
            visible_[a.indexPath] = cell;
            if (auto d = delegate_.lock()) d->willDisplay(*this, *cell, a.indexPath);
        }
        cells[a.indexPath] = cell;
    }
    // Cells left in visible_ that got no attributes in this pass are released and recycled into
    // cells_.
    releaseCellsIf(
        visible_, [&](const IndexPath& ip) { return !cells.count(ip); }, [&](const auto& cell) { cells_.recycle(cell); });
    // Decorations not laid out this pass are removed and pooled under their kind for later reuse.
    for (auto& [key, v] : decorations_) {
        if (!decos.count(key)) {
            v->removeFromSuperview();
            decorationPool_.put(key.first, v);
        }
    }
    decorations_ = std::move(decos);
    // Decorations stay below the cells.
    for (auto it = decorations_.rbegin(); it != decorations_.rend(); ++it) sendSubviewToBack(it->second.get());
    // Only views that already existed are moved here, since new views were placed directly. When
    // not animated, a view still in an animation is left alone so that animation is not cut short.
    if (animated) {
        View::animate(0.3, [&] {
            for (auto& [v, f] : moves) v->setFrame(f);
        });
    } else {
        View::performWithoutAnimation([&] {
            for (auto& [v, f] : moves) {
                if (!v->isAnimating()) v->setFrame(f);
            }
        });
    }
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAt(const IndexPath& ip)
{
    // Each query tiles first when data or layout is stale, so it sees current cells even before a
    // layout pass.
    if (needsReload_ || !layout_ || !layout_->isValid()) tile();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells()
{
    if (needsReload_ || !layout_ || !layout_->isValid()) tile();
    return cellsOf(visible_);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems()
{
    if (needsReload_ || !layout_ || !layout_->isValid()) tile();
    return indexPathsOf(visible_);
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleDecorationViews()
{
    if (needsReload_ || !layout_ || !layout_->isValid()) tile();
    std::vector<std::shared_ptr<CollectionReusableView>> out;
    for (auto& [k, v] : decorations_) out.push_back(v);
    return out;
}

std::optional<IndexPath> CollectionView::indexPathForItemAt(const Point& p)
{
    prepareLayoutIfNeeded();
    if (!layout_) return std::nullopt;
    // Fetches the elements meeting a 1×1 rect at the point, then requires the frame to contain the
    // point. Decorations are ignored.
    for (const auto& a : layout_->layoutAttributesForElements(Rect(p.x, p.y, 1, 1))) {
        if (a.category == CollectionViewLayoutAttributes::Category::Cell && a.frame.contains(p)) return a.indexPath;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell)
{
    // Only cells currently on screen are found; a cell that was recycled gives nullopt.
    return indexPathOf(visible_, cell);
}

// ---- Selection ----

bool CollectionView::isSelected(const IndexPath& ip) const
{
    return std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
}

void CollectionView::setAllowsMultipleSelection(bool allows)
{
    allowsMultipleSelection_ = allows;
    // Deselects from the back, without delegate calls, until only the first-selected item remains.
    if (!allows) {
        while (selected_.size() > 1) deselectItemAt(selected_.back(), false);
    }
}

void CollectionView::selectItemAt(const IndexPath& ip, bool)
{
    loadIfNeeded();
    // Invalid paths are ignored. A copy of selected_ is iterated because deselectItemAt erases
    // from it.
    if (!validItem(ip)) return;
    if (!allowsMultipleSelection_) {
        for (auto& other : std::vector<IndexPath>(selected_)) {
            if (!(other == ip)) deselectItemAt(other, false);
        }
    }
    if (!isSelected(ip)) selected_.push_back(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true);
}

void CollectionView::deselectItemAt(const IndexPath& ip, bool)
{
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false);
}

void CollectionView::tapItemAt(const IndexPath& ip)
{
    loadIfNeeded();
    if (!allowsSelection_ || !validItem(ip)) return;
    // The strong reference keeps this view alive if a delegate callback drops its last owner.
    auto keep = weak_from_this().lock();
    auto d = delegate_.lock();
    // In multiple selection a tap toggles: if the delegate agrees, an item already selected is
    // deselected.
    if (allowsMultipleSelection_ && isSelected(ip)) {
        if (d && !d->shouldDeselectItemAt(*this, ip)) return;
        deselectItemAt(ip, false);
        if (d) d->didDeselectItemAt(*this, ip);
        return;
    }
    if (d && !d->shouldSelectItemAt(*this, ip)) return;
    if (!allowsMultipleSelection_) {
        // In single selection every other item is deselected and reported, before the new item is
        // selected and reported.
        for (auto& other : std::vector<IndexPath>(selected_)) {
            if (other == ip) continue;
            deselectItemAt(other, false);
            if (d) d->didDeselectItemAt(*this, other);
        }
    }
    if (!isSelected(ip)) selected_.push_back(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true);
    if (d) d->didSelectItemAt(*this, ip);
}

void CollectionView::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event&)
{
    touchedItem_.reset();
    // No highlight is started while the view is scrolling or when selection is off.
    if (touches.empty() || isDecelerating() || isDragging() || !allowsSelection_) return;
    auto ip = indexPathForItemAt(touches.front()->locationIn(this));
    if (!ip) return;
    touchedItem_ = ip;
    setHighlightedAt(visible_, *ip, true);
}

void CollectionView::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event&)
{
    // item is the path pressed in touchesBegan. A tap counts only if the touch ends over that same
    // item: began on (0,2) and ended on (0,3) selects nothing.
    auto item = endPress(visible_, touchedItem_);
    if (!item || touches.empty()) return;
    auto ip = indexPathForItemAt(touches.front()->locationIn(this));
    if (ip && *ip == *item) tapItemAt(*ip);
}

void CollectionView::touchesCancelled(const std::vector<std::shared_ptr<Touch>>&, const Event&)
{
    endPress(visible_, touchedItem_);
}

} // namespace UI
