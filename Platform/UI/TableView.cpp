/*
 * A scrolling list of sections and rows that keeps as subviews only the cells of rows inside its
 * bounds. Row counts and heights are read from the data source and delegate into per-section
 * arrays of heights, measured flags and tops. loadIfNeeded fills them after a reload,
 * recomputePositions turns heights into tops and content size, and tile() creates, places and
 * recycles cells, measuring automatic-height rows as they first appear. Inserts and deletes patch
 * those arrays and remap visible cells, selection and the swipe row to new index paths instead of
 * reloading. A pan gesture drives trailing swipe actions held in the single Swipe record.
 */
#include "Platform/UI/TableView.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Touch.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

constexpr double kSeparatorHeight = 0.5;
// Points per second leftward. A release faster than this opens the actions even when the cell has
// moved less than half their width.
constexpr double kSwipeOpenVelocity = 300;
// A release with the cell slid past 60% of the table's width runs the first action instead of just
// opening.
constexpr double kFullSwipeFraction = 0.6;
const Color kDestructiveColor = Color::rgb(1, 0.231, 0.188);
const Color kNormalActionColor = Color::rgb(0.78, 0.78, 0.8);

// The line under a row.
class SeparatorView : public View {
public:
    using View::View;
};

// Finds the separator by type among the cell's direct subviews. Null means none has been added
// yet, and updateSeparator then makes one.
SeparatorView* separatorOf(TableViewCell& cell)
{
    for (auto& s : cell.subviews()) {
        if (auto* sep = dynamic_cast<SeparatorView*>(s.get())) return sep;
    }
    return nullptr;
}

} // namespace

// The one row whose trailing actions are being dragged or shown. Its cell slides left by offset,
// uncovering actionsView behind it.
struct TableView::Swipe {
    IndexPath row;
    std::shared_ptr<TableViewCell> cell;
    std::shared_ptr<View> actionsView;
    std::vector<SwipeAction> actions;
    double offset = 0;     // the cell's horizontal offset (0 or negative)
    // The offset when the current pan began, so each drag adds its translation to wherever the
    // cell already was.
    double startOffset = 0;
    // Set only when a released pan settles the row open; swipedRow reports the row only then.
    bool open = false;
    // One kSwipeButtonWidth per action, so the row opens exactly far enough to show every button.
    double totalWidth() const { return kSwipeButtonWidth * double(actions.size()); }
};

TableView::TableView() : TableView(Rect()) {}

TableView::TableView(const Rect& frame) : ScrollView(frame)
{
    alwaysBounceVertical = true;
    setBackgroundColor(Color::systemBackground());
    auto pan = std::make_shared<PanGestureRecognizer>();
    // Needs 10 points of movement and one finger; swipeShouldBegin then decides whether this is a
    // horizontal row swipe.
    pan->minimumDistance = 10;
    pan->maximumNumberOfTouches = 1;
    pan->addTarget([this](GestureRecognizer& g) { swipeChanged(static_cast<PanGestureRecognizer&>(g)); });
    pan->shouldBegin = [this](GestureRecognizer& g) { return swipeShouldBegin(static_cast<PanGestureRecognizer&>(g)); };
    swipePan_ = pan;
    addGestureRecognizer(swipePan_);
}

TableView::~TableView()
{
    // Clears the closures that capture this, so a recognizer outliving the table calls nothing.
    swipePan_->removeAllTargets();
    swipePan_->shouldBegin = nullptr;
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    // Nothing is read from the data source now; counts load on the next layout or query through
    // loadIfNeeded.
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    delegate_ = delegate;
    // The same object becomes the scroll view's delegate, locked once here, so a delegate already
    // gone leaves the scroll view with none.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    needsReload_ = true;
    setNeedsLayout();
}

// ---- Cells ----

