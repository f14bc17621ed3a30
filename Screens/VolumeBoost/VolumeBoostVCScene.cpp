// The scene "VolumeBoostVC": a header with the back button and the title, a line of help, the
// level slider's container in the middle between the two halves of the seven-bar meter (each bar
// is a pair of segments, one each side of the slider, widening towards the top), and the "Boost
// Audio" button in the signature gradient at the bottom.
#include "Screens/Common/ScreenHeader.h"
#include "Screens/VolumeBoost/VolumeBoostVC.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Screen.h"
#include "Toolkit/GradientPillButton.h"
#include "Toolkit/Theme.h"

namespace {

constexpr double kBarGap = 10;
constexpr double kMeterGap = 14;   // between the meter and the slider's column
constexpr double kColumnWidth = 100; // the level slider's column
constexpr double kButtonHeight = 56;

void pin(const std::shared_ptr<UI::View>& view) { view->setTranslatesAutoresizingMaskIntoConstraints(false); }

} // namespace

void VolumeBoostVC::loadView()
{
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("VolumeBoostVC");
    const auto safe = root->safeAreaLayoutGuide();
    auto self = std::static_pointer_cast<VolumeBoostVC>(shared_from_this());

    auto back = addScreenHeader(*root, "Boost Level", Theme::title(), "boostBackButton").back;
    auto help = std::make_shared<UI::Label>();
    help->setText("Drag the column up to make the song louder, up to ten times.");
    help->setFont(Theme::subtitle());
    help->setTextColor(Theme::textSecondary());
    help->setTextAlignment(UI::TextAlignment::Center);
    help->setNumberOfLines(2);

    auto container = std::make_shared<UI::View>();
    container->setAccessibilityIdentifier("boostSliderContainer");

    auto boost = std::make_shared<GradientPillButton>();
    boost->setTitle("Boost Audio");
    boost->titleLabel()->setFont(Theme::bodyEmphasis());
    boost->setAccessibilityIdentifier("boostAudioButton");

    for (const auto& v : {std::static_pointer_cast<UI::View>(help), std::static_pointer_cast<UI::View>(container),
                          std::static_pointer_cast<UI::View>(boost)}) {
        pin(v);
        root->addSubview(v);
    }

    const double columnHeight = UI::Screen::main().bounds().height() / 3;
    auto boostWidth = boost->widthAnchor().constraintEqualTo(root->widthAnchor(), -2 * Theme::kSpace24);
    boostWidth->setPriority(750);
    UI::LayoutConstraint::activate({
        help->topAnchor().constraintEqualTo(safe.topAnchor(), kScreenHeaderHeight + Theme::kSpace8),
        help->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        help->widthAnchor().constraintEqualToConstant(300),
        help->heightAnchor().constraintEqualToConstant(44),

        container->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        container->centerYAnchor().constraintEqualTo(root->centerYAnchor(), -Theme::kSpace16),
        container->widthAnchor().constraintEqualToConstant(kColumnWidth + 2 * Theme::kSpace8),
        container->heightAnchor().constraintEqualToConstant(columnHeight + Theme::kSpace32),

        boost->bottomAnchor().constraintEqualTo(safe.bottomAnchor(), -Theme::kSpace24),
        boost->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        boostWidth,
        boost->widthAnchor().constraintLessThanOrEqualToConstant(420),
        boost->heightAnchor().constraintEqualToConstant(kButtonHeight),
    });

    // The meter: bar i (0 the lowest) sits level with the i-th seventh of the column, one segment
    // each side of it, the higher bars wider.
    const double barHeight = (columnHeight - 6 * kBarGap) / 7;
    UI::OutletCollection<UI::View>* bars[] = {&view1, &view2, &view3, &view4, &view5, &view6, &view7};
    for (int i = 0; i < 7; ++i) {
        const double width = 24 + 8 * i;
        const double centreOffset = columnHeight / 2 - barHeight / 2 - i * (barHeight + kBarGap);
        std::vector<std::shared_ptr<UI::View>> pair;
        for (int side = 0; side < 2; ++side) {
            auto segment = std::make_shared<UI::View>();
            segment->setBackgroundColor(UI::Color::systemYellow().withAlpha(0.15));
            segment->layer().setCornerRadius(6);
            segment->setAccessibilityIdentifier("levelBar" + std::to_string(i + 1) + (side == 0 ? "L" : "R"));
            pin(segment);
            root->addSubview(segment);
            UI::LayoutConstraint::activate({
                segment->centerYAnchor().constraintEqualTo(container->centerYAnchor(), centreOffset),
                segment->widthAnchor().constraintEqualToConstant(width),
                segment->heightAnchor().constraintEqualToConstant(barHeight),
                side == 0 ? segment->trailingAnchor().constraintEqualTo(root->centerXAnchor(), -kColumnWidth / 2 - kMeterGap)
                          : segment->leadingAnchor().constraintEqualTo(root->centerXAnchor(), kColumnWidth / 2 + kMeterGap),
            });
            pair.push_back(segment);
        }
        *bars[i] = pair;
    }

    containerView = container;
    back->addTarget(self, &VolumeBoostVC::backClick, UI::ControlEvent::TouchUpInside);
    boost->addTarget(self, &VolumeBoostVC::boostAudioClick, UI::ControlEvent::TouchUpInside);
}
