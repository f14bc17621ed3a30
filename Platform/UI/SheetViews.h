#pragma once
// The building blocks of the platform's own sheets, drawn in the app's dark look (SheetTheme):
//   SheetHeader      the top of a sheet: a grabber, a leading text button (Cancel), a centred
//                    title and an optional trailing pill button (Send, Import ...).
//   PillButton       a capsule filled with the accent gradient (the one thing to do here).
//   SheetRow         one tappable row: an icon, a title, an optional subtitle, a chevron.
//   SheetList        a scrolling column of rows grouped in rounded cards, with section titles
//                    and a message shown when there is nothing to list.
#include "Platform/UI/Button.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/ScrollView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class Label;
class ImageView;

class PillButton : public Button {
public:
    PillButton();
    void draw(const Rect& rect, GraphicsContext& context) override;
    void stateDidChange() override;
    Size intrinsicContentSize() const override;
};

class SheetHeader : public View {
public:
    // `idPrefix` names the parts for tests: <prefix>.cancel, <prefix>.title, <prefix>.action.
    SheetHeader(const std::string& idPrefix, const std::string& title, const std::string& cancelTitle,
                std::optional<std::string> actionTitle);

    Button& cancelButton() const { return *cancel_; }
    // Null when the header has no trailing action.
    PillButton* actionButton() const { return action_.get(); }
    Label& titleLabel() const { return *title_; }
    // Whether the grabber (the short bar at the top of a card sheet) is drawn.
    void setShowsGrabber(bool shows);

    static constexpr double kHeight = 64;
    void layoutSubviews() override;
    void draw(const Rect& rect, GraphicsContext& context) override;

private:
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<PillButton> action_;
    bool grabber_ = true;
};

class SheetRow : public Control {
public:
    // `icon`: an image name of the resources, drawn in the row's icon colour.
    SheetRow(const std::string& identifier, const std::string& icon, const std::string& title,
             std::optional<std::string> subtitle = std::nullopt, bool chevron = false);

    Label& titleLabel() const { return *title_; }
    Label* subtitleLabel() const { return subtitle_.get(); }
    void setIconColor(const Color& color);
    void setTitleColor(const Color& color);
    // A checkmark at the trailing edge (the chosen item of a list).
    void setChecked(bool checked);
    bool isChecked() const { return checked_; }

    std::string accessibilityValue() const override;
    void layoutSubviews() override;
    void draw(const Rect& rect, GraphicsContext& context) override;
    void stateDidChange() override;

private:
    std::shared_ptr<ImageView> icon_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Label> subtitle_;
    std::shared_ptr<ImageView> chevron_;
    std::shared_ptr<ImageView> check_;
    bool checked_ = false;
};

class SheetList : public ScrollView {
public:
    SheetList();

    struct Section {
        std::string title; // empty: no title above the card
        std::vector<std::shared_ptr<SheetRow>> rows;
    };
    void setSections(std::vector<Section> sections);
    const std::vector<Section>& sections() const { return sections_; }
    // Shown in the middle when no section has a row.
    void setEmptyMessage(const std::string& message);
    // Space above the first section (for a search field laid over the list, for example).
    void setTopInset(double inset);

    void layoutSubviews() override;

private:
    std::vector<Section> sections_;
    std::vector<std::shared_ptr<View>> cards_;
    std::vector<std::shared_ptr<Label>> titles_;
    std::shared_ptr<Label> empty_;
    double topInset_ = 8;
};

} // namespace UI
