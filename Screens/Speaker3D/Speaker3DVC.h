#pragma once
// The 3D speaker screen: plays one audio file imported from Files through the shared player and
// lets the user place the sound source around the listener with six direction buttons and a
// back-direction button, three position sliders mirrored by a ball, a progress slider with its
// times, play/pause, a show/hide panel and a bottom banner. Back returns to the home screen.
//
// The opener sets audioFileURL, currentPlayingMusic (an asset of the same file) and image (the
// file's artwork, or none) before pushing it. Main thread only.
#include "AudioEngine/RSAudioPlayer.h"
#include "Screens/BannerPlacement.h"

#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/ViewController.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class CustomAudioNode;

class Speaker3DVC : public UI::ViewController, public BannerAdHost {
public:
    Speaker3DVC();
    ~Speaker3DVC() override;

    // ---- Outlets (set by the scene) ----
    UI::Outlet<UI::View> musicView{"musicView"};
    UI::Outlet<UI::Button> boomBtna{"boomBtna"};
    UI::Outlet<UI::LayoutConstraint> viewGeight{"viewGeight"};
    UI::Outlet<UI::ImageView> musicImage{"musicImage"};
    UI::Outlet<UI::Button> topRightBtn{"topRightBtn"};
    UI::Outlet<UI::Button> backSliide{"backSliide"};
    UI::Outlet<UI::Button> bottomRight{"bottomRight"};
    UI::Outlet<UI::Button> bottomLeft{"bottomLeft"};
    UI::Outlet<UI::Button> rightBtn{"rightBtn"};
    UI::Outlet<UI::Button> buttonPlayPauseMusic{"buttonPlayPauseMusic"};
    UI::Outlet<UI::View> viewMusicPlayerControls{"viewMusicPlayerControls"};
    UI::Outlet<UI::Label> songNameLbl{"songNameLbl"};
    UI::Outlet<UI::Label> maxLbl{"maxLbl"};
    UI::Outlet<UI::Label> minLbl{"minLbl"};
    UI::Outlet<UI::View> view3DSpeakerControlsBall{"view3DSpeakerControlsBall"};
    UI::Outlet<UI::View> speakerControlsEnvArea{"speakerControlsEnvArea"};
    UI::Outlet<UI::LayoutConstraint> ballCenterYConstraint{"ballCenterYConstraint"};
    UI::Outlet<UI::LayoutConstraint> ballCenterXConstraint{"ballCenterXConstraint"};
    UI::Outlet<UI::LayoutConstraint> ballWidthConstraint{"ballWidthConstraint"};
    UI::Outlet<UI::Button> topLeftBtn{"topLeftBtn"};
    UI::Outlet<UI::Button> leftBtn{"leftBtn"};
    UI::Outlet<UI::Slider> musicSlider{"musicSlider"};
    UI::OutletCollection<UI::Slider> slidersArrayFor3DSpeakerControls{"slidersArrayFor3DSpeakerControls"};
    UI::Outlet<UI::LayoutConstraint> bottomConstraint{"bottomConstraint"};

    // ---- State ----
    std::shared_ptr<RSAudioPlayer> audioplayer;         // always RSAudioPlayer::shared()
    std::optional<Foundation::URL> audioFileURL;        // input: the imported file
    std::shared_ptr<Media::URLAsset> currentPlayingMusic; // input: an asset of the same file
    double elaspedMusicTime = 0;
    std::shared_ptr<Foundation::Timer> progressTimer;   // the 1 s progress timer
    std::int64_t topRight = 0;                          // z last set by a direction button
    std::int64_t backSliideVelue = 0;
    std::int64_t bottomRightVelue = 0;
    std::int64_t bottomLeftVelue = 0;
    std::int64_t right = 0;                             // x last set by a direction button
    std::int64_t topLeft = 0;                           // y last set by a direction button
    std::int64_t left = 0;
    std::shared_ptr<UI::Image> image;                   // input: the file's artwork

    // ---- Actions ----
    void musicSliderValueChange(UI::Control& sender);
    void sliderCurrentPlayingSongProgressChangedOnTap(UI::GestureRecognizer& sender);
    void playPauseAction(UI::Control& sender);
    void backclick(UI::Control& sender);
    void slidersArrayFor3DSpeakerControlsAction(UI::Control& sender);
    void leftBtnClick(UI::Control& sender);
    void rightBtnClick(UI::Control& sender);
    void topLeftClick(UI::Control& sender);
    void topRightClick(UI::Control& sender);
    void bottomLeftClick(UI::Control& sender);
    void bottomRightClick(UI::Control& sender);
    void backSideClick(UI::Control& sender);
    void boomMusicClic(UI::Control& sender);

    // ---- Screen methods ----
    void updateSpeakerSelection();
    void showSongInfo(const std::shared_ptr<Media::URLAsset>& asset);
    std::array<std::int64_t, 3> sliderSoundPosition() const;
    void positionBallFromSliders(std::int64_t x, std::int64_t y, std::int64_t z);
    void updateProgressFromPlayer();

    // Whether the last loadAudio of this screen succeeded (seeks and plays are skipped otherwise).
    bool isAudioLoaded() const { return audioLoaded_; }


    void loadView() override;
    void viewDidLoad() override;

protected:
    std::shared_ptr<UI::LayoutConstraint> bannerBottomConstraint() const override;

private:
    // Builds the scene: views, constraints, outlets and actions (Speaker3DScene.cpp).
    void buildScene();
    // The shared player's current node, or null.
    CustomAudioNode* currentNode() const;
    void sendPosition(std::int64_t x, std::int64_t y, std::int64_t z);
    void seekTo(double seconds);
    void scheduleProgressTimer();
    void stopProgressTimer();
    // After a seek the node plays (unless it landed at the end): the button and the timer follow.
    void followNodePlayState();

    bool audioLoaded_ = false;
    std::shared_ptr<UI::TapGestureRecognizer> sliderTap_;
};
