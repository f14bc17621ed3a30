/*
 * Keeps the level shown on the meter in step with the vertical level slider. Each slider move
 * becomes a whole level (progress × 100), which is stored in sliderVelue and lights each bar whose
 * threshold it reaches. Boost hands sliderVelue to the delegate and dismisses; back only
 * dismisses.
 */
#include "Screens/VolumeBoost/VolumeBoostVC.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Screen.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/VolumeSlider.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Progress x 100, the fraction dropped.
int levelForProgress(double progress)
{
    // Truncates toward zero, so progress 2.679 gives 267. NaN or infinity gives 0, and the clamp
    // keeps the cast to int in range.
    const double level = std::trunc(progress * 100);
    if (!std::isfinite(level)) return 0;
    return static_cast<int>(std::clamp(level, -1.0e9, 1.0e9));
}

} // namespace

VolumeBoostVC::VolumeBoostVC() = default;
VolumeBoostVC::~VolumeBoostVC() = default;

void VolumeBoostVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    setupVolumeSlider();
    // At level 0, sliderVelue also stays 0.
    const int level = levelForProgress(savedSliderProgress);
    if (level == 0) return; // the bars keep the scene's look
    sliderVelue = level;
    showLevel(level);
}

void VolumeBoostVC::setupVolumeSlider()
{
    std::weak_ptr<VolumeBoostVC> weak = std::static_pointer_cast<VolumeBoostVC>(shared_from_this());
    // Captures a weak pointer so the slider's callback neither keeps the controller alive nor runs
    // after it is gone. The column is a third of the screen's height.
    auto slider = std::make_shared<VolumeSlider>(UI::Screen::main().bounds().height() / 3, 0, 0, 0, [weak](double progress) {
        if (auto self = weak.lock()) self->updateLevelMeter(progress);
    });
    sliderHost_ = hostVolumeSlider(*this, *containerView, slider);
}

void VolumeBoostVC::updateLevelMeter(double progress)
{
    const int level = levelForProgress(progress);
    Foundation::log(std::to_string(level) + "%");
    sliderVelue = level;
    showLevel(level);
}

int VolumeBoostVC::litBars(int level)
{
    int lit = 0;
    for (int threshold : kBarThresholds) {
        if (level >= threshold) ++lit;
    }
    return lit;
}

void VolumeBoostVC::showLevel(int level)
{
    const UI::OutletCollection<UI::View>* bars[] = {&view1, &view2, &view3, &view4, &view5, &view6, &view7};
    const UI::Color yellow = UI::Color::systemYellow();
    for (std::size_t i = 0; i < 7; ++i) {
        // A bar is fully yellow once the level reaches its threshold and 15% alpha otherwise; for
        // example, 500 lights the four lowest bars (100, 250, 400, 500).
        const UI::Color colour = level >= kBarThresholds[i] ? yellow : yellow.withAlpha(0.15);
        for (std::size_t v = 0; v < 2 && v < bars[i]->size(); ++v) (*bars[i])[v].setBackgroundColor(colour);
    }
}

void VolumeBoostVC::backClick(UI::Control& sender)
{
    std::weak_ptr<VolumeBoostVC> weak = std::static_pointer_cast<VolumeBoostVC>(shared_from_this());
    animateButtonPress(sender, [weak] {
        if (auto self = weak.lock()) self->dismiss(true);
    });
}

void VolumeBoostVC::boostAudioClick(UI::Control& sender)
{
    std::weak_ptr<VolumeBoostVC> weak = std::static_pointer_cast<VolumeBoostVC>(shared_from_this());
    animateButtonPress(sender, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Without a delegate the picker still dismisses.
        if (self->delegate) self->delegate->didSelectBoostLevel(self->sliderVelue);
        self->dismiss(true);
    });
}
