#pragma once
// The saved-file player: plays one file of the output folder with the item player, shows its name,
// a seek slider with the elapsed and total times and a play/pause button, and hands the file to
// the share sheet, with a bottom banner. Opened after an export (it confirms the save with a toast and returns to the
// home screen) or from the creations list (no toast; it returns to the list).
//
// Its scene is "PlayerVC" in the "Main" storyboard; the opener sets songUrl before the push.
#include "Platform/Foundation/URL.h"
#include "Platform/Media/Player.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/ViewController.h"
#include "Screens/BannerPlacement.h"

#include <memory>
#include <optional>

// Whether the player now opening (or open) was opened from the creations list: none at launch, set
// to true by the list just before it pushes the player, set to false by that player's back button.
extern std::optional<bool> isFromMyCreation;

class PlayerVC : public UI::ViewController, public BannerAdHost {
public:
    PlayerVC();
    ~PlayerVC() override;

    // ---- Outlets (the scene connects them) ----
    // Room kept free under the content for the bottom banner.
    UI::Outlet<UI::LayoutConstraint> bottomConstain{"bottomConstain"};
    // Seek slider, 0 to the duration in seconds.
    UI::Outlet<UI::Slider> audiSlider{"audiSlider"};
    UI::Outlet<UI::Label> maxLbl{"maxLbl"};
    UI::Outlet<UI::Label> minLbl{"minLbl"};
    // Selected means playing.
    UI::Outlet<UI::Button> playpauseBtn{"playpauseBtn"};
    UI::Outlet<UI::Label> musicName{"musicName"};
    // The scene's artwork; the screen itself does not change it.
    UI::Outlet<UI::ImageView> musicImage{"musicImage"};

    // ---- Input and state ----
    // The file to play; set by the opener before the view loads.
    std::optional<Foundation::URL> songUrl;
    std::shared_ptr<Media::Player> player;
    Media::Player::ObserverToken timeObserver;

    // ---- Actions ----
    // Pause while the thumb moves; seek (to whole seconds) and follow the play button at the lift.
    void musicSliderVelueChange(UI::Control& sender, const UI::Event* event);
    void playpauseBtnClick(UI::Control& sender);
    void shareClick(UI::Control& sender);
    void backClick(UI::Control& sender);

    void loadView() override;
    void viewDidLoad() override;

    // The toast text and delay of the saved-file confirmation.
    static constexpr const char* kSavedToastMessage = "audio Saved into Files";
    static constexpr double kSavedToastDelay = 1.0;

protected:
    std::shared_ptr<UI::LayoutConstraint> bannerBottomConstraint() const override
    {
        return bottomConstain.isConnected() ? bottomConstain.ptr() : nullptr;
    }

private:
    void startPlayback(const Foundation::URL& url);
    void installPeriodicObserver(const std::shared_ptr<UI::Slider>& slider);
};
