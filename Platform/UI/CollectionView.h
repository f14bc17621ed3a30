#pragma once
// A scrolling grid of items in sections, placed by a layout (CollectionViewLayout.h), filled by a
// data source and tuned by a delegate (both held weakly). Only items in view have cells; cells
// and decoration views scrolled out are reused.
//
// Selection by tap: the delegate's should-select decides; in single selection a new selection
// deselects the previous item (did-deselect), in multiple selection a tap on a selected item
// deselects it. Selected index paths are kept in the order they were selected.
#include "Platform/UI/CollectionViewCell.h"
#include "Platform/UI/CollectionViewLayout.h"
#include "Platform/UI/ReusableCells.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableViewIndexPath.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView& /*collectionView*/) { return 1; }
    virtual int numberOfItemsInSection(CollectionView& collectionView, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAt(CollectionView& collectionView,
                                                              const IndexPath& indexPath) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldSelectItemAt(CollectionView& /*collectionView*/, const IndexPath& /*indexPath*/) { return true; }
    virtual void didSelectItemAt(CollectionView& /*collectionView*/, const IndexPath& /*indexPath*/) {}
    virtual bool shouldDeselectItemAt(CollectionView& /*collectionView*/, const IndexPath& /*indexPath*/) { return true; }
    virtual void didDeselectItemAt(CollectionView& /*collectionView*/, const IndexPath& /*indexPath*/) {}
    virtual void willDisplay(CollectionView& /*collectionView*/, CollectionViewCell& /*cell*/,
                             const IndexPath& /*indexPath*/) {}
};

// Answers a flow layout asks its collection view's delegate for (none: the layout's property).
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAt(CollectionView& /*collectionView*/, const IndexPath& /*indexPath*/)
    {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAt(CollectionView& /*collectionView*/, int /*section*/)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAt(CollectionView& /*collectionView*/, int /*section*/)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAt(CollectionView& /*collectionView*/,
                                                                      int /*section*/)
    {
        return std::nullopt;
    }
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(std::shared_ptr<CollectionViewLayout> layout = nullptr);
    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    // ---- Layout ----
    std::shared_ptr<CollectionViewLayout> collectionViewLayout() const { return layout_; }
    // Animated: the visible cells move to their new places.
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated);

    // ---- Data source and delegate (held weakly) ----
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll delegate.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

    // ---- Cells ----
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    template <class T> void registerClass(const std::string& reuseIdentifier)
    {
        registerCell(reuseIdentifier, [] { return std::make_shared<T>(); });
    }
    // A pooled cell (after prepareForReuse) or a new one; null, with a console line, when
    // nothing is registered under the identifier.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                            const IndexPath& indexPath);
    template <class T> std::shared_ptr<T> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath)
    {
        return std::dynamic_pointer_cast<T>(dequeueReusableCell(reuseIdentifier, indexPath));
    }

    // ---- Items ----
    void reloadData();
    int numberOfSections();
    int numberOfItemsInSection(int section);
    std::shared_ptr<CollectionViewCell> cellForItemAt(const IndexPath& indexPath);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::optional<IndexPath> indexPathForItemAt(const Point& contentPoint);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell);
    // Decoration views now shown (for tests and drawing checks).
    std::vector<std::shared_ptr<CollectionReusableView>> visibleDecorationViews();

    // ---- Selection ----
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return selected_; }
    // From code: no delegate calls.
    void selectItemAt(const IndexPath& indexPath, bool animated);
    void deselectItemAt(const IndexPath& indexPath, bool animated);
    // As a tap does it (delegate asked and told).
    void tapItemAt(const IndexPath& indexPath);

    void layoutSubviews() override;
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;

private:
    void loadIfNeeded();
    void prepareLayoutIfNeeded();
    void tile(bool animated = false);
    bool isSelected(const IndexPath& ip) const;
    bool validItem(const IndexPath& ip) const;

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    ReusableCellPool<CollectionViewCell> cells_;
    // Decoration views by element kind.
    ReusableCellPool<CollectionReusableView> decorationPool_;
    VisibleCells<CollectionViewCell> visible_;
    std::map<std::pair<std::string, IndexPath>, std::shared_ptr<CollectionReusableView>> decorations_;
    std::vector<int> counts_;
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> touchedItem_;
    Rect preparedBounds_;
    bool needsReload_ = true;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool tiling_ = false;
};

} // namespace UI
