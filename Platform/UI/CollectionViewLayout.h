#pragma once
// Layouts of a collection view: where each item (and each decoration view) goes.
//
// Flow layout: items in lines across the scrolling direction, lines one after another; each line
// holds as many items as fit with the minimum inter-item spacing, and the free room of a full
// line is shared out between its items; the last line of a section keeps the minimum spacing.
// Item size, spacings and section insets come from the layout's properties or, per item and
// section, from a delegate that adopts CollectionViewDelegateFlowLayout.
//
// Compositional layout (the part of it screens use): each section stacks groups vertically; a
// group is a row (horizontal) or column (vertical) of items whose sizes are fractions of the
// group or absolute; a section may carry background decoration views, one per section, inset
// from the section's frame.
#include "Platform/UI/CollectionViewCell.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/TableViewIndexPath.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class CollectionView;

struct CollectionViewLayoutAttributes {
    enum class Category { Cell, Decoration };
    Category category = Category::Cell;
    IndexPath indexPath;
    std::string elementKind; // decoration views
    Rect frame;
    int zIndex = 0;          // lower draws first
};

class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout();

    // Computes the layout for the collection's current counts and size.
    virtual void prepare(CollectionView& collectionView) = 0;
    virtual Size collectionViewContentSize() const { return contentSize_; }
    // Everything that intersects `rect` (content coordinates).
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(const Rect& rect) const;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath) const;
    // Whether a change of the collection's bounds needs a new layout (the default: a new width).
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& oldBounds, const Rect& newBounds) const;
    // The collection prepares the layout again before its next layout pass.
    void invalidateLayout();
    bool isValid() const { return valid_; }

    using DecorationFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerDecorationView(const std::string& elementKind, DecorationFactory factory);
    template <class T> void registerDecorationClass(const std::string& elementKind)
    {
        registerDecorationView(elementKind, [] { return std::make_shared<T>(); });
    }
    std::shared_ptr<CollectionReusableView> makeDecorationView(const std::string& elementKind) const;

protected:
    // For subclasses: store the result of prepare().
    void setPrepared(std::vector<CollectionViewLayoutAttributes> attributes, Size contentSize);

private:
    friend class CollectionView;
    std::vector<CollectionViewLayoutAttributes> attributes_;
    std::map<IndexPath, std::size_t> itemIndex_;
    std::map<std::string, DecorationFactory> decorations_;
    Size contentSize_;
    bool valid_ = false;
    std::weak_ptr<View> owner_;
};

// ---- Flow layout ----

class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    enum class ScrollDirection { Vertical, Horizontal };
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;

    void prepare(CollectionView& collectionView) override;
};

// ---- Compositional layout ----

struct CollectionLayoutDimension {
    enum class Kind { FractionalWidth, FractionalHeight, Absolute };
    Kind kind = Kind::FractionalWidth;
    double value = 1;
    static CollectionLayoutDimension fractionalWidth(double f) { return {Kind::FractionalWidth, f}; }
    static CollectionLayoutDimension fractionalHeight(double f) { return {Kind::FractionalHeight, f}; }
    static CollectionLayoutDimension absolute(double points) { return {Kind::Absolute, points}; }
    // The length in a container of `container` size.
    double resolve(const Size& container) const;
};

struct CollectionLayoutSize {
    CollectionLayoutDimension width;
    CollectionLayoutDimension height;
};

struct CollectionLayoutItem {
    CollectionLayoutSize size;
    EdgeInsets contentInsets;
    static CollectionLayoutItem make(const CollectionLayoutSize& size) { return {size, {}}; }
};

struct CollectionLayoutGroup {
    enum class Axis { Horizontal, Vertical };
    Axis axis = Axis::Horizontal;
    CollectionLayoutSize size;
    std::vector<CollectionLayoutItem> subitems;
    double interItemSpacing = 0;
    EdgeInsets contentInsets;
    static CollectionLayoutGroup horizontal(const CollectionLayoutSize& size, std::vector<CollectionLayoutItem> subitems)
    {
        return {Axis::Horizontal, size, std::move(subitems), 0, {}};
    }
    static CollectionLayoutGroup vertical(const CollectionLayoutSize& size, std::vector<CollectionLayoutItem> subitems)
    {
        return {Axis::Vertical, size, std::move(subitems), 0, {}};
    }
};

struct CollectionLayoutDecorationItem {
    std::string elementKind;
    EdgeInsets contentInsets;
    int zIndex = -1;
    static CollectionLayoutDecorationItem background(const std::string& elementKind) { return {elementKind, {}, -1}; }
};

struct CollectionLayoutSection {
    CollectionLayoutGroup group;
    double interGroupSpacing = 0;
    EdgeInsets contentInsets;
    std::vector<CollectionLayoutDecorationItem> decorationItems;
    // Only vertical stacking is supported; a section asking for orthogonal scrolling is laid out
    // the same way.
    bool orthogonalScrolling = false;
};

class CollectionViewCompositionalLayout : public CollectionViewLayout {
public:
    // One description for every section.
    explicit CollectionViewCompositionalLayout(CollectionLayoutSection section);
    // A description per section index.
    explicit CollectionViewCompositionalLayout(std::function<CollectionLayoutSection(int section)> provider);

    void prepare(CollectionView& collectionView) override;

private:
    std::function<CollectionLayoutSection(int)> provider_;
};

} // namespace UI
