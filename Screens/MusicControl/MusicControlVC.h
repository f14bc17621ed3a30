#pragma once
// The picked-song boost screen: plays the song picked in the music picker on the screen's own
// engine, takes a level from the level picker, seeks, pauses, and saves the boosted copy.
//
// Playback, progress, seeking, leaving and saving are the boost screens' shared part
// (BoostPlaybackScreen). Each confirmed level sets the player's volume and schedules the whole
// song again behind what is queued (alone, once the song has played to its end); a seek schedules
// a segment. A play after the end starts the song over. The shown time walks through what was
// scheduled since the player last stopped. The play button follows the player.
#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Screens/Common/BoostPlaybackScreen.h"
#include "Screens/VolumeBoost/VolumeBoostDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MusicControlVC : public BoostPlaybackScreen, public VolumeBoostDelegate {
public:
    static constexpr const char* kSceneIdentifier = "MusicControlVC";

    MusicControlVC();
    ~MusicControlVC() override;

    // ---- Outlets (made by the scene, MusicControlScene.cpp; musicSlider, minLbl and maxLbl are
    // BoostPlaybackScreen's) ----
    std::shared_ptr<UI::LayoutConstraint> bottomConstaion;
    std::shared_ptr<UI::Label> songNameLbl;
    std::shared_ptr<UI::ImageView> songImage;
    std::shared_ptr<UI::Button> playbtn;
    // Opens the level picker; its title is the scene's and names the action.
    std::shared_ptr<UI::Button> speedBtn;

    // ---- Set by the opener before the view loads ----
    std::optional<Foundation::URL> songUrl;
    std::optional<bool> fromMusic;
    std::optional<std::string> nameMusic;

    // What the player has been given since it last stopped, in order: the whole song at load (or
    // the segment from the seek point after a seek, or the whole song after a play or a level
    // that came after the end), then one whole song per confirmed level.
    std::vector<ScheduledSegment> scheduledSinceStop;

    void loadView() override;
    void viewDidLoad() override;

    // ---- Actions ----
    void backBtnClick();
    void speedBtnClick();
    void musicSliderValueChange(UI::Control& sender, const UI::Event* event);
    void playPauseLbl();

    // ---- Level picker ----
    void didSelectBoostLevel(int level) override;

    // ---- Operations ----
    void refreshDuration(const Audio::AudioFile& file);

    // The title a picked file's name gives ("My Song (Official Video).mp3" -> "My Song"); none
    // when the name does not have that form.
    static std::optional<std::string> titleFromFileName(const std::string& fileName);

    // ---- Export ----
    UI::ViewController& exportScreen() override { return *this; }
    std::optional<Foundation::URL> exportSourceURL() const override { return songUrl; }
    std::string exportTitle() const override;
    void showExportWaitingIndicator() override;
    void removeExportWaitingIndicator() override;

protected:
    UI::Button& playPauseButton() const override { return *playbtn; }
    // The place `played` seconds of the player's own time reach in scheduledSinceStop; past its
    // end, the end of the last piece.
    double shownPlaybackTime(double played) const override;

private:
    void showTitle();
    std::shared_ptr<MusicControlVC> self();
};

// Builds the screen's views, constraints, outlets and actions (the scene "MusicControlVC").
void buildMusicControlScene(MusicControlVC& screen);
