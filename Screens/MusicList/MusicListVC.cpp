/*
 * Runs the music library screen. On load it reads every library song into the row list, or asks
 * for library access, and it registers for the play queue's notifications. Tapping a row loads the
 * whole library into the shared queue and plays the matching item. The bar then follows the queue
 * through the three notification handlers, which set the slider, the time labels and the play
 * button. Seeks and speaker positions go straight to the queue's audio node, which queueNode finds
 * again on each call. Back and the destructor end the registrations.
 */
#include "Screens/MusicList/MusicListVC.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/AppSettingsOpener.h"
#include "AppShell/TableViewCellSongListDetail.h"
#include "AudioEngine/BoomMusicValues.h"
#include "AudioEngine/CustomAudioNode.h"
#include "AudioEngine/PlayerNotifications.h"
#include "AudioEngine/RSQueuedAudioPlayerManager.h"
#include "Screens/Common/NowPlayingViews.h"
#include "Screens/Common/SongArtwork.h"
#include "Screens/PlaybackTime.h"
#include "Screens/Speaker3D/Speaker3DVC.h"
#include "Screens/Speaker3D/SpeakerSceneViews.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaQuery.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Storyboard.h"
#include "Toolkit/Extensions.h"

#include <cmath>
#include <exception>

namespace {
// kBarShown and kBarHidden are multipliers for the now-playing bar's height constraint, applied
// through replacingMultiplier. kPanelOpen and kPanelClosed do the same for the speaker panel, and
// the last two are animation durations.
constexpr double kBarShown = 0.3;
constexpr double kBarHidden = 0.00001;
constexpr double kPanelOpen = 0.7;
constexpr double kPanelClosed = 0.001;
constexpr double kPanelFade = 0.3;
constexpr double kPanelLayout = 0.5;

// Used for rows and for the bar whenever a song yields no artwork.
std::shared_ptr<UI::Image> rowPlaceholder() { return UI::Image::named("music_sc14-15"); }

// The song's artwork at `side` points square, or the row placeholder.
std::shared_ptr<UI::Image> artworkOf(const Media::MediaItemPtr& song, double side)
{
    // A null song skips the lookup, and a null song and missing artwork both fall back to the
    // placeholder.
    auto artwork = song ? songArtwork(*song, {side, side}) : nullptr;
    return artwork ? artwork : rowPlaceholder();
}

// Keeps durations and positions fed to the slider and labels finite; for example, a NaN duration
// becomes a slider maximum of 0.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }
} // namespace

MusicListVC::MusicListVC() = default;

MusicListVC::~MusicListVC()
{
    // Registrations are keyed by this object's address, so they are dropped here even though the
    // handlers only hold the screen weakly.
    removeMusicPlayerObservers(*this);
    if (progressTimer) progressTimer->invalidate();
}

void MusicListVC::loadView()
{
    ViewController::loadView();
    // Runs after the base view exists, and loadView always comes before viewDidLoad, which uses
    // the outlets.
    buildScene();
}

void MusicListVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The dimming view and the speaker panel start invisible, and buttonOpenBoomAreaAction fades
    // them in.
    bgTrsView->setAlpha(0);
    bootomConst->setConstant(kBannerReserve);
    loadBannerAd(bannerMusicListAdUnitID);
    musicView->setAlpha(0);

    auto& table = *tableViewSongsList;
    // The table, the observer registration and the slider tap all take shared pointers, so the
    // screen must already be owned by one when it loads.
    auto self = std::static_pointer_cast<MusicListVC>(shared_from_this());
    table.setDelegate(std::static_pointer_cast<UI::TableViewDelegate>(self));
    table.setDataSource(std::static_pointer_cast<UI::TableViewDataSource>(self));
    table.setBounces(false);
    table.setTableFooterView(std::make_shared<UI::View>());
    table.setAllowsMultipleSelection(false);

    // Selected is the starting state of all eight buttons; for the panel button, selected means
    // closed, so the first tap opens the panel.
    for (auto* b : {&buttonOpenBoomArea, &topRightBtn, &backSliide, &bottomRight, &bottomLeft, &rightBtn, &topLeftBtn, &leftBtn})
        (*b)->setSelected(true);
    // With no song, the slider setup is skipped and currentPlayingMusic stays null.
    showCurrentSong(nullptr);
    addMusicPlayerObservers(std::static_pointer_cast<MusicPlayerObserver>(self));
    sharedDefaults().set(BoomMusicValues::shared().byPass3DSurroundSoundEffect, true);

    // The list is only read with library access. The shown rows start as a full copy, so every
    // song is a row; without access the table stays empty and the alert is shown instead.
    if (Media::LibraryAuthorization::status() == Media::AuthorizationStatus::Authorized) {
        allMusicAlbumsIniTunes.songInfo = songsQuery.getAllSongs();
        filteredMusicAlbumsIniTunes = allMusicAlbumsIniTunes;
        table.reloadData();
    } else {
        showPermissionAlert();
    }
    // The bar starts collapsed, and didSelectRowAt raises it to kBarShown. The returned constraint
    // is stored back in the outlet so that later changes act on the one in use.
    viewCurrentPlayingMusicHeightConstraint = replacingMultiplier(viewCurrentPlayingMusicHeightConstraint.ptr(), kBarHidden);
}

std::shared_ptr<UI::LayoutConstraint> MusicListVC::bannerBottomConstraint() const
{
    // An unconnected outlet gives null, so the banner host has no constraint to move.
    return bootomConst.isConnected() ? bootomConst.ptr() : nullptr;
}

void MusicListVC::showPermissionAlert()
{
    auto alert = UI::AlertController::make("Apple iTunes Library Permissions Not Enabled",
                                           "Please Enable Apple iTunes Library Access Permissions To Use This Application",
                                           UI::AlertControllerStyle::Alert);
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<UI::AlertController> weakAlert = alert;
    alert->addAction(UI::AlertAction::make("Cancel", UI::AlertActionStyle::Cancel, [weak, weakAlert](UI::AlertAction&) {
        auto pop = [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Pops only while this screen is still on top, so it never pops a screen pushed over
            // it since.
            if (auto* nav = self->navigationController(); nav && nav->topViewController() == self) nav->popViewController(true);
        };
        // While the alert is still presented, the pop waits for the dismissal to finish; otherwise
        // it runs at once.
        if (auto a = weakAlert.lock(); a && a->presentingViewController()) {
            a->dismiss(false, pop);
        } else {
            pop();
        }
    }));
    auto settings = UI::AlertAction::make("Open Settings", UI::AlertActionStyle::Default,
                                          [](UI::AlertAction&) { openAppSettings(); });
    alert->addAction(settings);
    alert->setPreferredAction(settings);
    if (auto* popover = alert->popoverPresentationController()) {
        popover->setSourceView(view());
        // Anchors the alert to the whole view where it is shown as a popover.
        popover->sourceRect = view()->frame();
    }
    // The screen may not be on screen yet while it loads: present once it is.
    auto present = [weak, alert] {
        if (auto self = weak.lock()) self->present(alert, false);
    };
    if (view()->window()) {
        present();
    } else {
        // A zero delay only defers the call to a later turn of the main loop, and the weak capture
        // skips presenting if the screen has gone by then.
        Foundation::MainLoop::instance().schedule(0, present);
    }
}

CustomAudioNode* MusicListVC::queueNode()
{
    auto queue = RSQueuedAudioPlayerManager::shared();
    // Walks queue, player, engine manager and node, returning null when the player or manager is
    // missing; every caller then skips its seek or position change.
    if (!queue->rsAudioPlayer || !queue->rsAudioPlayer->audioEngineManager) return nullptr;
    return queue->rsAudioPlayer->audioEngineManager->audioPlayerNode.get();
}

// ---- Player notifications ----

