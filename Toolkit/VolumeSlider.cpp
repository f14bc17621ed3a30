/*
 * Implements the vertical level slider: a pan on the column becomes a filled height, a progress
 * and a label position. During a drag, dragChanged receives the pan's cumulative translation and
 * measures it from lastDrageVelue. It clamps the height, recomputes progress, tells the host and
 * writes the three process-wide saved values. dragEnded then commits the height as the start of
 * the next drag. stateDidChange refreshes the label text, and layoutSubviews places the column,
 * fill, glow and label pill from the current state.
 */
#include "Toolkit/VolumeSlider.h"

#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/ViewController.h"
#include "Toolkit/Extensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Shared by every slider in the process; written on each drag change, at each drag end and by
// onAppear.
double savedSliderHeight = 0;
double savedSliderProgress = 0;
double savedLastDragValue = 0;

namespace {

constexpr double kColumnWidth = 100;
constexpr double kColumnCornerRadius = 35;
constexpr double kLabelInnerPadding = 10;
constexpr double kLabelOuterPadding = 30;
constexpr double kLabelCornerRadius = 20;
// The label's lower edge (outer padding included) stays this far below the top of the track.
constexpr double kLabelTopReserve = 105;
// Progress of a full track; a half-filled track gives 5.
constexpr double kMaxProgress = 10;

// A colour of the catalogue; the names are the colours' hexadecimal values.
UI::Color catalogColor(const char* name) { return UI::Color::named(name).value_or(colorFromHex(name)); }

// Example: a height of 150 in a 300-point track gives 150 / 300 x 10 = 5. Any overshoot is capped
// at 10.
double progressFor(double height, double maxHeight)
{
    // A track without height has no progress (the division would give NaN or infinity).
    if (!(maxHeight > 0)) return 0;
    return std::min(height / maxHeight * kMaxProgress, kMaxProgress);
}

// The fill: a diagonal gradient from the top leading to the bottom trailing corner.
class FillView : public UI::View {
public:
    FillView()
    {
        gradient_->setColors({catalogColor("27DAFB"), catalogColor("54FF94")});
        gradient_->setStartPoint({0, 0});
        gradient_->setEndPoint({1, 1});
        layer().addSublayer(gradient_);
    }
    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        // Set without animation, so the gradient follows the fill's new bounds immediately instead
        // of animating towards them.
        UI::View::performWithoutAnimation([this] { gradient_->setFrame(bounds()); });
    }

private:
    std::shared_ptr<UI::GradientLayer> gradient_ = UI::GradientLayer::make();
};

} // namespace

VolumeSlider::VolumeSlider(double maxHeight, double sliderHeight, double sliderProgress, double lastDrageVelue,
                           ValueChange onValueChange)
    : maxHeight_(*this, maxHeight), sliderHeight_(*this, sliderHeight), sliderProgress_(*this, sliderProgress),
      lastDrageVelue_(*this, lastDrageVelue), onValueChange_(std::move(onValueChange))
{
    setBackgroundColor(catalogColor("0C0C0F"));

    stack_ = std::make_shared<UI::View>();
    column_ = std::make_shared<UI::View>();
    column_->setClipsToBounds(true);
    column_->layer().setCornerRadius(kColumnCornerRadius);
    track_ = std::make_shared<UI::View>();
    track_->setBackgroundColor(UI::Color::grayColor().withAlpha(0.15));
    fill_ = std::make_shared<FillView>();
    column_->addSubview(track_);
    column_->addSubview(fill_);

    pill_ = std::make_shared<UI::View>();
    pill_->setBackgroundColor(UI::Color::whiteColor());
    pill_->setClipsToBounds(true);
    pill_->layer().setCornerRadius(kLabelCornerRadius);
    label_ = std::make_shared<UI::Label>();
    label_->setFont(UI::Font::systemFont(UI::Font::kDefaultSize, UI::FontWeight::Semibold));
    label_->setTextColor(UI::Color::blackColor());
    label_->setTextAlignment(UI::TextAlignment::Center);
    pill_->addSubview(label_);

    // A soft accent glow around the filled part, behind the column.
    glow_ = std::make_shared<UI::View>();
    glow_->setBackgroundColor(catalogColor("3FEDC8"));
    glow_->layer().setCornerRadius(kColumnCornerRadius);
    glow_->layer().setShadowColor(catalogColor("3FEDC8"));
    glow_->layer().setShadowRadius(18);
    glow_->layer().setShadowOffset({0, 0});
    glow_->layer().setShadowOpacity(0.45);
    glow_->setUserInteractionEnabled(false);

    // The order of adding sets the stacking: the glow at the back, then the column, then the pill
    // on top.
    stack_->addSubview(glow_);
    stack_->addSubview(column_);
    stack_->addSubview(pill_);
    addSubview(stack_);

    // The drag covers the column with its label and starts with the touch.
    pan_ = std::make_shared<UI::PanGestureRecognizer>([this](UI::GestureRecognizer& g) { handlePan(g); });
    pan_->minimumDistance = 0;
    stack_->addGestureRecognizer(pan_);

    // Gives the label its first text; later texts come from stateDidChange.
    label_->setText(percentageText());
}

