/*
 * Drives a CollectionView through data source and delegate objects, checking where each layout
 * puts cells, which picks the delegate allows and how cells are reused on scrolling. Grid serves a
 * flat flow-layout grid of Thumb cells and records selection callbacks, while Options serves
 * sectioned rows for the compositional layout that optionsLayout builds. Each test registers the
 * cell class under the identifier the data source dequeues with, sets the data source and
 * delegate, then calls layoutIfNeeded before reading frames.
 */
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace UI;

namespace {

// Remembers which item it was configured for; prepareForReuse resets it to -1, so a recycled cell
// that is not configured again would show -1 instead of its old item.
class Thumb : public CollectionViewCell {
public:
    using CollectionViewCell::CollectionViewCell;
    int item = -1;
    void prepareForReuse() override
    {
        CollectionViewCell::prepareForReuse();
        item = -1;
    }
};

class Card : public CollectionReusableView {
};

// An album grid: N columns filling the width, at most `maxSelected` picks.
struct Grid : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    int items = 30;
    int columns = 3;
    std::size_t maxSelected = 3;
    std::vector<std::string> events;
    int numberOfItemsInSection(CollectionView&, int) override { return items; }
    std::shared_ptr<CollectionViewCell> cellForItemAt(CollectionView& cv, const IndexPath& ip) override
    {
        auto cell = cv.dequeueReusableCell<Thumb>("collectionCellAssetsInAlbum", ip);
        cell->item = ip.item();
        return cell;
    }
    std::optional<Size> sizeForItemAt(CollectionView& cv, const IndexPath&) override
    {
        // Each side is the width divided among the columns less 10, which pays for the insets and
        // gaps: at 375 wide and 3 columns a side is 115, and 5 + 3 × 115 + 2 × 10 + 5 = 375, so
        // exactly three fit on a line.
        double side = cv.frame().width() / columns - 10;
        return Size{side, side};
    }
    std::optional<EdgeInsets> insetForSectionAt(CollectionView&, int) override { return EdgeInsets{5, 5, 5, 5}; }
    std::optional<double> minimumLineSpacingForSectionAt(CollectionView&, int) override { return 10; }
    std::optional<double> minimumInteritemSpacingForSectionAt(CollectionView&, int) override { return 10; }
    bool shouldSelectItemAt(CollectionView& cv, const IndexPath&) override
    {
        // The count is taken before this pick is added, so with maxSelected 3 a pick is allowed
        // while 0, 1 or 2 items are selected and refused once three are.
        return cv.indexPathsForSelectedItems().size() < maxSelected;
    }
    void didSelectItemAt(CollectionView&, const IndexPath& ip) override { events.push_back("select " + std::to_string(ip.item())); }
    void didDeselectItemAt(CollectionView&, const IndexPath& ip) override
    {
        events.push_back("deselect " + std::to_string(ip.item()));
    }
};

// The options screen: four sections of full-width rows on cards.
struct Options : CollectionViewDataSource, CollectionViewDelegate {
    std::vector<int> rows{1, 3, 2, 1};
    int numberOfSections(CollectionView&) override { return int(rows.size()); }
    int numberOfItemsInSection(CollectionView&, int s) override { return rows[std::size_t(s)]; }
    std::shared_ptr<CollectionViewCell> cellForItemAt(CollectionView& cv, const IndexPath& ip) override
    {
        return cv.dequeueReusableCell("optionCell", ip);
    }
};

// Each section gets one horizontal group holding one full-width item, so every item becomes its
// own row groupHeight tall. A background decoration inset 5 above and below and 10 at each side
// draws a card behind each section, and Card is registered under the same kind name the background
// item uses.
std::shared_ptr<CollectionViewCompositionalLayout> optionsLayout(double groupHeight)
{
    CollectionLayoutItem item = CollectionLayoutItem::make(
        {CollectionLayoutDimension::fractionalWidth(1), CollectionLayoutDimension::fractionalHeight(1)});
    CollectionLayoutGroup group = CollectionLayoutGroup::horizontal(
        {CollectionLayoutDimension::fractionalWidth(1), CollectionLayoutDimension::absolute(groupHeight)}, {item});
    CollectionLayoutSection section;
    section.group = group;
    auto background = CollectionLayoutDecorationItem::background("OptionSectionDecorationView");
    background.contentInsets = {5, 10, 5, 10};
    section.decorationItems.push_back(background);
    auto layout = std::make_shared<CollectionViewCompositionalLayout>(section);
    layout->registerDecorationClass<Card>("OptionSectionDecorationView");
    return layout;
}

} // namespace

