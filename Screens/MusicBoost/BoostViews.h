#pragma once
// The boost panel's content: it places the level slider between its two columns of level bars.
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <array>
#include <memory>
#include <vector>

// The boost panel's content, laid out from its top so the panel can slide over it: a grabber,
// the heading with its Done button, the level slider's container flanked by the seven level
// bars on each side (the lowest bar first), the gain caption and the Save button.
class BoostPanelContentView : public UI::View {
public:
    std::shared_ptr<UI::View> grabber;
    std::shared_ptr<UI::Label> heading;
    std::shared_ptr<UI::Label> caption;
    std::shared_ptr<UI::Button> doneButton;
    std::shared_ptr<UI::View> containerView;
    std::array<std::vector<std::shared_ptr<UI::View>>, 7> bars;
    std::shared_ptr<UI::Button> saveButton;
    double sliderHeight = 280;

    void layoutSubviews() override;
};