void MusicListVC::showCurrentSong(const Media::MediaItemPtr& song)
{
    // The bar follows the queue also when the mini player or the media keys move it on.
    showNowPlaying({*labelSongTitle, *labelSongDescription, *imageViewSongIcon, *buttonPlayPauseMusic}, song, {56, 56},
                   rowPlaceholder());
    // The slider runs from 0 to the song's duration, so its value is the position in those units.
    // For example, a duration of 200 sets the maximum to 200 and the right label to
    // formatPlaybackTime(200).
    if (song) {
        const double duration = finiteOrZero(song->playbackDuration());
        musicSlider->setMinimumValue(0);
        musicSlider->setMaximumValue(duration);
        minLbl->setText(formatPlaybackTime(0));
        maxLbl->setText(formatPlaybackTime(duration));
        if (!sliderTap_) { // once: every later song reuses it, so a tap seeks once
            sliderTap_ = std::make_shared<UI::TapGestureRecognizer>();
            sliderTap_->addTarget(std::static_pointer_cast<MusicListVC>(shared_from_this()),
                                  &MusicListVC::sliderCurrentPlayingSongProgressChangedOnTap);
            musicSlider->addGestureRecognizer(sliderTap_);
        }
    }
    // Stored last; setProgressOfCurrentPlayingSong reads this song's duration to turn fractions
    // into positions.
    currentPlayingMusic = song;
}

void MusicListVC::setCurrentSongToBePlayed(const Foundation::Notification& notification)
{
    const auto* song = notification.objectAs<Media::MediaItemPtr>();
    // A notification without a media item clears the bar.
    showCurrentSong(song ? *song : nullptr);
}

void MusicListVC::setProgressOfCurrentPlayingSong(const Foundation::Notification& notification)
{
    // Updates are dropped while the thumb is dragged, so the queue's progress does not pull it
    // away from the finger.
    if (musicSlider->isTracking()) return;
    const auto* fraction = notification.objectAs<double>();
    // The position is the fraction times the duration. For example, 0.25 of 240 puts the slider
    // and the left label at 60. A missing or non-finite fraction counts as 0.
    const double f = fraction && std::isfinite(*fraction) ? *fraction : 0;
    const double d = currentPlayingMusic ? finiteOrZero(currentPlayingMusic->playbackDuration()) : 0;
    elaspedMusicTime = d * f;
    musicSlider->setValue(d * f);
    minLbl->setText(formatPlaybackTime(d * f));
    maxLbl->setText(formatPlaybackTime(d));
}

void MusicListVC::setMusicPlayerToPlay(const Foundation::Notification& notification)
{
    const auto* playing = notification.objectAs<bool>();
    // A missing object counts as paused.
    const bool b = playing && *playing;
    buttonPlayPauseMusic->setSelected(b);
    buttonPlayPauseMusic->setTitle(b ? "Pause" : "Play");
}

// ---- Bar ----

void MusicListVC::buttonPlayPauseMusicAction(UI::Control& sender)
{
    // Read the flag before the queue answers: its "isMusicToBePlayed" arrives synchronously and
    // sets the button already, so inverting the flag as it stands afterwards would undo that.
    const bool wasPlaying = sender.isSelected();
    auto queue = RSQueuedAudioPlayerManager::shared();
    if (wasPlaying) {
        queue->pausePlayback();
    } else {
        queue->resumePlayback();
    }
    sender.setSelected(!wasPlaying);
}

void MusicListVC::buttonPlayNextMusicAction(UI::Control&) { playNextSong(); }

void MusicListVC::slidersArrayFor3DSpeakerControlsAction(UI::Control& sender)
{
    auto& slider = static_cast<UI::Slider&>(sender);
    minLbl->setText(formatPlaybackTime(slider.value()));
    // While the slider is tracking only the label follows; the seek is sent on a value change that
    // arrives when it is not tracking.
    if (slider.isTracking()) return;
    if (auto* node = queueNode()) node->seek(static_cast<float>(slider.value()));
}

void MusicListVC::sliderCurrentPlayingSongProgressChangedOnTap(UI::GestureRecognizer& sender)
{
    auto& slider = *musicSlider;
    const UI::Rect frame = slider.frame();
    if (!(frame.width() > 0) || !std::isfinite(frame.width())) return; // nothing to measure the tap against
    const double x = sender.locationIn(viewCurrentPlayingMusic.ptr().get()).x;
    // Maps the tap's x linearly across the slider frame. For a frame at x 20 and width 200, a
    // maximum of 240 and a tap at 120: (120 − 20) × 240 / 200 = 120.
    const double v = (x - frame.x()) * slider.maximumValue() / frame.width();
    if (!std::isfinite(v)) return;
    // The slider is set without animation, then the node seeks to the same value.
    slider.setValue(v, false);
    if (auto* node = queueNode()) node->seek(static_cast<float>(v));
}

