#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TouchDispatcher.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UI;

namespace {

// A song row: it shows a title and clears it when reused.
class SongCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    // The lambda runs as a member initializer after the TableViewCell base is built, so
    // contentView() already exists; the label is 44 high.
    std::shared_ptr<Label> title = [this] {
        auto l = std::make_shared<Label>(Rect(16, 0, 300, 44));
        contentView()->addSubview(l);
        return l;
    }();
    int reuses = 0;
    // The base's reset runs first, then the title is cleared and `reuses` counted, which is how
    // tests tell a pooled cell from a new one.
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        title->setText("");
        ++reuses;
    }
};

struct Songs : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> rows;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> deleted;
    double height = 80;
    bool fillCells = true;
    int numberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, const IndexPath& ip) override
    {
        auto cell = table.dequeueReusableCell<SongCell>("idSongListCell", ip);
        // With `fillCells` false the cell keeps whatever prepareForReuse left it with.
        if (cell && fillCells) cell->title->setText(rows[std::size_t(ip.row)]);
        return cell;
    }
    std::optional<double> heightForRowAt(TableView&, const IndexPath&) override { return height; }
    void didSelectRowAt(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    std::vector<SwipeAction> trailingSwipeActionsForRowAt(TableView&, const IndexPath&) override
    {
        SwipeAction del;
        del.title = "Delete";
        del.backgroundColor = Color::rgb(27 / 255.0, 28 / 255.0, 33 / 255.0);
        // The row is removed from `rows` before deleteRowsAt, so the table's row count check
        // agrees with the data source; DeletingWithoutUpdatingTheDataSourceReloadsWithAConsoleLine
        // shows what happens otherwise.
        del.handler = [this](const IndexPath& ip) {
            deleted.push_back(ip);
            rows.erase(rows.begin() + ip.row);
            // The table is held through a weak_ptr, so the handler does nothing if the table is
            // gone.
            if (auto t = tableView.lock()) t->deleteRowsAt({ip}, TableViewRowAnimation::Fade);
        };
        return {del};
    }
    std::weak_ptr<TableView> tableView;
};

struct List {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 390, 800));
    std::shared_ptr<Songs> songs = std::make_shared<Songs>();
    // Default rows are "Song 0" to "Song 49"; the weak table pointer is set before the table is
    // wired up.
    explicit List(int count = 50)
    {
        for (int i = 0; i < count; ++i) songs->rows.push_back("Song " + std::to_string(i));
        songs->tableView = table;
        table->registerClass<SongCell>("idSongListCell");
        table->setDataSource(songs);
        table->setDelegate(songs);
        window->addSubview(table);
        table->layoutIfNeeded();
    }
    std::string shown(int row)
    {
        auto cell = std::dynamic_pointer_cast<SongCell>(table->cellForRowAt({0, row}));
        return cell ? cell->title->text() : "<none>";
    }
};

} // namespace

TEST(TableView, OnlyVisibleRowsHaveCellsAndReusedCellsNeverShowAnotherRow)
{
    List l;
    // The window keeps its own pixels: after every scroll they must be what a full redraw draws.
    l.window->useOffscreenSurface(2);
    l.window->makeKeyAndVisible();
    l.driver.advance(0.2);
    EXPECT_TRUE(showsWhatAFullRedrawDraws(*l.window));
    // 800 / 80 = 10 cells.
    EXPECT_EQ(l.table->visibleCells().size(), 10u); // 800 / 80
    EXPECT_EQ(l.shown(3), "Song 3");
    EXPECT_EQ(l.shown(12), "<none>");
    // 50 rows × 80 = 4000.
    EXPECT_EQ(l.table->contentSize().height, 50 * 80);
    // Row 7 starts at 7 × 80 = 560.
    EXPECT_EQ(l.table->rectForRowAt({0, 7}), Rect(0, 560, 390, 80));

    auto first = std::dynamic_pointer_cast<SongCell>(l.table->cellForRowAt({0, 0}));
    // A block of the list is repainted (as new artwork would be); the scroll comes after that
    // frame asked for its paint and before the paint.
    l.window->setNeedsDisplay(Rect(40, 120, 90, 80));
    // One frame (1/60 s) plus half the paint delay puts the scroll after the frame asked for its
    // paint and before the paint happens.
    l.driver.advance(1.0 / 60 + Window::kPaintDelay / 2);
    // At offset 400, rows 400 / 80 = 5 up to 1200 / 80 = 15 are on screen, so row 0 has no cell
    // and row 12 has one.
    l.table->setContentOffset({0, 400});
    l.driver.advance(0.2);
    EXPECT_TRUE(showsWhatAFullRedrawDraws(*l.window));
    EXPECT_EQ(l.shown(0), "<none>");
    EXPECT_EQ(l.shown(12), "Song 12");
    // The first cell went to the pool and came back for another row, cleared on the way.
    EXPECT_GE(first->reuses, 1);
    EXPECT_NE(first->title->text(), "Song 0");
    for (auto& ip : l.table->indexPathsForVisibleRows()) {
        EXPECT_EQ(l.shown(ip.row), "Song " + std::to_string(ip.row));
    }
    // A data source that forgets to fill a reused cell shows an empty row, not a stale one.
    l.songs->fillCells = false;
    // At offset 2000, rows 25 to 34 come into view; no advance is needed for their cells to exist.
    l.table->setContentOffset({0, 2000});
    for (auto& ip : l.table->indexPathsForVisibleRows()) {
        auto cell = std::dynamic_pointer_cast<SongCell>(l.table->cellForRowAt(ip));
        // Only reused cells are checked, since only they went through prepareForReuse.
        if (cell->reuses > 0) {
            EXPECT_EQ(cell->title->text(), "");
        }
    }
    l.driver.advance(0.2);
    EXPECT_TRUE(showsWhatAFullRedrawDraws(*l.window));
}

