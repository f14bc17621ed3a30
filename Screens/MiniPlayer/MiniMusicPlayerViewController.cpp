/*
 * Runs the mini player bar. It loads its views from the nib, shows the current song through
 * showNowPlaying, and then follows the queue's song, progress and play-state notifications. The
 * bar stays hidden until a song arrives. Play/pause and next act on the shared queue, and the
 * button's selected state comes back through the play-state notification.
 */
#include "Screens/MiniPlayer/MiniMusicPlayerViewController.h"

#include "AudioEngine/RSQueuedAudioPlayerManager.h"

#include "Screens/Common/NowPlayingViews.h"

#include <cmath>
#include <mutex>

MiniMusicPlayerViewController::MiniMusicPlayerViewController() = default;

// Removes the observers that viewDidLoad registered, so no notification reaches a destroyed
// controller.
MiniMusicPlayerViewController::~MiniMusicPlayerViewController() { removeMusicPlayerObservers(*this); }

void MiniMusicPlayerViewController::loadView()
{
    // The nib is defined at most once per process, and only when no nib of that name is registered
    // yet, so an earlier defineNib call is kept.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!UI::Nib::named(kNibName)) defineNib();
    });
    auto nib = UI::Nib::named(kNibName);
    // This controller is passed as the nib's owner so the builder can set its outlets and targets.
    // If there is no nib, the default view is loaded instead.
    auto views = nib ? nib->instantiate({shared_from_this(), nullptr}) : std::vector<std::shared_ptr<UI::View>>{};
    if (views.empty()) {
        ViewController::loadView();
        return;
    }
    setView(views.front());
}

void MiniMusicPlayerViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The bar starts cleared and hidden before the observers are added, and stays that way until a
    // current-song notification brings a song.
    showSong(nullptr);
    addMusicPlayerObservers(std::static_pointer_cast<MiniMusicPlayerViewController>(shared_from_this()));
    auto tap = std::make_shared<UI::TapGestureRecognizer>();
    tap->addTarget(std::static_pointer_cast<MiniMusicPlayerViewController>(shared_from_this()),
                   &MiniMusicPlayerViewController::expandToFullSizeMusicPlayer);
    view()->addGestureRecognizer(tap);
}

void MiniMusicPlayerViewController::showSong(const Media::MediaItemPtr& song)
{
    // A song without artwork shows no image here.
    showNowPlaying({*labelSongTitle, *labelSongDescription, *imageViewSongIcon, *buttonPlayPauseMusic}, song,
                   imageViewSongIcon->bounds().size, nullptr);
    currentPlayingMusic = song;
    view()->setHidden(!song);
}

void MiniMusicPlayerViewController::setCurrentSongToBePlayed(const Foundation::Notification& notification)
{
    // A notification without a song object clears and hides the bar, just like a null song.
    const auto* song = notification.objectAs<Media::MediaItemPtr>();
    showSong(song ? *song : nullptr);
}

void MiniMusicPlayerViewController::setProgressOfCurrentPlayingSong(const Foundation::Notification& notification)
{
    const auto* fraction = notification.objectAs<double>();
    // A missing or non-finite fraction shows an empty bar (0).
    const double f = fraction && std::isfinite(*fraction) ? *fraction : 0;
    progressBarCurrentMusic->setProgress(static_cast<float>(f));
}

void MiniMusicPlayerViewController::setMusicPlayerToPlay(const Foundation::Notification& notification)
{
    const auto* playing = notification.objectAs<bool>();
    // A missing payload counts as not playing.
    const bool b = playing && *playing;
    buttonPlayPauseMusic->setSelected(b);
    buttonPlayPauseMusic->setTitle(b ? "Pause" : "Play");
}

void MiniMusicPlayerViewController::buttonPlayPauseMusicAction(UI::Control& sender)
{
    auto& button = static_cast<UI::Button&>(sender);
    auto queue = RSQueuedAudioPlayerManager::shared();
    // The selection follows from the queue's "isMusicToBePlayed".
    if (button.isSelected()) {
        button.setTitle("Play");
        queue->pausePlayback();
    } else {
        button.setTitle("Pause");
        queue->resumePlayback();
    }
}

void MiniMusicPlayerViewController::buttonPlayNextMusicAction(UI::Control&) { playNextSong(); }

void MiniMusicPlayerViewController::buttonOpenBoomAreaAction(UI::Control&) {}

void MiniMusicPlayerViewController::expandToFullSizeMusicPlayer(UI::GestureRecognizer&) {}