VolumeSlider::~VolumeSlider()
{
    // The recogniser may outlive this view only inside a touch delivery; it must not call back.
    pan_->removeAllTargets();
}

std::string VolumeSlider::percentageText() const
{
    const double percent = sliderProgress() * 100;
    // Only values a host could pass in by mistake lie outside the integer range.
    const bool representable = std::isfinite(percent) && std::abs(percent) < 9.0e18;
    // The cast truncates toward zero: progress 0.579 gives 57.9 and prints "57%". The 9.0e18 bound
    // stays below the largest long long, and NaN or infinity prints "0%".
    const long long whole = representable ? static_cast<long long>(percent) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld%%", whole);
    return text;
}

double VolumeSlider::labelOffset() const
{
    // Example with a 300-point track: a fill of 100 gives -100, so the label rides on the fill. At
    // a fill of 195 or more the offset stops at 105 - 300 = -195.
    if (sliderHeight() < maxHeight() - kLabelTopReserve) return -sliderHeight();
    return kLabelTopReserve - maxHeight();
}

void VolumeSlider::dragChanged(double translation)
{
    // The translation is cumulative from the drag's start and positive downwards. Dragging up 40
    // points from a committed 100 therefore gives 140. lastDrageVelue stays unchanged until
    // dragEnded.
    double height = lastDrageVelue() - translation;
    if (height > maxHeight()) height = maxHeight();
    // Clamped to 0 ... maxHeight. With a negative maxHeight the lower bound is applied last, so
    // the height ends at 0.
    if (height < 0) height = 0;
    sliderHeight_ = height;
    sliderProgress_ = progressFor(height, maxHeight());
    // The host hears every change, before the saved values are written.
    if (onValueChange_) onValueChange_(sliderProgress());
    writeSavedValues();
}

void VolumeSlider::dragEnded()
{
    // Clamping again keeps the committed start of the next drag within the track.
    double height = std::min(sliderHeight(), maxHeight());
    height = std::max(height, 0.0);
    sliderHeight_ = height;
    // The next drag measures its translation from this height.
    lastDrageVelue_ = height;
    writeSavedValues();
}

void VolumeSlider::onAppear()
{
    // A zero in any saved value counts as nothing saved. A slider last stopped at the very bottom
    // is therefore not restored, and the current values are saved instead.
    if (savedSliderHeight != 0 && savedSliderProgress != 0 && savedLastDragValue != 0) {
        sliderHeight_ = savedSliderHeight;
        sliderProgress_ = savedSliderProgress;
        lastDrageVelue_ = savedLastDragValue;
    } else {
        writeSavedValues();
    }
}

