#pragma once
// Reusable views of a collection view: cells (items) and decoration views (such as a section's
// background card). Both come from factories registered by identifier or kind and are reused:
// prepareForReuse() runs before a view is handed out again.
#include "Platform/UI/View.h"

#include <memory>
#include <string>

namespace UI {

class CollectionReusableView : public View {
public:
    CollectionReusableView();
    explicit CollectionReusableView(const Rect& frame);
    ~CollectionReusableView() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    // The base resets alpha and transform; overrides call it.
    virtual void prepareForReuse();

private:
    std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();
    explicit CollectionViewCell(const Rect& frame);
    ~CollectionViewCell() override;

    View* contentView() const { return contentView_.get(); }
    std::shared_ptr<View> contentViewPtr() const { return contentView_; }
    bool isSelected() const { return selected_; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setSelected(bool selected);
    virtual void setHighlighted(bool highlighted);
    // Shown behind the content while selected (none by default).
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> selectedBackground_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace UI
