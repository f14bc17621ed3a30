#pragma once
// The boost screen: the music library as a list, a chosen song (or a file picked in Files) played
// on the screen's own engine, its gain raised with the level slider in a panel that slides up
// from the bottom, the level shown on seven bars, and the boosted song saved as a new file.
//
// Playback, progress, seeking, leaving and saving are the boost screens' shared part
// (BoostPlaybackScreen): the whole file is scheduled when a song is chosen, a segment on a seek,
// the whole file again on a play after the song's end, and a level change sets the player's
// volume only.
#include "AudioEngine/SongQuery.h"
#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Media/DocumentPickerViewController.h"
#include "Platform/Media/MediaItem.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/HostingController.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/TableView.h"
#include "Screens/BannerPlacement.h"
#include "Screens/Common/BoostPlaybackScreen.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VolumeSlider;

class MusicBoostVC : public BoostPlaybackScreen,
                     public UI::TableViewDataSource,
                     public UI::TableViewDelegate,
                     public Media::DocumentPickerDelegate,
                     public BannerAdHost {
public:
    static constexpr const char* kSceneIdentifier = "MusicBoostVC";

    MusicBoostVC();
    ~MusicBoostVC() override;

    // ---- Outlets (made by the scene, MusicBoostScene.cpp; musicSlider, minLbl and maxLbl are
    // BoostPlaybackScreen's) ----
    std::shared_ptr<UI::ImageView> loader;
    std::shared_ptr<UI::View> loaderBgView;
    std::shared_ptr<UI::View> boosterView;
    std::shared_ptr<UI::LayoutConstraint> viewHeight;
    std::shared_ptr<UI::LayoutConstraint> bottomConst;
    std::shared_ptr<UI::LayoutConstraint> viewCurrentPlayingMusicHeightConstraint;
    std::shared_ptr<UI::View> viewCurrentPlayingMusic;
    std::shared_ptr<UI::TableView> tableViewSongsList;
    std::shared_ptr<UI::View> bgTrsView;
    std::shared_ptr<UI::ImageView> imageViewSongIcon;
    std::shared_ptr<UI::Button> buttonBoostArea;
    std::shared_ptr<UI::Label> labelSongDescription;
    std::shared_ptr<UI::Button> buttonPlayPauseMusic;
    std::shared_ptr<UI::Label> labelSongTitle;
    // The seven level bars, lowest first, each a collection of two views (left and right of the
    // level slider).
    UI::OutletCollection<UI::View> view1{"view1"};
    UI::OutletCollection<UI::View> view2{"view2"};
    UI::OutletCollection<UI::View> view3{"view3"};
    UI::OutletCollection<UI::View> view4{"view4"};
    UI::OutletCollection<UI::View> view5{"view5"};
    UI::OutletCollection<UI::View> view6{"view6"};
    UI::OutletCollection<UI::View> view7{"view7"};
    std::shared_ptr<UI::View> containerView;

    // ---- State ----
    AllSongsInfo allMusicAlbumsIniTunes;
    AllSongsInfo filteredMusicAlbumsIniTunes;
    SongQuery songsQuery;
    // Declared for the screen's other roads; this screen does not use them.
    Media::MediaItemPtr currentPlayingMusic;
    double elaspedMusicTime = 0;
    std::optional<bool> isFromFiles;
    std::optional<Foundation::URL> audioFileURL;
    // Declared for the screen's other roads as well, and not used here either.
    std::shared_ptr<Media::URLAsset> currentPlayingMusicFiles;
    std::shared_ptr<Foundation::Timer> progressTimer;
    int sliderVelue = 0;
    std::optional<bool> isFirstTime;

    // ---- View lifecycle ----
    void loadView() override;
    void viewDidLoad() override;

    // ---- Actions ----
    void backClick();
    void buttonPlayPauseMusicAction();
    void buttonOpenBoomAreaAction();
    void importFromFilesClick();
    void slidersArrayFor3DSpeakerControlsAction();
    void sliderCurrentPlayingSongProgressChangedOnTap(double xInNowPlayingArea);
    void buttonPlayNextMusicAction();

    // ---- Operations ----
    void setupVolumeSlider();
    void applyBoostLevel(double progress);
    void selectLibrarySong(int row);
    void importPickedFile(const std::vector<Foundation::URL>& urls);
    void toggleBoostPanel();
    void showFileDuration(const Audio::AudioFile& file);

    // The level slider hosted in the panel (after load).
    std::shared_ptr<VolumeSlider> volumeSlider() const { return volumeSlider_; }
    // The seven bar collections, view1 first, for the loops over them.
    std::array<const UI::OutletCollection<UI::View>*, 7> levelBars() const;
    // The library row now playing; none before a choice and after a file from Files.
    std::optional<int> currentRow() const { return currentRow_; }

    // ---- Table ----
    int numberOfRowsInSection(UI::TableView& tableView, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    void didSelectRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;

    // ---- Document picker ----
    void documentPickerDidPickDocumentsAt(Media::DocumentPickerViewController& picker,
                                          const std::vector<Foundation::URL>& urls) override;

    // ---- Export ----
    UI::ViewController& exportScreen() override { return *this; }
    std::optional<Foundation::URL> exportSourceURL() const override { return audioFileURL; }
    std::string exportTitle() const override;
    void showExportWaitingIndicator() override;
    void removeExportWaitingIndicator() override;
    void exportWillStart() override;

protected:
    std::shared_ptr<UI::LayoutConstraint> bannerBottomConstraint() const override { return bottomConst; }
    UI::Button& playPauseButton() const override { return *buttonPlayPauseMusic; }

private:
    void presentPermissionAlert();
    void lightBars(int level);
    std::shared_ptr<MusicBoostVC> self();

    std::shared_ptr<VolumeSlider> volumeSlider_;
    std::shared_ptr<UI::HostingController> volumeSliderHost_;
    std::optional<int> currentRow_;
};

// Builds the screen's views, constraints, outlets and actions (the scene "MusicBoostVC").
void buildMusicBoostScene(MusicBoostVC& screen);
