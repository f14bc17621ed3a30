#pragma once
// A row of the creations list: the file's name, the date it was saved and its length, on a card.
// The cell has no behaviour of its own; its reuse identifier is "MyCreationTVC".
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/TableViewCell.h"

class MyCreationTVC : public UI::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MyCreationTVC";

    explicit MyCreationTVC(std::string reuseIdentifier = kReuseIdentifier);

    UI::Outlet<UI::Label> audioDate{"audioDate"};
    UI::Outlet<UI::Label> audioDuration{"audioDuration"};
    UI::Outlet<UI::Label> audioNameLbl{"audioNameLbl"};

    void layoutSubviews() override;
    void prepareForReuse() override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    // The swipe actions stand beside the card, as tall as it and as rounded.
    UI::Rect swipeActionsArea() const override;
    double swipeActionsCornerRadius() const override;

private:
    std::shared_ptr<UI::View> card_;
    std::shared_ptr<UI::ImageView> icon_;
};