void VolumeSlider::writeSavedValues() const
{
    savedSliderHeight = sliderHeight();
    savedSliderProgress = sliderProgress();
    savedLastDragValue = lastDrageVelue();
}

void VolumeSlider::stateDidChange()
{
    // The label text is refreshed before the base class handles the change.
    label_->setText(percentageText());
    UI::DeclarativeView::stateDidChange();
}

void VolumeSlider::handlePan(UI::GestureRecognizer& recognizer)
{
    auto& pan = static_cast<UI::PanGestureRecognizer&>(recognizer);
    switch (pan.state()) {
    case UI::GestureState::Began:
    case UI::GestureState::Changed:
        // Began is handled like Changed, so the first touch already applies the drag. Its
        // translation of 0 reapplies lastDrageVelue and reports it to the host.
        dragChanged(pan.translationIn(stack_.get()).y);
        break;
    case UI::GestureState::Ended:
    case UI::GestureState::Cancelled:
        // A cancelled drag is committed just like a finished one.
        dragEnded();
        break;
    default:
        break;
    }
}

void VolumeSlider::layoutSubviews()
{
    UI::View::layoutSubviews();
    // The column is centred in the safe part of the view.
    const UI::Rect area = bounds().insetBy(safeAreaInsets());
    // A negative track height is laid out as 0.
    const double height = std::max(maxHeight(), 0.0);
    // Example: in a 400-point-tall safe area, a 300-point track starts 50 points below the area's
    // top.
    stack_->setFrame({area.midX() - kColumnWidth / 2, area.midY() - height / 2, kColumnWidth, height});
    column_->setFrame({0, 0, kColumnWidth, height});
    track_->setFrame(column_->bounds());
    const double filled = std::clamp(sliderHeight(), 0.0, height);
    // The fill grows upwards from the column's bottom: a 120-point fill in a 300-point column
    // starts at y 180. The glow gets the same frame and is hidden when nothing is filled.
    fill_->setFrame({0, height - filled, kColumnWidth, filled});
    glow_->setFrame({0, height - filled, kColumnWidth, filled});
    glow_->setHidden(filled <= 0);

    const UI::Size text = label_->intrinsicContentSize();
    const double pillWidth = text.width + 2 * kLabelInnerPadding;
    const double pillHeight = text.height + 2 * kLabelInnerPadding;
    // labelOffset is negative, measured up from the column's bottom, and the pill's bottom sits 30
    // points above that point. With a 100-point fill in a 300-point column, the pill ends at y
    // 170.
    const double pillBottom = height + labelOffset() - kLabelOuterPadding;
    pill_->setFrame({kColumnWidth / 2 - pillWidth / 2, pillBottom - pillHeight, pillWidth, pillHeight});
    // The label sits inside the pill at the inner padding, at its own intrinsic size.
    label_->setFrame({kLabelInnerPadding, kLabelInnerPadding, text.width, text.height});
}

std::shared_ptr<UI::HostingController> hostVolumeSlider(UI::ViewController& screen, UI::View& containerView,
                                                        std::shared_ptr<VolumeSlider> slider)
{
    auto host = std::make_shared<UI::HostingController>(std::move(slider));
    // The child is added before its view is inserted, and didMove comes only after the constraints
    // are active: addChild, then add the view, then didMove.
    screen.addChild(host);
    auto hosted = host->view();
    containerView.addSubview(hosted);
    // Turned off so that the four edge constraints alone size the hosted view.
    hosted->setTranslatesAutoresizingMaskIntoConstraints(false);
    UI::LayoutConstraint::activate({
        hosted->leadingAnchor().constraintEqualTo(containerView.leadingAnchor()),
        hosted->trailingAnchor().constraintEqualTo(containerView.trailingAnchor()),
        hosted->topAnchor().constraintEqualTo(containerView.topAnchor()),
        hosted->bottomAnchor().constraintEqualTo(containerView.bottomAnchor()),
    });
    host->didMove(&screen);
    return host;
}
