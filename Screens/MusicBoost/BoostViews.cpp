#include "Screens/MusicBoost/BoostViews.h"

#include "Screens/Export/BoostLevel.h"
#include "Toolkit/Theme.h"

#include <algorithm>

void BoostPanelContentView::layoutSubviews()
{
    UI::View::layoutSubviews();
    const double width = bounds().width();
    // On a wide screen the content keeps to a centred column.
    const double margin = std::max(Theme::kSpace24, (width - Theme::kMaxContentWidthTablet) / 2);
    grabber->setFrame({width / 2 - 18, 8, 36, 5});
    doneButton->setFrame({width - margin - 72 + 12, 20, 72, 44});
    heading->setFrame({margin, 24, width - 2 * margin - 72, 30});
    caption->setFrame({margin, 56, width - 2 * margin, 18});

    const double sliderTop = 92;
    const double columnWidth = 100;
    const UI::Rect container{width / 2 - columnWidth / 2, sliderTop, columnWidth, sliderHeight};
    containerView->setFrame(container);

    // Seven bars a side, each at the height of the level it stands for, so a bar lights just as
    // the fill reaches it; higher levels have wider bars, like a level meter.
    const double barHeight = 10;
    const double innerGap = 16;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double fraction = static_cast<double>(kBoostBarThresholds[i]) / 1000.0;
        const double centre = sliderTop + sliderHeight * (1 - fraction);
        const double y = std::clamp(centre - barHeight / 2, sliderTop, sliderTop + sliderHeight - barHeight);
        const double barWidth = 20 + 6 * static_cast<double>(i);
        if (bars[i].size() > 0)
            bars[i][0]->setFrame({width / 2 - columnWidth / 2 - innerGap - barWidth, y, barWidth, barHeight});
        if (bars[i].size() > 1)
            bars[i][1]->setFrame({width / 2 + columnWidth / 2 + innerGap, y, barWidth, barHeight});
    }

    const double saveTop = sliderTop + sliderHeight + Theme::kSpace32;
    saveButton->setFrame({margin, saveTop, width - 2 * margin, 52});
}
