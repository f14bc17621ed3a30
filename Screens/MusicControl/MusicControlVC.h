#pragma once
// The picked-song boost screen: plays the song picked in the music picker on the screen's own
// engine, takes a level from the level picker, seeks, pauses, and saves the boosted copy.
//
// Playback: player node -> one neutral equaliser band -> main mixer. Each confirmed level sets
// the player's volume and schedules the whole song again; a seek schedules a segment. The
// elapsed time shows the seek point plus the player's own time. The play button follows the
// player. The timer and the engine end with the Back action or with the screen.
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/EqualizerUnit.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/ViewController.h"
#include "Platform/Services/FullScreenAds.h"
#include "Screens/Export/BoostedExport.h"
#include "Screens/VolumeBoost/VolumeBoostDelegate.h"

#include <memory>
#include <optional>
#include <string>

class MusicControlVC : public UI::ViewController,
                       public VolumeBoostDelegate,
                       public BoostExportHost,
                       public Services::FullScreenContentDelegate {
public:
    static constexpr const char* kSceneIdentifier = "MusicControlVC";

    MusicControlVC();
    ~MusicControlVC() override;

    // ---- Outlets (made by the scene, MusicControlScene.cpp) ----
    std::shared_ptr<UI::Label> maxLbl;
    std::shared_ptr<UI::Label> minLbl;
    std::shared_ptr<UI::LayoutConstraint> bottomConstaion;
    std::shared_ptr<UI::Label> songNameLbl;
    std::shared_ptr<UI::ImageView> songImage;
    std::shared_ptr<UI::Slider> musicSlider;
    std::shared_ptr<UI::Button> playbtn;
    // Opens the level picker; its title shows the level now applied ("Boost 250%").
    std::shared_ptr<UI::Button> speedBtn;

    // ---- Set by the opener before the view loads ----
    std::optional<Foundation::URL> songUrl;
    std::optional<bool> fromMusic;
    std::optional<std::string> nameMusic;

    // ---- State ----
    // The loaded interstitial, shown after each successful save.
    std::shared_ptr<Services::InterstitialAd> interstitial;
    std::shared_ptr<Foundation::Timer> timer;
    float audioBoostPercentage = 1.0f;
    std::shared_ptr<Audio::Engine> engine = std::make_shared<Audio::Engine>();
    std::shared_ptr<Audio::PlayerNode> playerNode = std::make_shared<Audio::PlayerNode>();
    std::shared_ptr<Audio::EqualizerUnit> audioUnit = std::make_shared<Audio::EqualizerUnit>(1);
    // Where the current schedule starts in the file (seconds); 0 after the whole file was scheduled.
    double seekOffset = 0;

    void loadView() override;
    void viewDidLoad() override;

    // ---- Actions ----
    void saveBtnClick();
    void backBtnClick();
    void speedBtnClick();
    void musicSliderValueChange(UI::Control& sender, const UI::Event* event);
    void playPauseLbl();

    // ---- Level picker ----
    void didSelectBoostLevel(int level) override;

    // ---- Operations ----
    void setupAudioEngine();
    void loadAndPlayAudio(const std::optional<Foundation::URL>& url);
    void refreshDuration(const Audio::AudioFile& file);
    void startProgressTimer();
    void refreshProgress();
    void saveBoostedAudio();

    // The title a picked file's name gives ("My Song (Official Video).mp3" -> "My Song"); none
    // when the name does not have that form.
    static std::optional<std::string> titleFromFileName(const std::string& fileName);

    // ---- Export ----
    UI::ViewController& exportScreen() override { return *this; }
    std::optional<Foundation::URL> exportSourceURL() const override { return songUrl; }
    std::string exportTitle() const override;
    void showExportWaitingIndicator() override;
    void removeExportWaitingIndicator() override;
    void pauseForExport() override;
    void presentHeldInterstitialForExport() override;

    // ---- Advertising ----
    void loadInterstitial();
    void adDidDismissFullScreenContent(Services::FullScreenAd& ad) override;
    void adDidFailToPresentFullScreenContent(Services::FullScreenAd& ad, const Foundation::Error& error) override;

private:
    void showTitle();
    void stopPlaybackAndTimer();
    std::shared_ptr<MusicControlVC> self();
};

// Builds the screen's views, constraints, outlets and actions (the scene "MusicControlVC").
void buildMusicControlScene(MusicControlVC& screen);