// ---- Direction buttons (SpeakerDirectionButtons) send here ----

void MusicListVC::setSpeakerPosition(std::int64_t x, std::int64_t y, std::int64_t z)
{
    // One call sets all three coordinates together.
    if (auto* node = queueNode()) node->setSoundSourcePosition(x, y, z);
}

// ---- Panel ----

void MusicListVC::buttonOpenBoomAreaAction(UI::Control&)
{
    auto root = view();
    // Selected means closed. Opening sets the height first, then animates the layout and fades in;
    // closing fades out first, then collapses the panel.
    if (buttonOpenBoomArea->isSelected()) {
        view3DHeight = replacingMultiplier(view3DHeight.ptr(), kPanelOpen);
        UI::View::animate(kPanelLayout, [root] { root->layoutIfNeeded(); });
        fadeIn(musicView.ptr(), kPanelFade, 0);
        buttonOpenBoomArea->setSelected(false);
        fadeIn(bgTrsView.ptr(), kPanelFade, 0);
    } else {
        fadeOut(bgTrsView.ptr(), kPanelFade, 0);
        fadeOut(musicView.ptr(), kPanelFade, 0);
        view3DHeight = replacingMultiplier(view3DHeight.ptr(), kPanelClosed);
        UI::View::animate(kPanelLayout, [root] { root->layoutIfNeeded(); });
        buttonOpenBoomArea->setSelected(true);
    }
}

// ---- Files ----

void MusicListVC::importFromFilesClick(UI::Control&)
{
    // Audio files only, one at a time, presented full screen.
    auto picker = Media::DocumentPickerViewController::make({"public.audio"}, Media::DocumentPickerMode::Import);
    picker->setAllowsMultipleSelection(false);
    picker->setDelegate(std::static_pointer_cast<MusicListVC>(shared_from_this()));
    picker->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
    present(picker, true);
}

void MusicListVC::documentPickerDidPickDocumentsAt(Media::DocumentPickerViewController&,
                                                   const std::vector<Foundation::URL>& urls)
{
    // Only the first URL is used.
    if (urls.empty()) return;
    const Foundation::URL& url = urls.front();
    auto sb = storyboard();
    auto speaker = sb ? sb->instantiate<Speaker3DVC>("Speaker3DVC") : nullptr;
    // Without a storyboard or that scene, nothing happens and the queue keeps playing.
    if (!speaker) return;
    speaker->audioFileURL = url;
    speaker->currentPlayingMusic = Media::URLAsset::make(url);
    // The shared queue is paused before the speaker screen takes the file.
    RSQueuedAudioPlayerManager::shared()->pausePlayback();
    // The speaker screen's image is only replaced when the file carries artwork.
    if (auto art = artworkImageFromAsset(*Media::URLAsset::make(url))) speaker->image = art;
    if (auto* nav = navigationController()) nav->pushViewController(speaker, true);
}

void MusicListVC::documentPickerWasCancelled(Media::DocumentPickerViewController&) {}

// ---- Back ----

void MusicListVC::stopObserving()
{
    removeMusicPlayerObservers(*this);
    if (progressTimer) progressTimer->invalidate();
    // Invalidating and then dropping the timer makes a second call, such as the destructor's, do
    // nothing more.
    progressTimer.reset();
}

void MusicListVC::backClick(UI::Control& sender)
{
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The work runs when the press animation ends. The weak capture makes it do nothing if the
    // screen is already gone, and the locked pointer keeps the screen alive until the pop, pause
    // and unregistering are done.
    animateButtonPress(sender, [weak] {
        auto self = std::static_pointer_cast<MusicListVC>(weak.lock());
        if (!self) return;
        if (auto* nav = self->navigationController()) nav->popViewController(true);
        RSQueuedAudioPlayerManager::shared()->pausePlayback();
        self->stopObserving();
    });
}

