#pragma once
// A row of a table view. Subviews go in contentView(); the default look has a text label and an
// image view (made on first use). A cell is reused for other rows: prepareForReuse() runs before
// the table hands it out again, and subclasses clear their row's content there.
#include "Platform/UI/View.h"

#include <memory>
#include <string>

namespace UI {

class Label;
class ImageView;

enum class TableViewCellSelectionStyle { None, Default, Gray };

class TableViewCell : public View {
public:
    explicit TableViewCell(std::string reuseIdentifier = {});
    ~TableViewCell() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }

    View* contentView() const { return contentView_.get(); }
    std::shared_ptr<View> contentViewPtr() const { return contentView_; }
    // The default content: a label after an optional image, made on first use.
    Label* textLabel();
    ImageView* imageView();

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setSelected(bool selected, bool animated = false);
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Called before the table hands the cell out for another row. The base clears the
    // highlight, the selection and any swipe offset; overrides call it.
    virtual void prepareForReuse();

    // The height the cell wants at `width` (rows of automatic height). The default fits the text
    // label, at least 44 points; cells with content of their own override it.
    virtual double preferredHeight(double width);

    // Where the row's swipe actions stand (the cell's coordinates) and the radius of their
    // corners. The default is the whole row with square corners; a cell drawn as an inset, rounded
    // card gives the card's frame and radius, so the actions beside it match it.
    virtual Rect swipeActionsArea() const { return bounds(); }
    virtual double swipeActionsCornerRadius() const { return 0; }

    void layoutSubviews() override;

    static constexpr double kDefaultHeight = 44;
    static constexpr double kMargin = 16;

private:
    void updateSelectionLook();
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> selectionBackground_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace UI