TEST(CollectionView, FlowLayoutFillsTheWidthWithTheDelegatesSizesAndSpacings)
{
    auto grid = std::make_shared<Grid>();
    auto cv = std::make_shared<CollectionView>(Rect(0, 0, 375, 600), std::make_shared<CollectionViewFlowLayout>());
    cv->registerClass<Thumb>("collectionCellAssetsInAlbum");
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    cv->layoutIfNeeded();
    auto cell0 = cv->cellForItemAt({0, 0});
    auto cell2 = cv->cellForItemAt({0, 2});
    auto cell3 = cv->cellForItemAt({0, 3});
    ASSERT_TRUE(cell0 && cell2 && cell3);
    // Along a line x steps by 115 + 10 from the 5-point inset, giving 5, 130 and 255; the fourth
    // item wraps to y 5 + 115 + 10 = 130.
    EXPECT_EQ(cell0->frame(), Rect(5, 5, 115, 115));
    EXPECT_EQ(cell2->frame(), Rect(255, 5, 115, 115));
    EXPECT_EQ(cell3->frame(), Rect(5, 130, 115, 115));
    // 10 lines of 115 with 9 gaps of 10 and 5 above and below.
    EXPECT_EQ(cv->contentSize(), (Size{375, 10 * 115 + 9 * 10 + 10}));
    EXPECT_EQ(std::dynamic_pointer_cast<Thumb>(cell3)->item, 3);
    // Item 1 spans x 130 to 245, while x 122 lies in the gap after item 0 ends at 120, so no index
    // path is found there.
    EXPECT_EQ(cv->indexPathForItemAt({130, 10}), (IndexPath{0, 1}));
    EXPECT_FALSE(cv->indexPathForItemAt({122, 10}));
}

TEST(CollectionView, CompositionalLayoutStacksFullWidthGroupsOnSectionCards)
{
    auto options = std::make_shared<Options>();
    auto cv = std::make_shared<CollectionView>(Rect(0, 0, 390, 700), optionsLayout(70));
    cv->registerClass<CollectionViewCell>("optionCell");
    cv->setDataSource(options);
    cv->setDelegate(options);
    cv->layoutIfNeeded();
    // With groupHeight 70, the sections' 1, 3, 2 and 1 rows stack with no spacing: item 2 of
    // section 1 sits two rows below that section's start at 70, and section 3 starts after six
    // rows, at 420.
    EXPECT_EQ(cv->cellForItemAt({0, 0})->frame(), Rect(0, 0, 390, 70));
    EXPECT_EQ(cv->cellForItemAt({1, 2})->frame(), Rect(0, 70 + 140, 390, 70));
    EXPECT_EQ(cv->cellForItemAt({3, 0})->frame(), Rect(0, 420, 390, 70));
    auto cards = cv->visibleDecorationViews();
    ASSERT_EQ(cards.size(), 4u);
    std::vector<Rect> frames;
    for (auto& c : cards) {
        EXPECT_TRUE(dynamic_cast<Card*>(c.get()));
        frames.push_back(c->frame());
    }
    std::sort(frames.begin(), frames.end(), [](const Rect& a, const Rect& b) { return a.y() < b.y(); });
    // Sorting by y keeps the check independent of the order visibleDecorationViews returns.
    // Section 0's card is its 390 × 70 row inset by 10 at the sides and 5 above and below; section
    // 1's covers three rows, 210 tall, less 10.
    EXPECT_EQ(frames[0], Rect(10, 5, 370, 60));
    EXPECT_EQ(frames[1], Rect(10, 75, 370, 200));
    // Cards lie under the cells.
    auto& subs = cv->subviews();
    auto index = [&](const View* v) { return std::find_if(subs.begin(), subs.end(), [&](auto& s) { return s.get() == v; }) - subs.begin(); };
    EXPECT_LT(index(cards[0].get()), index(cv->cellForItemAt({0, 0}).get()));
    EXPECT_EQ(cv->contentSize().height, 7 * 70);

    // A three-section grid (the last one left off) on a taller group.
    options->rows = {1, 3, 2};
    // reloadData makes the view ask the data source again, so the new counts, now three sections,
    // are used by the next layout pass.
    cv->setCollectionViewLayout(optionsLayout(120), false);
    cv->reloadData();
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->numberOfSections(), 3);
    EXPECT_EQ(cv->contentSize().height, 6 * 120);
    EXPECT_EQ(cv->visibleDecorationViews().size(), 3u);
}