// ---- Table ----

int MusicListVC::numberOfRowsInSection(UI::TableView&, int)
{
    // Row r is always filteredMusicAlbumsIniTunes.songInfo[r].
    return static_cast<int>(filteredMusicAlbumsIniTunes.songInfo.size());
}

std::optional<double> MusicListVC::heightForRowAt(UI::TableView&, const UI::IndexPath&)
{
    // Rows are 160 on a tablet and 80 otherwise.
    return UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad ? 160 : 80;
}

std::shared_ptr<UI::TableViewCell> MusicListVC::cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCell<TableViewCellSongListDetail>(TableViewCellSongListDetail::kReuseIdentifier,
                                                                           indexPath);
    if (!cell) return nullptr;
    const auto row = static_cast<std::size_t>(indexPath.row);
    const auto& rows = filteredMusicAlbumsIniTunes.songInfo;
    // A row past the list comes back as dequeued, without being filled.
    if (row >= rows.size()) return cell;
    const SongInfo& info = rows[row];
    const auto item = songsQuery.getSongItem(info.songID);
    if (!item) { // the song has left the library since the list was read: an empty row
        cell->labelSongName->setText("");
        cell->labelSongDescription->setText("");
        cell->imageViewSongIcon->setImage(nullptr);
        // Empty rows carry tag 0, and filled rows carry the song ID.
        cell->buttonOpenMoreOptions->setTag(0);
        return cell;
    }
    // Asks for artwork at least 48 square, and larger when the icon view is wider; an icon not yet
    // laid out (width 0) still asks for 48.
    const double side = std::max(48.0, cell->imageViewSongIcon->bounds().width());
    cell->imageViewSongIcon->setImage(item->artwork() ? artworkOf(item, side) : rowPlaceholder());
    cell->labelSongName->setText(info.songTitle);
    cell->labelSongDescription->setText(info.artistName);
    cell->buttonOpenMoreOptions->setTag(info.songID);
    return cell;
}

void MusicListVC::didSelectRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath)
{
    const auto row = static_cast<std::size_t>(indexPath.row);
    const auto& rows = filteredMusicAlbumsIniTunes.songInfo;
    if (row >= rows.size()) return;
    const auto item = songsQuery.getSongItem(rows[row].songID);
    if (!item) return; // a song that has left the library plays nothing

    viewCurrentPlayingMusicHeightConstraint = replacingMultiplier(viewCurrentPlayingMusicHeightConstraint.ptr(), kBarShown);
    auto queue = RSQueuedAudioPlayerManager::shared();
    // The queue gets the whole library in the query's order, not just the shown rows.
    const auto songs = Media::MediaQuery::songs().items();
    queue->originalAudioPlayerQueue = songs;
    queue->audioPlayerQueue = songs;
    // Row r is queue item r while the library is as it was read; should a song have left it
    // since, the tapped song is found by its identifier so that the row's own song plays.
    std::int64_t index = static_cast<std::int64_t>(row);
    // For example, if row 5 holds a song whose ID differs from queue item 5, the loop scans the
    // whole queue and the last item with that ID wins. If no item matches, the index stays at the
    // row number.
    if (index >= static_cast<std::int64_t>(songs.size()) || !songs[row] ||
        songs[row]->persistentID() != item->persistentID()) {
        for (std::size_t i = 0; i < songs.size(); ++i) {
            if (songs[i] && songs[i]->persistentID() == item->persistentID()) index = static_cast<std::int64_t>(i);
        }
    }
    try {
        queue->playSongAtIndex(index);
    } catch (const std::exception&) {
        // A song that cannot be played: the bar still shows it below; nothing plays.
    }
    isFromFiles = false;
    // The bar copies the icon only when the tapped row's cell is on screen.
    if (auto cell = std::dynamic_pointer_cast<TableViewCellSongListDetail>(tableView.cellForRowAt(indexPath)))
        imageViewSongIcon->setImage(cell->imageViewSongIcon->image());
    // Posted with this screen as sender. Registrations accept any sender, so this screen's own
    // handler and every other registered screen update their bars.
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::didReceiveCurrentSongToBePlayed, item, {}, this);
}
