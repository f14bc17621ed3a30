#pragma once
// The vertical level slider of the boost screens: a rounded column that the user drags up and
// down. The filled height gives a progress from 0 to 10, reported to the host on every change of
// a drag; a white label riding on top of the fill shows it as a percentage (progress x 100).
//
// The slider is a declarative-style view whose state values redraw it when they change, shown
// through a hosting controller (hostVolumeSlider). Three process-wide saved values keep the
// last position, so that a new slider starts where the last one stopped.
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/HostingController.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <string>

// The last position of any slider, for the life of the process (0 until first written; never
// written to disk). The home screen sets all three to 0 before it opens the music picker; the
// level picker starts from savedSliderProgress x 100.
extern double savedSliderHeight;
extern double savedSliderProgress;
extern double savedLastDragValue;

class VolumeSlider : public UI::DeclarativeView {
public:
    using ValueChange = std::function<void(double progress)>;

    // Hosts pass a third of the main screen's height as `maxHeight` and 0 for the others.
    VolumeSlider(double maxHeight, double sliderHeight, double sliderProgress, double lastDrageVelue,
                 ValueChange onValueChange);
    ~VolumeSlider() override;

    // ---- State ----
    // Height of the track (points).
    double maxHeight() const { return maxHeight_.get(); }
    // Filled height, within 0 ... maxHeight.
    double sliderHeight() const { return sliderHeight_.get(); }
    // sliderHeight / maxHeight x 10, never above 10 (0 when maxHeight is not positive).
    double sliderProgress() const { return sliderProgress_.get(); }
    // Filled height at the end of the last drag; each drag starts from it.
    double lastDrageVelue() const { return lastDrageVelue_.get(); }

    // ---- What it shows ----
    // The truncated progress x 100 followed by "%".
    std::string percentageText() const;
    // Vertical offset of the label from the column's bottom: -sliderHeight, but never higher than
    // 105 points below the top of the track.
    double labelOffset() const;
    UI::View& column() const { return *column_; }
    UI::View& fill() const { return *fill_; }
    UI::View& labelBackground() const { return *pill_; }
    UI::Label& percentageLabel() const { return *label_; }

    // ---- Events (delivered by the drag gesture and the hosting controller) ----
    // A change of a drag, `translation` points downwards from where the drag started.
    void dragChanged(double translation);
    void dragEnded();
    // Restores the saved position when all three saved values are non-zero, otherwise saves the
    // current one. The host is not told.
    void onAppear() override;

    void stateDidChange() override;
    void layoutSubviews() override;

private:
    void writeSavedValues() const;
    void handlePan(UI::GestureRecognizer& recognizer);

    UI::State<double> maxHeight_;
    UI::State<double> sliderHeight_;
    UI::State<double> sliderProgress_;
    UI::State<double> lastDrageVelue_;
    ValueChange onValueChange_;

    std::shared_ptr<UI::View> stack_;
    std::shared_ptr<UI::View> glow_;
    std::shared_ptr<UI::View> column_;
    std::shared_ptr<UI::View> track_;
    std::shared_ptr<UI::View> fill_;
    std::shared_ptr<UI::View> pill_;
    std::shared_ptr<UI::Label> label_;
    std::shared_ptr<UI::PanGestureRecognizer> pan_;
};

// Embeds `slider` in `screen` the way both boost screens do: a hosting controller whose root view
// is the slider becomes a child of `screen`, its view is pinned on all four edges to
// `containerView` (a view of the screen), and the child is told it moved to `screen`.
std::shared_ptr<UI::HostingController> hostVolumeSlider(UI::ViewController& screen, UI::View& containerView,
                                                        std::shared_ptr<VolumeSlider> slider);
