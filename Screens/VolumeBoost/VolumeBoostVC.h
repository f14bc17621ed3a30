#pragma once
// The level picker: a full-screen modal on which the user sets how loud the playing song should
// be with the vertical level slider, shown on a seven-bar level meter. "Boost" hands the level to
// the delegate and closes; back closes without a word. Each presentation starts from the slider's
// saved progress. Its scene is "VolumeBoostVC" in "Main".
#include "Screens/VolumeBoost/VolumeBoostDelegate.h"

#include "Platform/UI/Control.h"
#include "Platform/UI/HostingController.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <array>
#include <memory>

class VolumeBoostVC : public UI::ViewController {
public:
    VolumeBoostVC();
    ~VolumeBoostVC() override;

    // ---- Outlets (the scene connects them) ----
    // The seven bars of the level meter, lowest first; the first two views of each are one bar.
    UI::OutletCollection<UI::View> view1{"view1"};
    UI::OutletCollection<UI::View> view2{"view2"};
    UI::OutletCollection<UI::View> view3{"view3"};
    UI::OutletCollection<UI::View> view4{"view4"};
    UI::OutletCollection<UI::View> view5{"view5"};
    UI::OutletCollection<UI::View> view6{"view6"};
    UI::OutletCollection<UI::View> view7{"view7"};
    // Hosts the level slider.
    std::shared_ptr<UI::View> containerView;

    // Receives the level on confirmation; held for the life of the presentation.
    std::shared_ptr<VolumeBoostDelegate> delegate;
    // The level now shown (progress x 100).
    int sliderVelue = 0;

    // ---- Actions ----
    void backClick(UI::Control& sender);
    void boostAudioClick(UI::Control& sender);
    // The slider moved to `progress` (0 to 10).
    void updateLevelMeter(double progress);

    void loadView() override;
    void viewDidLoad() override;

    // The level each bar needs to be lit, lowest bar first.
    static constexpr std::array<int, 7> kBarThresholds{100, 250, 400, 500, 670, 800, 980};
    // How many bars `level` lights.
    static int litBars(int level);
    // The hosting controller of the level slider (after the view loaded).
    const std::shared_ptr<UI::HostingController>& sliderHost() const { return sliderHost_; }

private:
    void setupVolumeSlider();
    void showLevel(int level);
    std::shared_ptr<UI::HostingController> sliderHost_;
};