TEST(TableView, TapSelectsARowAndDragDoesNot)
{
    List l;
    // y = 85 falls in row 1 (80 to 160).
    ASSERT_TRUE(l.driver.tapAt({100, 85}));
    ASSERT_EQ(l.songs->selected.size(), 1u);
    EXPECT_EQ(l.songs->selected[0], (IndexPath{0, 1}));
    EXPECT_EQ(l.table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(l.table->cellForRowAt({0, 1})->isSelected());
    // A 300-point drag over 10 steps scrolls the list and must not select anything.
    l.driver.drag(*l.table, {100, 500}, {100, 200}, 10);
    l.driver.advance(3);
    EXPECT_EQ(l.songs->selected.size(), 1u);
    l.table->setAllowsSelection(false);
    l.driver.tapAt({100, 300});
    EXPECT_EQ(l.songs->selected.size(), 1u);
}

TEST(TableView, SwipeRevealsDeleteAndItsHandlerRemovesTheRow)
{
    List l(5);
    auto cell = l.table->cellForRowAt({0, 1});
    // A 100-point drag to the left at y = 120, inside row 1, opens that row's swipe actions.
    ASSERT_TRUE(l.driver.drag(*l.table, {300, 120}, {200, 120}, 8));
    l.driver.advance(0.3);
    ASSERT_EQ(l.table->swipedRow(), (IndexPath{0, 1}));
    EXPECT_DOUBLE_EQ(cell->frame().x(), -TableView::kSwipeButtonWidth);
    auto* button = l.driver.find("tableView.swipeAction.Delete");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->backgroundColor(), Color::rgb(27 / 255.0, 28 / 255.0, 33 / 255.0));
    ASSERT_TRUE(l.driver.tap(*button));
    EXPECT_EQ(l.songs->deleted, std::vector<IndexPath>{IndexPath(0, 1)});
    EXPECT_EQ(l.songs->rows.size(), 4u);
    EXPECT_EQ(l.table->numberOfRowsInSection(0), 4);
    // The row fades out; the rows below move up.
    EXPECT_EQ(cell->alpha(), 0);
    l.driver.advance(TableView::kRowAnimationDuration + 0.05);
    EXPECT_EQ(cell->superview(), nullptr);
    EXPECT_EQ(l.shown(1), "Song 2");
    // Song 2 moves up into row 1 at y = 80.
    EXPECT_EQ(l.table->cellForRowAt({0, 1})->frame().y(), 80);
    EXPECT_FALSE(l.table->swipedRow());
    EXPECT_EQ(l.driver.find("tableView.swipeActions"), nullptr);
}

TEST(TableView, ShortSwipeClosesAgainAndATapElsewhereClosesAnOpenRow)
{
    List l(5);
    // A 20-point drag over 0.2 s is too short, so the row springs back closed.
    l.driver.drag(*l.table, {300, 40}, {280, 40}, 4, 0.2);
    l.driver.advance(0.3);
    EXPECT_FALSE(l.table->swipedRow());
    EXPECT_EQ(l.table->cellForRowAt({0, 0})->frame().x(), 0);
    // A 150-point drag opens row 0; the tap at y = 300 then only closes it and selects nothing.
    l.driver.drag(*l.table, {300, 40}, {150, 40}, 8);
    l.driver.advance(0.3);
    ASSERT_TRUE(l.table->swipedRow());
    l.driver.tapAt({100, 300});
    l.driver.advance(0.3);
    EXPECT_FALSE(l.table->swipedRow());
    EXPECT_TRUE(l.songs->selected.empty());
    EXPECT_EQ(l.table->cellForRowAt({0, 0})->frame().x(), 0);
}

TEST(TableView, DeletingWithoutUpdatingTheDataSourceReloadsWithAConsoleLine)
{
    List l(5);
    TestSupport::LogCapture log;
    // `rows` is left unchanged, so the table logs the invalid update and reloads, keeping 5 rows.
    l.table->deleteRowsAt({{0, 2}}, TableViewRowAnimation::Fade);
    EXPECT_TRUE(log.containsPrefix("Invalid update: invalid number of rows in section 0"));
    EXPECT_EQ(l.table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(l.shown(2), "Song 2");
}

TEST(TableView, AutomaticHeightsAskTheCellsAsRowsAppear)
{
    List l(30);
    l.songs->height = TableView::automaticDimension;
    l.table->setEstimatedRowHeight(60);
    l.table->reloadData();
    l.table->layoutIfNeeded();
    // Cells with default content keep their own height (44 from the prototype).
    EXPECT_EQ(l.table->rectForRowAt({0, 0}).height(), 44);
    // Rows not yet shown count with the estimate.
    EXPECT_EQ(l.table->rectForRowAt({0, 29}).height(), 60);
}

TEST(TableView, FooterSitsUnderTheLastRowAndUnknownPrototypesAreReported)
{
    List l(3);
    auto footer = std::make_shared<View>(Rect(0, 0, 10, 30));
    l.table->setTableFooterView(footer);
    l.table->layoutIfNeeded();
    // Three rows × 80 = 240 puts the footer at y = 240, its width stretched to the table's 390 and
    // its height kept at 30, so the content is 240 + 30 = 270 high.
    EXPECT_EQ(footer->frame(), Rect(0, 240, 390, 30));
    EXPECT_EQ(l.table->contentSize().height, 270);
    TestSupport::LogCapture log;
    // An identifier that was never registered gives null and a console line.
    EXPECT_EQ(l.table->dequeueReusableCell("nope"), nullptr);
    EXPECT_TRUE(log.containsPrefix("Unable to dequeue a cell with identifier nope"));
}