TEST(CollectionView, SelectionHonoursShouldSelectAndKeepsTheOrder)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 375, 700));
    TestDriver driver(window);
    auto grid = std::make_shared<Grid>();
    auto cv = std::make_shared<CollectionView>(Rect(0, 0, 375, 700), std::make_shared<CollectionViewFlowLayout>());
    cv->registerClass<Thumb>("collectionCellAssetsInAlbum");
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    cv->setAllowsMultipleSelection(true);
    window->addSubview(cv);
    auto tapItem = [&](int item) {
        auto cell = cv->cellForItemAt({0, item});
        return cell && driver.tap(*cell);
    };
    ASSERT_TRUE(tapItem(4));
    ASSERT_TRUE(tapItem(1));
    ASSERT_TRUE(tapItem(7));
    ASSERT_TRUE(tapItem(2)); // a fourth pick is refused
    // The fourth tap reached its cell but shouldSelectItemAt refused it, so only the three
    // accepted picks remain, in the order they were tapped.
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}, {0, 1}, {0, 7}}));
    EXPECT_FALSE(cv->cellForItemAt({0, 2})->isSelected());
    EXPECT_TRUE(cv->cellForItemAt({0, 7})->isSelected());
    ASSERT_TRUE(tapItem(1)); // deselecting frees a place
    ASSERT_TRUE(tapItem(2));
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}, {0, 7}, {0, 2}}));
    EXPECT_EQ(grid->events, (std::vector<std::string>{"select 4", "select 1", "select 7", "deselect 1", "select 2"}));

    // Single selection: a new pick deselects the old one.
    grid->events.clear();
    // Turning multiple selection off leaves one item selected. It is cleared with deselectItemAt,
    // which adds no delegate event, so the recorded events begin with the taps below.
    cv->setAllowsMultipleSelection(false);
    EXPECT_EQ(cv->indexPathsForSelectedItems().size(), 1u);
    cv->deselectItemAt(cv->indexPathsForSelectedItems()[0], false);
    ASSERT_TRUE(tapItem(5));
    ASSERT_TRUE(tapItem(6));
    EXPECT_EQ(grid->events, (std::vector<std::string>{"select 5", "deselect 5", "select 6"}));
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 6}}));
}

TEST(CollectionView, ScrollingReusesCells)
{
    auto grid = std::make_shared<Grid>();
    grid->items = 300;
    auto cv = std::make_shared<CollectionView>(Rect(0, 0, 375, 600), std::make_shared<CollectionViewFlowLayout>());
    cv->registerClass<Thumb>("collectionCellAssetsInAlbum");
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    cv->layoutIfNeeded();
    std::size_t before = cv->visibleCells().size();
    // Rows are 125 apart (115 plus 10), starting at y 5, so row 23 ends at 2995, above the 3000
    // offset, and row 24 starts at 3005. Its first item, 24 × 3 = 72, is the first visible one.
    cv->setContentOffset({0, 3000});
    for (auto& ip : cv->indexPathsForVisibleItems()) {
        // A reused Thumb shows -1 after prepareForReuse, so a matching item proves cellForItemAt
        // configured each visible cell again.
        EXPECT_EQ(std::dynamic_pointer_cast<Thumb>(cv->cellForItemAt(ip))->item, ip.item());
    }
    EXPECT_LE(cv->visibleCells().size(), before + 3);
    EXPECT_EQ(cv->indexPathsForVisibleItems().front(), (IndexPath{0, 72}));
}
