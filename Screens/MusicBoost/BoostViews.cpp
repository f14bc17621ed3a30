#include "Screens/MusicBoost/BoostViews.h"

#include "Toolkit/Theme.h"

#include <algorithm>

AccentButton::AccentButton() : UI::Button(UI::ButtonType::Custom)
{
    gradient_->setColors(Theme::accentGradient());
    gradient_->setStartPoint({0, 0.5});
    gradient_->setEndPoint({1, 0.5});
    layer().insertSublayer(gradient_, 0);
    setClipsToBounds(true);
    setTitleColor(Theme::onAccent());
    setTitleColor(Theme::onAccent(), UI::ControlState::Highlighted);
    if (auto* label = titleLabel()) label->setFont(Theme::bodyEmphasis());
}

void AccentButton::layoutSubviews()
{
    UI::Button::layoutSubviews();
    UI::View::performWithoutAnimation([this] {
        gradient_->setFrame(bounds());
        layer().setCornerRadius(bounds().height() / 2);
    });
}

void BoostPanelContentView::layoutSubviews()
{
    UI::View::layoutSubviews();
    const double width = bounds().width();
    const double margin = Theme::kSpace24;
    grabber->setFrame({width / 2 - 18, 8, 36, 5});
    doneButton->setFrame({width - margin - 72 + 12, 20, 72, 44});
    heading->setFrame({margin, 24, width - 2 * margin - 72, 30});
    caption->setFrame({margin, 56, width - 2 * margin, 18});

    const double sliderTop = 92;
    const double columnWidth = 100;
    containerView->setFrame({width / 2 - columnWidth / 2, sliderTop, columnWidth, sliderHeight});

    // Seven bars a side, from the bottom up, growing wider like a level meter.
    const double gap = 8;
    const double barHeight = std::max(4.0, (sliderHeight - 6 * gap) / 7);
    const double innerGap = 20;
    const double room = std::max(24.0, width / 2 - columnWidth / 2 - innerGap - margin);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double y = sliderTop + sliderHeight - (static_cast<double>(i) + 1) * barHeight - static_cast<double>(i) * gap;
        const double barWidth = std::min(room, 28 + 8 * static_cast<double>(i));
        if (bars[i].size() > 0)
            bars[i][0]->setFrame({width / 2 - columnWidth / 2 - innerGap - barWidth, y, barWidth, barHeight});
        if (bars[i].size() > 1)
            bars[i][1]->setFrame({width / 2 + columnWidth / 2 + innerGap, y, barWidth, barHeight});
    }

    const double saveTop = sliderTop + sliderHeight + Theme::kSpace32;
    saveButton->setFrame({margin, saveTop, width - 2 * margin, 52});
}