void TableView::registerCell(const std::string& reuseIdentifier, CellFactory factory)
{
    cells_.registerFactory(reuseIdentifier, std::move(factory));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier)
{
    return cells_.dequeue(reuseIdentifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&)
{
    return dequeueReusableCell(reuseIdentifier);
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    if (!cell) return;
    // The swipe state and its buttons are dropped before the cell goes to the pool, so a reused
    // cell carries no stale swipe.
    if (swipe_ && swipe_->cell == cell) dropSwipe();
    cells_.recycle(cell);
}

void TableView::removeAllCells()
{
    dropSwipe();
    auto cells = std::move(visible_);
    // A moved-from map is left in an unspecified state, so it is cleared explicitly.
    visible_.clear();
    for (auto& [ip, cell] : cells) enqueue(cell);
}

// ---- Model ----

void TableView::setRowHeight(double height)
{
    rowHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setEstimatedRowHeight(double height)
{
    estimatedRowHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::reloadData()
{
    // Cells go back to the pool and the selection is forgotten at once; counts reload lazily.
    removeAllCells();
    selected_.clear();
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::loadIfNeeded()
{
    if (!needsReload_) return;
    needsReload_ = false;
    removeAllCells();
    loadCounts();
    // Lets cellForRowAt, visibleCells and indexPathsForVisibleRows tile on demand even before
    // layout runs.
    tilePending_ = true;
}

// Fixed heights come from the delegate or rowHeight_, are clamped at 0 and count as exact.
// automaticDimension makes the row estimated: the delegate's estimate, then estimatedRowHeight_,
// then the cell's default height when neither is positive. tile() later replaces the estimate with
// the measured height.
double TableView::heightFor(const IndexPath& ip, bool& exact)
{
    exact = true;
    double h = rowHeight_;
    if (auto d = delegate_.lock()) {
        if (auto v = d->heightForRowAt(*this, ip)) h = *v;
    }
    if (h != automaticDimension) return std::max(0.0, h);
    exact = false;
    double estimate = estimatedRowHeight_;
    if (auto d = delegate_.lock()) {
        if (auto v = d->estimatedHeightForRowAt(*this, ip)) estimate = *v;
    }
    return estimate > 0 ? estimate : TableViewCell::kDefaultHeight;
}

void TableView::loadCounts()
{
    sections_.clear();
    auto ds = dataSource_.lock();
    if (!ds) {
        recomputePositions();
        return;
    }
    // Negative counts from the data source are treated as zero.
    int count = std::max(0, ds->numberOfSections(*this));
    sections_.resize(std::size_t(count));
    for (int s = 0; s < count; ++s) {
        auto& sec = sections_[std::size_t(s)];
        sec.rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        sec.heights.resize(std::size_t(sec.rows));
        sec.measured.resize(std::size_t(sec.rows));
        for (int r = 0; r < sec.rows; ++r) {
            bool exact = true;
            sec.heights[std::size_t(r)] = heightFor({s, r}, exact);
            sec.measured[std::size_t(r)] = exact;
        }
    }
    // Recorded so tile() can tell when a width change calls for automatic heights to be estimated
    // again.
    measuredWidth_ = bounds().width();
    recomputePositions();
}

void TableView::recomputePositions()
{
    // Rows start below the header and tops accumulate. With a 44-point header and heights 30 and
    // 50, the tops are 44 and 74.
    double y = header_ ? header_->frame().height() : 0;
    for (auto& sec : sections_) {
        sec.tops.resize(std::size_t(sec.rows));
        for (int r = 0; r < sec.rows; ++r) {
            sec.tops[std::size_t(r)] = y;
            y += sec.heights[std::size_t(r)];
        }
    }
    // The content height also includes the footer.
    setContentSize({bounds().width(), contentHeight()});
}

double TableView::contentHeight() const
{
    double y = header_ ? header_->frame().height() : 0;
    for (auto& sec : sections_) {
        for (double h : sec.heights) y += h;
    }
    if (footer_) y += footer_->frame().height();
    return y;
}

int TableView::numberOfSections()
{
    loadIfNeeded();
    return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section)
{
    loadIfNeeded();
    if (section < 0 || section >= int(sections_.size())) return 0;
    return sections_[std::size_t(section)].rows;
}

bool TableView::validRow(const IndexPath& ip) const
{
    return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
           ip.row < sections_[std::size_t(ip.section)].rows;
}

Rect TableView::rectForRowAt(const IndexPath& ip)
{
    loadIfNeeded();
    // An invalid path gives an empty rect.
    if (!validRow(ip)) return {};
    auto& sec = sections_[std::size_t(ip.section)];
    return {0, sec.tops[std::size_t(ip.row)], bounds().width(), sec.heights[std::size_t(ip.row)]};
}

std::optional<IndexPath> TableView::indexPathForRowAt(const Point& p)
{
    loadIfNeeded();
    // Points outside the table's width hit no row.
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    for (int s = 0; s < int(sections_.size()); ++s) {
        auto& sec = sections_[std::size_t(s)];
        if (sec.rows == 0) continue;
        // Sections not containing y are skipped, so the binary search below runs only in the right
        // section.
        if (p.y < sec.tops.front() || p.y >= sec.tops.back() + sec.heights.back()) continue;
        // upper_bound finds the first top greater than y, and the row before it contains y. With
        // tops 44 and 74 and y = 60 it lands on 74, giving row 0.
        auto it = std::upper_bound(sec.tops.begin(), sec.tops.end(), p.y);
        int r = int(it - sec.tops.begin()) - 1;
        if (r >= 0) return IndexPath{s, r};
    }
    return std::nullopt;
}

// ---- Tiling ----

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    tile();
}

void TableView::contentOffsetDidChange()
{
    // A drag that scrolls the table closes any open swipe actions.
    if (swipe_ && isDragging()) closeSwipeActions(true);
    tile();
}

// Reuses the cell's separator when there is one, bringing it to the front so cell content added
// later does not cover it.
void TableView::updateSeparator(TableViewCell& cell, const IndexPath&)
{
    SeparatorView* sep = separatorOf(cell);
    if (!sep) {
        auto s = std::make_shared<SeparatorView>();
        s->setUserInteractionEnabled(false);
        // Keeps the line on the bottom edge and full width when the cell is resized.
        s->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
        cell.addSubview(s);
        sep = s.get();
    } else {
        cell.bringSubviewToFront(sep);
    }
    Rect b = cell.bounds();
    // Along the bottom edge, inset on the left by the cell margin.
    sep->setFrame(Rect(TableViewCell::kMargin, b.height() - kSeparatorHeight,
                       std::max(0.0, b.width() - TableViewCell::kMargin), kSeparatorHeight));
    sep->setBackgroundColor(separatorColor);
    sep->setHidden(separatorStyle_ == TableViewSeparatorStyle::None);
}

void TableView::placeCell(const IndexPath& ip, TableViewCell& cell)
{
    Rect r = rectForRowAt(ip);
    // The swiped cell keeps its horizontal slide when repositioned.
    if (swipe_ && swipe_->cell.get() == &cell) r = r.offsetBy(swipe_->offset, 0);
    cell.setFrame(r);
    updateSeparator(cell, ip);
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& ip)
{
    std::shared_ptr<TableViewCell> cell;
    if (auto ds = dataSource_.lock()) cell = ds->cellForRowAt(*this, ip);
    // When the data source gives no cell, or there is no data source, an empty default cell is
    // logged and used so the row still shows.
    if (!cell) {
        Foundation::log("The table's data source gave no cell for row " + std::to_string(ip.row) + " in section " +
                        std::to_string(ip.section));
        cell = std::make_shared<TableViewCell>();
    }
    // The selection is applied again because the cell may come from the pool carrying another
    // row's state.
    cell->setSelected(isSelected(ip), false);
    return cell;
}

void TableView::tile()
{
    // Calls made during tiling (setContentSize, setFrame, insertSubview) can lead back here
    // through layout or offset callbacks. The flag stops that recursion, and the Reset guard
    // clears it on every way out.
    if (tiling_) return;
    tiling_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{tiling_};
    loadIfNeeded();
    double width = bounds().width();
    if (width != measuredWidth_) {
        // Automatic heights depend on the width.
        measuredWidth_ = width;
        for (int s = 0; s < int(sections_.size()); ++s) {
            auto& sec = sections_[std::size_t(s)];
            for (int r = 0; r < sec.rows; ++r) {
                bool exact = true;
                double h = heightFor({s, r}, exact);
                // Only estimated rows are reset; fixed heights do not depend on the width.
                if (!exact) {
                    sec.heights[std::size_t(r)] = h;
                    sec.measured[std::size_t(r)] = false;
                }
            }
        }
        recomputePositions();
    }

    std::map<IndexPath, std::shared_ptr<TableViewCell>> wanted;
    // Measuring a newly shown automatic row can change heights, and with them which rows are
    // visible. Positions are recomputed and the rows tiled again, for at most 8 passes, stopping
    // at the first pass that changes no height.
    for (int pass = 0; pass < 8; ++pass) {
        Rect visible = bounds();
        bool heightsChanged = false;
        wanted.clear();
        // Rows that left the view give their cells back first, so the new rows can reuse them.
        releaseCellsIf(
            visible_,
            [&](const IndexPath& ip) {
                Rect r = rectForRowAt(ip);
                return r.maxY() <= visible.minY() || r.minY() >= visible.maxY();
            },
            [&](const auto& cell) { enqueue(cell); });
        for (int s = 0; s < int(sections_.size()); ++s) {
            auto& sec = sections_[std::size_t(s)];
            for (int r = 0; r < sec.rows; ++r) {
                double top = sec.tops[std::size_t(r)], h = sec.heights[std::size_t(r)];
                // A row that only touches the visible rect at an edge counts as outside.
                if (top + h <= visible.minY() || top >= visible.maxY()) continue;
                IndexPath ip{s, r};
                std::shared_ptr<TableViewCell> cell;
                if (auto it = visible_.find(ip); it != visible_.end()) {
                    cell = it->second;
                } else {
                    cell = makeCell(ip);
                    visible_[ip] = cell;
                    // A new cell of an unmeasured row is asked its height for this width. A
                    // difference of more than 0.01 points replaces the estimate and forces another
                    // pass.
                    if (!sec.measured[std::size_t(r)]) {
                        double m = std::max(0.0, cell->preferredHeight(width));
                        sec.measured[std::size_t(r)] = true;
                        if (std::abs(m - h) > 0.01) {
                            sec.heights[std::size_t(r)] = m;
                            heightsChanged = true;
                        }
                    }
                    // New and reused cells appear in place, without animating from wherever they
                    // last were.
                    View::performWithoutAnimation([&] {
                        placeCell(ip, *cell);
                        // Index 0 puts cells behind every other subview, such as the header and
                        // footer.
                        if (cell->superview() != this) insertSubview(cell, 0);
                    });
                    // willDisplay is called only for cells newly made for a row, not for ones
                    // already on screen.
                    if (auto d = delegate_.lock()) d->willDisplay(*this, *cell, ip);
                }
                wanted[ip] = cell;
            }
        }
        if (!heightsChanged) break;
        recomputePositions();
    }
    // Rows that left the view give their cells back.
    releaseCellsIf(
        visible_, [&](const IndexPath& ip) { return !wanted.count(ip); }, [&](const auto& cell) { enqueue(cell); });
    View::performWithoutAnimation([&] {
        for (auto& [ip, cell] : visible_) {
            // Cells in the middle of an animation, such as a row insert or delete, keep their
            // animated frames.
            if (!cell->isAnimating()) placeCell(ip, *cell);
        }
        double y = header_ ? header_->frame().height() : 0;
        if (header_) header_->setFrame(Rect(0, 0, width, header_->frame().height()));
        for (auto& sec : sections_) {
            for (double h : sec.heights) y += h;
        }
        // The footer goes right after the last row.
        if (footer_) footer_->setFrame(Rect(0, y, width, footer_->frame().height()));
    });
    setContentSize({width, contentHeight()});
    tilePending_ = false;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAt(const IndexPath& ip)
{
    // A pending reload or tile runs first, so the answer matches the current data even before
    // layout.
    if (needsReload_ || tilePending_) tile();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells()
{
    if (needsReload_ || tilePending_) tile();
    return cellsOf(visible_);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    if (needsReload_ || tilePending_) tile();
    return indexPathsOf(visible_);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell)
{
    // Does not tile first; only cells already on screen are found.
    return indexPathOf(visible_, cell);
}

void TableView::scrollToRowAt(const IndexPath& ip, TableViewScrollPosition position, bool animated)
{
    Rect r = rectForRowAt(ip);
    // An invalid row gives an empty rect and does nothing, while a valid row of zero height still
    // scrolls.
    if (r.isEmpty() && !validRow(ip)) return;
    double h = bounds().height();
    Point target = contentOffset();
    switch (position) {
    case TableViewScrollPosition::None: scrollRectToVisible(r, animated); return;
    case TableViewScrollPosition::Top: target.y = r.minY(); break;
    // Middle centres the row: a row from 400 to 440 in a 300-point-high view gives offset 420 -
    // 150 = 270.
    case TableViewScrollPosition::Middle: target.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: target.y = r.maxY() - h; break;
    }
    Point min = minimumContentOffset(), max = maximumContentOffset();
    // Clamped so scrolling to the first or last rows never goes past the content's ends.
    target.y = std::clamp(target.y, min.y, max.y);
    setContentOffset(target, animated);
}

// ---- Updates ----

void TableView::deleteRowsAt(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    // With a reload pending the arrays still hold old counts. The reload reads the new ones
    // anyway, so the update becomes a plain tile.
    if (needsReload_) {
        tile();
        return;
    }
    auto ds = dataSource_.lock();
    std::vector<IndexPath> deleted;
    for (auto& ip : indexPaths) {
        // Invalid and duplicate paths are dropped. The size check below compares against the
        // input, so any such path makes the update fall back to reloadData.
        if (validRow(ip) && std::find(deleted.begin(), deleted.end(), ip) == deleted.end()) deleted.push_back(ip);
    }
    std::sort(deleted.begin(), deleted.end());
    // The data source must already tell the new counts.
    int sectionCount = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    if (sectionCount != int(sections_.size()) || deleted.size() != indexPaths.size()) {
        Foundation::log("Invalid update: the rows to delete do not match the table's sections and rows; reloading");
        reloadData();
        return;
    }
    for (int s = 0; s < sectionCount; ++s) {
        int before = sections_[std::size_t(s)].rows;
        int gone = int(std::count_if(deleted.begin(), deleted.end(), [s](const IndexPath& ip) { return ip.section == s; }));
        int after = ds->numberOfRowsInSection(*this, s);
        // For example, a section with 5 rows and 2 deleted needs the data source to report 3 now.
        if (after != before - gone) {
            Foundation::log("Invalid update: invalid number of rows in section " + std::to_string(s) +
                            ". The number of rows after the update (" + std::to_string(after) +
                            ") must be equal to the number before it (" + std::to_string(before) + ") minus the " +
                            std::to_string(gone) + " deleted");
            reloadData();
            return;
        }
    }
    // A row moves up by the number of deleted rows before it in the same section. Deleting rows 1
    // and 3 puts old row 4 at 2.
    auto newIndex = [&](const IndexPath& ip) {
        int shift = int(std::count_if(deleted.begin(), deleted.end(), [&](const IndexPath& d) {
            return d.section == ip.section && d.row < ip.row;
        }));
        return IndexPath{ip.section, ip.row - shift};
    };
    // Valid because deleted was sorted above.
    auto isDeleted = [&](const IndexPath& ip) { return std::binary_search(deleted.begin(), deleted.end(), ip); };

    // Cells of deleted rows fade out and then go to the pool.
    std::vector<std::shared_ptr<View>> leaving;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [ip, cell] : visible_) {
        if (isDeleted(ip)) {
            leaving.push_back(cell);
        } else {
            moved[newIndex(ip)] = cell;
        }
    }
    if (swipe_) {
        // The deleted row's swipe buttons fade out with the leaving cells. The swipe state is
        // cleared without a closing animation.
        if (isDeleted(swipe_->row)) {
            leaving.push_back(swipe_->actionsView);
            swipe_->cell.reset();
            swipe_->actionsView.reset();
            swipe_.reset();
        } else {
            swipe_->row = newIndex(swipe_->row);
        }
    }
    visible_ = std::move(moved);
    std::vector<IndexPath> selection;
    for (auto& ip : selected_) {
        if (!isDeleted(ip)) selection.push_back(newIndex(ip));
    }
    selected_ = selection;
    // Erased from the back, so the indices of rows still to be removed stay valid.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) {
        auto& sec = sections_[std::size_t(it->section)];
        sec.heights.erase(sec.heights.begin() + it->row);
        sec.measured.erase(sec.measured.begin() + it->row);
        --sec.rows;
    }
    recomputePositions();

    // A leaving cell that tile has meanwhile put back on screen for another row is left alone. The
    // others get full alpha back and return to the pool, and non-cell views such as the swipe
    // buttons are removed.
    auto finishLeaving = [this, leaving] {
        for (auto& v : leaving) {
            auto cell = std::dynamic_pointer_cast<TableViewCell>(v);
            if (cell) {
                bool reshown = false;
                for (auto& [ip, c] : visible_) reshown = reshown || c == cell;
                if (reshown) continue;
                cell->setAlpha(1);
                enqueue(cell);
            } else if (v) {
                v->removeFromSuperview();
            }
        }
    };
    if (animation == TableViewRowAnimation::None) {
        finishLeaving();
        tile();
    } else {
        // The completion may run after the table is gone; it then does nothing.
        std::weak_ptr<View> weak = weak_from_this();
        View::animate(
            kRowAnimationDuration, 0, AnimationOption::CurveEaseInOut,
            [&] {
                for (auto& v : leaving) {
                    if (v) v->setAlpha(0);
                }
                // Surviving cells slide to their new rows' rects inside the animation.
                for (auto& [ip, cell] : visible_) placeCell(ip, *cell);
            },
            [weak, finishLeaving](bool) {
                if (weak.lock()) finishLeaving();
            });
        // Rows that come into view as the content shrinks get their cells now.
        tile();
    }
    Point max = maximumContentOffset();
    // Deleting rows can leave the offset past the new end of the content, so it is pulled back to
    // the new maximum.
    if (contentOffset().y > max.y) setContentOffset({contentOffset().x, max.y});
}

void TableView::insertRowsAt(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    if (needsReload_) {
        tile();
        return;
    }
    auto ds = dataSource_.lock();
    std::vector<IndexPath> added(indexPaths.begin(), indexPaths.end());
    std::sort(added.begin(), added.end());
    // Duplicates are dropped so each insertion counts once against the data source's new counts.
    added.erase(std::unique(added.begin(), added.end()), added.end());
    int sectionCount = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    bool valid = sectionCount == int(sections_.size());
    for (int s = 0; valid && s < sectionCount; ++s) {
        int count = int(std::count_if(added.begin(), added.end(), [s](const IndexPath& ip) { return ip.section == s; }));
        // Each section must now report its old row count plus the rows inserted into it.
        valid = ds->numberOfRowsInSection(*this, s) == sections_[std::size_t(s)].rows + count;
    }
    if (!valid) {
        Foundation::log("Invalid update: the rows to insert do not match the data source's counts; reloading");
        reloadData();
        return;
    }
    // Rows after an inserted one move down by one per insertion before them.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    // Inserted paths, in ascending order, each push down a row at or after them. Inserting at 0
    // and 2 moves old row 1: 0 <= 1 makes it 2, then 2 <= 2 makes it 3.
    auto shifted = [&](IndexPath ip) {
        for (auto& a : added) {
            if (a.section == ip.section && a.row <= ip.row) ++ip.row;
        }
        return ip;
    };
    for (auto& [ip, cell] : visible_) moved[shifted(ip)] = cell;
    visible_ = std::move(moved);
    for (auto& ip : selected_) ip = shifted(ip);
    if (swipe_) swipe_->row = shifted(swipe_->row);
    for (auto& a : added) {
        auto& sec = sections_[std::size_t(a.section)];
        bool exact = true;
        double h = heightFor(a, exact);
        // Inserted in ascending order, each at its final index; min keeps a path past the end from
        // inserting out of range.
        sec.heights.insert(sec.heights.begin() + std::min(a.row, sec.rows), h);
        sec.measured.insert(sec.measured.begin() + std::min(a.row, sec.rows), exact);
        ++sec.rows;
    }
    recomputePositions();
    if (animation == TableViewRowAnimation::None) {
        tile();
        return;
    }
    View::animate(kRowAnimationDuration, [&] {
        // Existing cells slide to their shifted rows inside the animation.
        for (auto& [ip, cell] : visible_) placeCell(ip, *cell);
    });
    tile();
    for (auto& a : added) {
        auto it = visible_.find(a);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        // Cells that tile just made for the new rows start transparent and fade in.
        View::performWithoutAnimation([&] { cell->setAlpha(0); });
        View::animate(kRowAnimationDuration, [cell] { cell->setAlpha(1); });
    }
}

// ---- Decoration ----

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(view);
    if (footer_) addSubview(footer_);
    // The header's height shifts every row's top. With a reload pending, positions are computed
    // when it loads.
    if (!needsReload_) recomputePositions();
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (header_) header_->removeFromSuperview();
    header_ = std::move(view);
    if (header_) addSubview(header_);
    if (!needsReload_) recomputePositions();
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewSeparatorStyle style)
{
    separatorStyle_ = style;
    // Only cells on screen are updated here; others get the style in placeCell.
    for (auto& [ip, cell] : visible_) updateSeparator(*cell, ip);
}

// ---- Selection ----

bool TableView::isSelected(const IndexPath& ip) const
{
    return std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
}

void TableView::setAllowsMultipleSelection(bool allows)
{
    allowsMultipleSelection_ = allows;
    // Turning multiple selection off keeps only the first selected row.
    if (!allows && selected_.size() > 1) {
        for (std::size_t i = 1; i < selected_.size(); ++i) {
            if (auto it = visible_.find(selected_[i]); it != visible_.end()) it->second->setSelected(false);
        }
        selected_.resize(1);
    }
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (selected_.empty()) return std::nullopt;
    return selected_.front();
}

void TableView::selectRowAt(const IndexPath& ip, bool animated, TableViewScrollPosition position)
{
    loadIfNeeded();
    if (!validRow(ip)) return;
    if (!allowsMultipleSelection_) {
        // Iterates a copy, because deselectRowAt erases from selected_.
        for (auto& other : std::vector<IndexPath>(selected_)) {
            if (!(other == ip)) deselectRowAt(other, false);
        }
    }
    if (!isSelected(ip)) selected_.push_back(ip);
    // A row not on screen gets its selected look in makeCell when it appears.
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAt(ip, position, animated);
}

void TableView::deselectRowAt(const IndexPath& ip, bool animated)
{
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::selectFromTouch(const IndexPath& ip)
{
    if (!allowsSelection_ || !validRow(ip)) return;
    // Keeps the table alive while delegate callbacks run.
    auto keep = weak_from_this().lock();
    // With multiple selection, tapping a selected row deselects it.
    if (allowsMultipleSelection_ && isSelected(ip)) {
        deselectRowAt(ip, false);
        if (auto d = delegate_.lock()) d->didDeselectRowAt(*this, ip);
        return;
    }
    if (!allowsMultipleSelection_) {
        // With single selection, every other row is deselected and reported before the new one is
        // selected.
        for (auto& other : std::vector<IndexPath>(selected_)) {
            if (other == ip) continue;
            deselectRowAt(other, false);
            if (auto d = delegate_.lock()) d->didDeselectRowAt(*this, other);
        }
    }
    if (!isSelected(ip)) selected_.push_back(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true, false);
    if (auto d = delegate_.lock()) d->didSelectRowAt(*this, ip);
}

void TableView::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event&)
{
    touchedRow_.reset();
    if (touches.empty()) return;
    if (swipe_) {
        // A touch anywhere else closes open swipe actions and does nothing more.
        closeSwipeActions(true);
        return;
    }
    // No row is highlighted while the table scrolls or decelerates.
    if (isDecelerating() || isDragging()) return;
    auto ip = indexPathForRowAt(touches.front()->locationIn(this));
    if (!ip || !allowsSelection_) return;
    touchedRow_ = ip;
    setHighlightedAt(visible_, *ip, true);
}

void TableView::touchesMoved(const std::vector<std::shared_ptr<Touch>>&, const Event&) {}

void TableView::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event&)
{
    // Clears the press and selects only when the touch ends over the same row it began on.
    auto row = endPress(visible_, touchedRow_);
    if (!row || touches.empty()) return;
    auto ip = indexPathForRowAt(touches.front()->locationIn(this));
    if (ip && *ip == *row) selectFromTouch(*ip);
}

void TableView::touchesCancelled(const std::vector<std::shared_ptr<Touch>>&, const Event&)
{
    endPress(visible_, touchedRow_);
}

// ---- Swipe actions ----

std::optional<IndexPath> TableView::swipedRow() const
{
    if (swipe_ && swipe_->open) return swipe_->row;
    return std::nullopt;
}

bool TableView::swipeShouldBegin(PanGestureRecognizer& pan)
{
    Point t = pan.translationIn(this);
    // Only a mostly horizontal pan qualifies: a translation of (-30, 10) goes on, (10, -30) does
    // not.
    if (std::abs(t.x) <= std::abs(t.y)) return false;
    // Once actions are out, a horizontal pan in either direction moves them.
    if (swipe_) return true;
    // A rightward pan on a closed row starts nothing.
    if (t.x >= 0) return false;
    // The point where the pan started: its current location less its translation.
    Point start = pan.locationIn(this) - t;
    auto ip = indexPathForRowAt(start);
    if (!ip) return false;
    auto d = delegate_.lock();
    // Begins only if the delegate offers trailing actions for that row.
    return d && !d->trailingSwipeActionsForRowAt(*this, *ip).empty();
}

void TableView::openSwipe(const IndexPath& ip)
{
    auto d = delegate_.lock();
    auto it = visible_.find(ip);
    if (!d || it == visible_.end()) return;
    auto actions = d->trailingSwipeActionsForRowAt(*this, ip);
    if (actions.empty()) return;
    swipe_ = std::make_unique<Swipe>();
    swipe_->row = ip;
    swipe_->cell = it->second;
    swipe_->actions = std::move(actions);
    Rect row = rectForRowAt(ip);
    auto container = std::make_shared<View>(row);
    container->setClipsToBounds(true);
    container->setAccessibilityIdentifier("tableView.swipeActions");
    auto colorOf = [](const SwipeAction& a) {
        return a.backgroundColor.value_or(a.style == SwipeAction::Style::Destructive ? kDestructiveColor
                                                                                     : kNormalActionColor);
    };
    // A whole-row area fills the row behind the sliding cell; a card's area gets buttons of the
    // card's height and corners, each keeping the card's margin on its right, so the first lines
    // up with the cards of the other rows and stands that margin away from its own card.
    const Rect area = it->second->swipeActionsArea();
    const double radius = it->second->swipeActionsCornerRadius();
    // Whole row only when the cell reports square corners and an area equal to the full row rect.
    const bool wholeRow = radius <= 0 && area == Rect(0, 0, row.width(), row.height());
    // A card's right margin is clamped between 0 and half a button's width, and each button is
    // narrowed by it.
    const double margin = wholeRow ? 0 : std::clamp(row.width() - area.maxX(), 0.0, kSwipeButtonWidth / 2);
    if (wholeRow) container->setBackgroundColor(colorOf(swipe_->actions.front()));
    for (std::size_t i = 0; i < swipe_->actions.size(); ++i) {
        const auto& action = swipe_->actions[i];
        auto button = std::make_shared<Button>(ButtonType::Custom);
        button->setTitle(action.title);
        button->setTitleColor(action.titleColor.value_or(Color::whiteColor()));
        button->setBackgroundColor(colorOf(action));
        button->layer().setCornerRadius(radius);
        if (action.outlineColor) {
            button->layer().setBorderWidth(1);
            button->layer().setBorderColor(action.outlineColor);
        }
        button->setAccessibilityIdentifier("tableView.swipeAction." + action.title);
        // Buttons stack leftward from the right edge in action order: action 0 takes the rightmost
        // button width and action 1 the one to its left.
        button->setFrame(Rect(row.width() - kSwipeButtonWidth * double(i + 1), area.y(), kSwipeButtonWidth - margin,
                              area.height()));
        button->setAutoresizingMask(wholeRow ? Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleHeight
                                             : Autoresizing::FlexibleLeftMargin);
        std::weak_ptr<View> weak = weak_from_this();
        button->addAction(
            [this, weak, i](Control&, const Event*) {
                // Checks the weak pointer before touching this, so a tap after the table is gone
                // does nothing.
                if (weak.lock()) performSwipeAction(i);
            },
            ControlEvent::TouchUpInside);
        container->addSubview(button);
    }
    // Placed below the cell, so the sliding cell uncovers it.
    insertSubviewBelow(container, it->second.get());
    swipe_->actionsView = container;
}

void TableView::setSwipeOffset(double offset, bool animated)
{
    if (!swipe_) return;
    swipe_->offset = offset;
    auto cell = swipe_->cell;
    Rect r = rectForRowAt(swipe_->row).offsetBy(offset, 0);
    if (animated) {
        View::animate(0.25, 0, AnimationOption::CurveEaseOut, [cell, r] { cell->setFrame(r); });
    } else {
        View::performWithoutAnimation([&] { cell->setFrame(r); });
    }
}

void TableView::swipeChanged(PanGestureRecognizer& pan)
{
    double w = bounds().width();
    switch (pan.state()) {
    case GestureState::Began: {
        if (!swipe_) {
            Point start = pan.locationIn(this) - pan.translationIn(this);
            auto ip = indexPathForRowAt(start);
            if (!ip) return;
            openSwipe(*ip);
            if (!swipe_) return;
        }
        swipe_->startOffset = swipe_->offset;
        [[fallthrough]];
    }
    case GestureState::Changed: {
        if (!swipe_) return;
        // Offsets stay between minus the full width and 0. For example, a start of -120 with a +50
        // drag gives -70.
        double offset = std::clamp(swipe_->startOffset + pan.translationIn(this).x, -w, 0.0);
        setSwipeOffset(offset, false);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!swipe_) return;
        double v = pan.velocityIn(this).x;
        double total = swipe_->totalWidth();
        // Only an Ended pan can run or open the actions; a cancelled one always closes.
        if (pan.state() == GestureState::Ended && swipe_->offset < -w * kFullSwipeFraction) {
            // A long swipe performs the first action.
            setSwipeOffset(-w, true);
            performSwipeAction(0);
        } else if (pan.state() == GestureState::Ended &&
                   (swipe_->offset < -total / 2 || (v < -kSwipeOpenVelocity && swipe_->offset < 0))) {
            swipe_->open = true;
            setSwipeOffset(-total, true);
        } else {
            closeSwipeActions(true);
        }
        break;
    }
    default:
        break;
    }
}

