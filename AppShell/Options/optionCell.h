#pragma once
// One row of the options grid: the row's image on a small tile, its title, a chevron, and a
// divider line under the row (the grid hides it on the last row of a section).
#include "Platform/UI/CollectionViewCell.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <memory>

class optionCell : public UI::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "optionCell";

    optionCell();

    // Outlets.
    std::shared_ptr<UI::ImageView> optionImage;
    std::shared_ptr<UI::Label> optionTypeName;
    std::shared_ptr<UI::ImageView> dividerView;

    void layoutSubviews() override;
    void setHighlighted(bool highlighted) override;
    void prepareForReuse() override;

    // Horizontal room between the cell's edge and its section card (the card's side inset).
    static constexpr double kCardInset = 10;

private:
    std::shared_ptr<UI::View> tile_;
    std::shared_ptr<UI::ImageView> chevron_;
    std::shared_ptr<UI::View> highlight_;
};
