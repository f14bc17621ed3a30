#pragma once
// A vertical list of rows in sections, built from a data source and tuned by a delegate (both
// held weakly). Only the rows in view have cells: a cell scrolled out goes to a reuse pool by its
// reuse identifier and comes back, after prepareForReuse(), for another row. Cells come from
// prototypes registered by identifier (a scene registers its prototypes; dequeueReusableCell
// makes a new cell from the prototype when the pool is empty).
//
// Row heights: the delegate's answer, else rowHeight; automaticDimension asks the cell
// (TableViewCell::preferredHeight) when the row is first shown, using the estimated height until
// then. A tap selects a row (the delegate hears did-select); a horizontal drag on a row with
// swipe actions reveals them at its trailing edge (a long drag performs the first one).
#include "Platform/UI/Color.h"
#include "Platform/UI/ReusableCells.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableViewCell.h"
#include "Platform/UI/TableViewIndexPath.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class TableView;

// One button revealed by swiping a row.
struct SwipeAction {
    enum class Style { Normal, Destructive };
    Style style = Style::Normal;
    std::string title;
    // None: red for destructive actions, gray otherwise.
    std::optional<Color> backgroundColor;
    // None: white.
    std::optional<Color> titleColor;
    // None: no outline.
    std::optional<Color> outlineColor;
    // Runs when the button is pressed (or the row is swiped all the way), with the row.
    std::function<void(const IndexPath&)> handler;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView& /*tableView*/) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAt(TableView& tableView, const IndexPath& indexPath) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // None: the table's rowHeight.
    virtual std::optional<double> heightForRowAt(TableView& /*tableView*/, const IndexPath& /*indexPath*/)
    {
        return std::nullopt;
    }
    // None: the table's estimatedRowHeight.
    virtual std::optional<double> estimatedHeightForRowAt(TableView& /*tableView*/, const IndexPath& /*indexPath*/)
    {
        return std::nullopt;
    }
    virtual void willDisplay(TableView& /*tableView*/, TableViewCell& /*cell*/, const IndexPath& /*indexPath*/) {}
    virtual void didSelectRowAt(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
    virtual void didDeselectRowAt(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
    // Buttons revealed by a leftward swipe on the row; empty: the row does not swipe.
    virtual std::vector<SwipeAction> trailingSwipeActionsForRowAt(TableView& /*tableView*/,
                                                                  const IndexPath& /*indexPath*/)
    {
        return {};
    }
};

enum class TableViewRowAnimation { None, Fade, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewSeparatorStyle { None, SingleLine };

class TableView : public ScrollView {
public:
    TableView();
    explicit TableView(const Rect& frame);
    ~TableView() override;

    static constexpr double automaticDimension = -1;

    // ---- Data source and delegate (held weakly) ----
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    // ---- Cells ----
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    template <class T> void registerClass(const std::string& reuseIdentifier)
    {
        registerCell(reuseIdentifier, [reuseIdentifier] { return std::make_shared<T>(reuseIdentifier); });
    }
    // A pooled cell (after prepareForReuse) or a new one from the prototype; null, with a console
    // line, when nothing is registered under the identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);
    template <class T> std::shared_ptr<T> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath)
    {
        return std::dynamic_pointer_cast<T>(dequeueReusableCell(reuseIdentifier, indexPath));
    }

    // ---- Rows ----
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height);
    // Asks the data source again for everything; selection is cleared.
    void reloadData();
    int numberOfSections();
    int numberOfRowsInSection(int section);
    // The cell of a row in view; null for rows not in view.
    std::shared_ptr<TableViewCell> cellForRowAt(const IndexPath& indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // In content coordinates.
    Rect rectForRowAt(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForRowAt(const Point& contentPoint);
    void scrollToRowAt(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    // Removes rows the data source already dropped; their cells fade out (Fade/Automatic) and the
    // rows below move up. When the data source's counts do not match, a console line explains
    // it and the table reloads.
    void deleteRowsAt(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertRowsAt(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    static constexpr double kRowAnimationDuration = 0.3;

    // ---- Selection ----
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const { return selected_; }
    // From code: no delegate calls.
    void selectRowAt(const IndexPath& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAt(const IndexPath& indexPath, bool animated);

    // ---- Decoration ----
    // Placed under the last row, the table's width, its own height.
    std::shared_ptr<View> tableFooterView() const { return footer_; }
    void setTableFooterView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableHeaderView() const { return header_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewSeparatorStyle style);
    Color separatorColor = Color::separator();

    // ---- Swipe actions ----
    // The row whose swipe actions are open, if any.
    std::optional<IndexPath> swipedRow() const;
    // Closes open swipe actions.
    void closeSwipeActions(bool animated);
    // Width of one swipe button.
    static constexpr double kSwipeButtonWidth = 80;

    void layoutSubviews() override;
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        int rows = 0;
        std::vector<double> heights;
        std::vector<bool> measured;
        std::vector<double> tops; // in content coordinates
    };
    struct Swipe;
    void loadIfNeeded();
    void loadCounts();
    double heightFor(const IndexPath& ip, bool& exact);
    void recomputePositions();
    void tile();
    void placeCell(const IndexPath& ip, TableViewCell& cell);
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& ip);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void removeAllCells();
    bool isSelected(const IndexPath& ip) const;
    void selectFromTouch(const IndexPath& ip);
    bool validRow(const IndexPath& ip) const;
    double contentHeight() const;
    void updateSeparator(TableViewCell& cell, const IndexPath& ip);
    // Swipes.
    bool swipeShouldBegin(class PanGestureRecognizer& pan);
    void swipeChanged(class PanGestureRecognizer& pan);
    void openSwipe(const IndexPath& ip);
    void setSwipeOffset(double offset, bool animated);
    void performSwipeAction(std::size_t index);
    void dropSwipe();

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    ReusableCellPool<TableViewCell> cells_;
    VisibleCells<TableViewCell> visible_;
    std::vector<Section> sections_;
    std::vector<IndexPath> selected_;
    std::shared_ptr<View> footer_;
    std::shared_ptr<View> header_;
    std::shared_ptr<class PanGestureRecognizer> swipePan_;
    std::unique_ptr<Swipe> swipe_;
    std::optional<IndexPath> touchedRow_;
    double rowHeight_ = TableViewCell::kDefaultHeight;
    double estimatedRowHeight_ = 0;
    double measuredWidth_ = -1;
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    bool needsReload_ = true;
    bool tilePending_ = true;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool tiling_ = false;
};

} // namespace UI
