#pragma once
// A small now-playing bar for the shared play queue, loaded from its own nib
// "MiniMusicPlayerView": the current song's artwork, title and artist, a progress bar, play/pause
// and next. It hides itself while no song is current and follows the queue only through the
// queue's three notifications. No screen of the app creates it yet; a host adds its view.
#include "Screens/MusicList/MusicPlayerRoutines.h"

#include "Platform/Media/MediaItem.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/ViewController.h"

#include <memory>

class MiniMusicPlayerViewController : public UI::ViewController, public MusicPlayerObserver {
public:
    static constexpr const char* kNibName = "MiniMusicPlayerView";

    // The view comes from the nib "MiniMusicPlayerView".
    MiniMusicPlayerViewController();
    ~MiniMusicPlayerViewController() override;

    // ---- Outlets (set by the nib) ----
    UI::Outlet<UI::View> viewCurrentPlayingMusic{"viewCurrentPlayingMusic"};
    UI::Outlet<UI::ProgressView> progressBarCurrentMusic{"progressBarCurrentMusic"};
    UI::Outlet<UI::ImageView> imageViewSongIcon{"imageViewSongIcon"};
    UI::Outlet<UI::Button> buttonPlayPauseMusic{"buttonPlayPauseMusic"};
    UI::Outlet<UI::Label> labelSongTitle{"labelSongTitle"};
    UI::Outlet<UI::Label> labelSongDescription{"labelSongDescription"};
    UI::Outlet<UI::Button> buttonPlayNextMusic{"buttonPlayNextMusic"};
    UI::Outlet<UI::Button> buttonOpenBoomArea{"buttonOpenBoomArea"};
    Media::MediaItemPtr currentPlayingMusic;

    // ---- Actions ----
    void buttonPlayPauseMusicAction(UI::Control& sender);
    void buttonPlayNextMusicAction(UI::Control& sender);
    void buttonOpenBoomAreaAction(UI::Control& sender);
    void expandToFullSizeMusicPlayer(UI::GestureRecognizer& sender);

    // ---- Player notifications ----
    void setCurrentSongToBePlayed(const Foundation::Notification& notification) override;
    void setProgressOfCurrentPlayingSong(const Foundation::Notification& notification) override;
    void setMusicPlayerToPlay(const Foundation::Notification& notification) override;

    // Fills the bar with the song, or clears and hides it without one.
    void showSong(const Media::MediaItemPtr& song);

    void loadView() override;
    void viewDidLoad() override;

    // Registers the nib (done on first use; tests may call it).
    static void defineNib();
};
