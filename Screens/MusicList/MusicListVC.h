#pragma once
// The 3D-audio screen of the music library: every library song as a row; a tapped row fills the
// shared play queue with the library and plays that row through the processing graph. A
// now-playing bar (progress slider, times, play/pause, next) follows the queue's notifications; a
// panel of seven speaker buttons places the sound source around the listener on the queue's node;
// the import button opens Files, and a picked audio file opens the 3D speaker screen.
//
// Main thread only. The screen registers for the queue's notifications once, at load; Back and the
// destructor end the registrations.
#include "AudioEngine/SongQuery.h"
#include "Screens/BannerPlacement.h"
#include "Screens/MusicList/MusicPlayerRoutines.h"

#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Media/DocumentPickerViewController.h"
#include "Platform/Media/MediaItem.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

class CustomAudioNode;

class MusicListVC : public UI::ViewController,
                    public UI::TableViewDataSource,
                    public UI::TableViewDelegate,
                    public Media::DocumentPickerDelegate,
                    public MusicPlayerObserver,
                    public BannerAdHost {
public:
    MusicListVC();
    ~MusicListVC() override;

    // ---- Outlets (set by the scene) ----
    UI::Outlet<UI::View> musicView{"musicView"};
    UI::Outlet<UI::LayoutConstraint> bootomConst{"bootomConst"};
    UI::Outlet<UI::LayoutConstraint> view3DHeight{"view3DHeight"};
    UI::Outlet<UI::View> bgTrsView{"bgTrsView"};
    UI::Outlet<UI::TableView> tableViewSongsList{"tableViewSongsList"};
    UI::Outlet<UI::View> viewCurrentPlayingMusic{"viewCurrentPlayingMusic"};
    UI::Outlet<UI::LayoutConstraint> viewCurrentPlayingMusicHeightConstraint{"viewCurrentPlayingMusicHeightConstraint"};
    UI::Outlet<UI::Slider> musicSlider{"musicSlider"};
    UI::Outlet<UI::ProgressView> progressBarCurrentMusic{"progressBarCurrentMusic"};
    UI::Outlet<UI::ImageView> imageViewSongIcon{"imageViewSongIcon"};
    UI::Outlet<UI::Button> buttonPlayPauseMusic{"buttonPlayPauseMusic"};
    UI::Outlet<UI::Label> labelSongTitle{"labelSongTitle"};
    UI::Outlet<UI::Label> labelSongDescription{"labelSongDescription"};
    UI::Outlet<UI::Button> buttonOpenBoomArea{"buttonOpenBoomArea"};
    UI::Outlet<UI::Label> maxLbl{"maxLbl"};
    UI::Outlet<UI::Label> minLbl{"minLbl"};
    UI::Outlet<UI::Button> topRightBtn{"topRightBtn"};
    UI::Outlet<UI::Button> backSliide{"backSliide"};
    UI::Outlet<UI::Button> bottomRight{"bottomRight"};
    UI::Outlet<UI::Button> bottomLeft{"bottomLeft"};
    UI::Outlet<UI::Button> rightBtn{"rightBtn"};
    UI::Outlet<UI::Button> topLeftBtn{"topLeftBtn"};
    UI::Outlet<UI::Button> leftBtn{"leftBtn"};

    // ---- State ----
    AllSongsInfo allMusicAlbumsIniTunes;
    AllSongsInfo filteredMusicAlbumsIniTunes; // the rows shown
    SongQuery songsQuery;
    Media::MediaItemPtr currentPlayingMusic;  // the song shown in the bar
    double elaspedMusicTime = 0;
    std::optional<bool> isFromFiles;
    std::optional<Foundation::URL> audioFileURL;
    std::shared_ptr<Media::URLAsset> currentPlayingMusicFiles;
    std::shared_ptr<Foundation::Timer> progressTimer;
    std::int64_t topRight = 0;       // last z sent by a direction button
    std::int64_t backSliideVelue = 0;
    std::int64_t bottomRightVelue = 0;
    std::int64_t bottomLeftVelue = 0;
    std::int64_t left = 0;
    std::int64_t right = 0;          // last x sent
    std::int64_t topLeft = 0;        // last y sent

    // ---- Actions ----
    void leftBtnClick(UI::Control& sender);
    void rightBtnClick(UI::Control& sender);
    void topLeftClick(UI::Control& sender);
    void topRightClick(UI::Control& sender);
    void bottomLeftClick(UI::Control& sender);
    void bottomRightClick(UI::Control& sender);
    void backSideClick(UI::Control& sender);
    void slidersArrayFor3DSpeakerControlsAction(UI::Control& sender);
    void sliderCurrentPlayingSongProgressChangedOnTap(UI::GestureRecognizer& sender);
    void buttonPlayPauseMusicAction(UI::Control& sender);
    void buttonPlayNextMusicAction(UI::Control& sender);
    void buttonOpenBoomAreaAction(UI::Control& sender);
    void importFromFilesClick(UI::Control& sender);
    void backClick(UI::Control& sender);

    // ---- Player notifications ----
    void setCurrentSongToBePlayed(const Foundation::Notification& notification) override;
    void setProgressOfCurrentPlayingSong(const Foundation::Notification& notification) override;
    void setMusicPlayerToPlay(const Foundation::Notification& notification) override;

    // ---- Table ----
    int numberOfRowsInSection(UI::TableView& tableView, int section) override;
    std::optional<double> heightForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;
    void didSelectRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath) override;

    // ---- Files picker ----
    void documentPickerDidPickDocumentsAt(Media::DocumentPickerViewController& picker,
                                          const std::vector<Foundation::URL>& urls) override;
    void documentPickerWasCancelled(Media::DocumentPickerViewController& picker) override;

    // Sends the position to the shared queue's current node (nothing without one).
    void setSpeakerPosition(std::int64_t x, std::int64_t y, std::int64_t z);
    void updateSpeakerSelection();

    void loadView() override;
    void viewDidLoad() override;

protected:
    std::shared_ptr<UI::LayoutConstraint> bannerBottomConstraint() const override;

private:
    void buildScene(); // MusicListScene.cpp
    void showPermissionAlert();
    void showCurrentSong(const Media::MediaItemPtr& song);
    static CustomAudioNode* queueNode();
    // Ends the notification registrations (Back and the destructor).
    void stopObserving();

    std::shared_ptr<UI::TapGestureRecognizer> sliderTap_;
};