void TableView::performSwipeAction(std::size_t index)
{
    if (!swipe_ || index >= swipe_->actions.size()) return;
    // Keeps the table alive through the handler.
    auto keep = weak_from_this().lock();
    auto handler = swipe_->actions[index].handler;
    IndexPath row = swipe_->row;
    // The record's address lets the check after the handler tell whether the handler dropped or
    // replaced the swipe, for example by deleting the row.
    const Swipe* before = swipe_.get();
    if (handler) handler(row);
    // Unless the handler removed the row, the actions close again.
    if (swipe_ && swipe_.get() == before) closeSwipeActions(true);
}

void TableView::closeSwipeActions(bool animated)
{
    if (!swipe_) return;
    auto cell = swipe_->cell;
    auto actions = swipe_->actionsView;
    IndexPath row = swipe_->row;
    // Cleared before the closing animation, so a new swipe can start at once.
    swipe_.reset();
    // With no cell, as after the row's cell has been released, only the buttons are removed.
    if (!cell) {
        if (actions) actions->removeFromSuperview();
        return;
    }
    Rect r = rectForRowAt(row);
    // count() is checked first so that operator[] never inserts an entry for a row not on screen.
    bool stillShown = visible_.count(row) && visible_[row] == cell;
    if (animated && stillShown) {
        View::animate(
            0.25, 0, AnimationOption::CurveEaseOut, [cell, r] { cell->setFrame(r); },
            [actions](bool) {
                if (actions) actions->removeFromSuperview();
            });
    } else {
        if (stillShown) View::performWithoutAnimation([&] { cell->setFrame(r); });
        if (actions) actions->removeFromSuperview();
    }
}

// Drops the swipe at once, leaving the cell's frame as it is; the next placeCell puts the cell
// back in its row.
void TableView::dropSwipe()
{
    if (!swipe_) return;
    if (swipe_->actionsView) swipe_->actionsView->removeFromSuperview();
    swipe_.reset();
}

} // namespace UI
