/*
 * Runs the boost screen: lists the library's songs, plays a chosen library song or imported file,
 * and sets the playback gain from the boost level slider. loadView builds the scene, then
 * viewDidLoad configures the table, the level slider and the audio and collapses the now-playing
 * card. Choosing a row or a file shows the card, starts playback and the progress timer. The level
 * slider's progress goes through applyBoostLevel, which stores the level and gain and lights the
 * bars, and toggleBoostPanel swaps the panel's height multiplier between near zero and 0.7 with an
 * animated layout.
 */
#include "Screens/MusicBoost/MusicBoostVC.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/AppSettingsOpener.h"
#include "AppShell/TableViewCellSongListDetail.h"
#include "AudioEngine/PlayerNotifications.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaItemArtwork.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Screens/Common/SongArtwork.h"
#include "Screens/Export/BoostLevel.h"
#include "Screens/MusicList/MusicPlayerRoutines.h"
#include "Screens/PlaybackTime.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/VolumeSlider.h"

namespace {

// Height multipliers against the root: the open panel, a near-zero height for the closed panel or
// collapsed card, and the shown now-playing card.
constexpr double kPanelOpen = 0.7;
constexpr double kHidden = 0.00001;
constexpr double kNowPlayingShown = 0.3;

std::shared_ptr<UI::Image> defaultArtwork() { return UI::Image::named("Default"); }

std::shared_ptr<UI::Image> artworkImage(const Media::MediaItem& item, double points)
{
    return songArtwork(item, {points, points});
}

} // namespace

MusicBoostVC::MusicBoostVC() = default;

MusicBoostVC::~MusicBoostVC() = default;

// Needs the screen to be owned by a shared_ptr already; the delegates, the alert and the slider
// callback below get this pointer or a weak one made from it.
std::shared_ptr<MusicBoostVC> MusicBoostVC::self()
{
    return std::static_pointer_cast<MusicBoostVC>(shared_from_this());
}

void MusicBoostVC::loadView()
{
    UI::ViewController::loadView();
    // Builds the views and fills the outlets before viewDidLoad touches them.
    buildMusicBoostScene(*this);
}

void MusicBoostVC::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    // Must be true before setupVolumeSlider runs, which hosts the slider only while it is set.
    isFirstTime = true;

    // An animated image plays by itself, looping for ever.
    loader->setImage(UI::Image::named("Loader.gif"));
    loaderBgView->setAlpha(0);

    // Keeps room below the song table for the banner.
    bottomConst->setConstant(kBannerReserve);
    loadBannerAd(bannerMusicBoostAdUnitID);
    loadInterstitial();

    boosterView->setAlpha(0);
    setupVolumeSlider();
    setupAudioEngine();

    // Selected means playing: the play action pauses when selected and plays otherwise.
    buttonPlayPauseMusic->setSelected(true);
    buttonBoostArea->setHidden(true);
    bgTrsView->setAlpha(0);

    tableViewSongsList->setDelegate(std::static_pointer_cast<UI::TableViewDelegate>(self()));
    tableViewSongsList->setDataSource(std::static_pointer_cast<UI::TableViewDataSource>(self()));
    tableViewSongsList->setBounces(false);
    tableViewSongsList->setTableFooterView(std::make_shared<UI::View>());
    tableViewSongsList->setAllowsMultipleSelection(false);

    // For the Boost button, selected means the panel is closed; toggleBoostPanel opens the panel
    // only from this state.
    buttonBoostArea->setSelected(true);

    if (Media::LibraryAuthorization::status() == Media::AuthorizationStatus::Authorized) {
        allMusicAlbumsIniTunes.songInfo = songsQuery.getAllSongs();
        filteredMusicAlbumsIniTunes = allMusicAlbumsIniTunes;
        tableViewSongsList->reloadData();
    } else {
        // Without library access the list stays empty; the alert offers Cancel, which pops the
        // screen, or the app's settings.
        presentPermissionAlert();
    }

    // replacingMultiplier returns a new constraint, so the stored one must be replaced; here the
    // card collapses until a song is chosen.
    viewCurrentPlayingMusicHeightConstraint = replacingMultiplier(viewCurrentPlayingMusicHeightConstraint, kHidden);

    // A restored slider position counts as that level from the start: the gain, the bars and a
    // later save all agree with what the slider shows.
    if (savedSliderHeight != 0 && savedSliderProgress != 0 && savedLastDragValue != 0)
        applyBoostLevel(savedSliderProgress);
}

void MusicBoostVC::presentPermissionAlert()
{
    auto alert = UI::AlertController::make("Apple iTunes Library Permissions Not Enabled",
                                           "Please Enable Apple iTunes Library Access Permissions To Use This Application",
                                           UI::AlertControllerStyle::Alert);
    std::weak_ptr<MusicBoostVC> weak = self();
    std::weak_ptr<UI::AlertController> weakAlert = alert;
    // Dismisses the alert first when it still exists and pops the screen once that finishes;
    // without the alert it pops at once.
    alert->addAction(UI::AlertAction::make("Cancel", UI::AlertActionStyle::Cancel, [weak, weakAlert](UI::AlertAction&) {
        auto alertNow = weakAlert.lock();
        auto screen = weak.lock();
        auto back = [weak] {
            if (auto s = weak.lock())
                if (auto* nav = s->navigationController()) nav->popViewController(true);
        };
        if (alertNow) alertNow->dismiss(false, back);
        else if (screen) back();
    }));
    auto settings = UI::AlertAction::make("Open Settings", UI::AlertActionStyle::Default,
                                          [](UI::AlertAction& action) { openAppSettings(action); });
    alert->addAction(settings);
    alert->setPreferredAction(settings);
    // Presented once the screen is in a window.
    Foundation::DispatchQueue::main().async([weak, alert] {
        if (auto screen = weak.lock()) screen->present(alert, false);
    });
}

void MusicBoostVC::setupVolumeSlider()
{
    std::weak_ptr<MusicBoostVC> weak = self();
    // The column height, one third of the screen height, matches the panel's sliderHeight; the
    // slider's progress goes straight to applyBoostLevel.
    volumeSlider_ = std::make_shared<VolumeSlider>(UI::Screen::main().bounds().height() / 3, 0, 0, 0,
                                                   [weak](double progress) {
                                                       if (auto s = weak.lock()) s->applyBoostLevel(progress);
                                                   });
    // Only the first setup hosts the slider in containerView; toggleBoostPanel clears isFirstTime,
    // so a later call would only replace volumeSlider_.
    if (isFirstTime.value_or(false)) volumeSliderHost_ = hostVolumeSlider(*this, *containerView, volumeSlider_);
}

// ---- Song list ----

int MusicBoostVC::numberOfRowsInSection(UI::TableView&, int)
{
    return static_cast<int>(filteredMusicAlbumsIniTunes.songInfo.size());
}

std::optional<double> MusicBoostVC::heightForRowAt(UI::TableView&, const UI::IndexPath&)
{
    // Rows are 160 points on a tablet and 80 elsewhere.
    return UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad ? 160.0 : 80.0;
}

std::shared_ptr<UI::TableViewCell> MusicBoostVC::cellForRowAt(UI::TableView& tableView, const UI::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCell<TableViewCellSongListDetail>(TableViewCellSongListDetail::kReuseIdentifier,
                                                                           indexPath);
    // A failed dequeue yields a plain empty cell instead of null.
    if (!cell) return std::make_shared<UI::TableViewCell>();
    const auto& rows = filteredMusicAlbumsIniTunes.songInfo;
    const auto row = static_cast<std::size_t>(indexPath.row);
    auto item = row < rows.size() ? songsQuery.getSongItem(rows[row].songID) : nullptr;
    if (!item) {
        // The song left the library: the row stays (rows keep their indexes) but shows nothing.
        cell->imageViewSongIcon->setImage(nullptr);
        cell->labelSongName->setText("");
        cell->labelSongDescription->setText("");
        // The tag carries the row's song ID for the options button; 0 marks a row without a song.
        cell->buttonOpenMoreOptions->setTag(0);
        return cell;
    }
    auto& icon = *cell->imageViewSongIcon;
    auto image = artworkImage(*item, std::max(icon.bounds().width(), 56.0));
    icon.setImage(image ? image : defaultArtwork());
    cell->labelSongName->setText(rows[row].songTitle);
    cell->labelSongDescription->setText(rows[row].artistName);
    cell->buttonOpenMoreOptions->setTag(rows[row].songID);
    return cell;
}

void MusicBoostVC::didSelectRowAt(UI::TableView&, const UI::IndexPath& indexPath) { selectLibrarySong(indexPath.row); }

void MusicBoostVC::selectLibrarySong(int row)
{
    const auto& rows = filteredMusicAlbumsIniTunes.songInfo;
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
    auto item = songsQuery.getSongItem(rows[static_cast<std::size_t>(row)].songID);
    if (!item) return; // the song left the library: the tap does nothing

    // The old song stops before the new one loads; the card is then shown at 0.3 of the root, and
    // the notification carries the media item.
    playerNode->stop();
    buttonBoostArea->setHidden(false);
    labelSongTitle->setText(item->title().value_or(""));
    labelSongDescription->setText(item->artist().value_or(""));
    if (auto image = artworkImage(*item, 300)) {
        imageViewSongIcon->setImage(image);
        Foundation::log("Artwork retrieved successfully");
    } else {
        Foundation::log("No artwork available for this song");
        imageViewSongIcon->setImage(defaultArtwork());
    }
    audioFileURL = item->assetURL();
    // Remembered so Next continues from this row.
    currentRow_ = row;
    viewCurrentPlayingMusicHeightConstraint =
        replacingMultiplier(viewCurrentPlayingMusicHeightConstraint, kNowPlayingShown);
    loadAndPlayAudio(audioFileURL);
    startProgressTimer();
    Foundation::NotificationCenter::defaultCenter().post(PlayerNotification::didReceiveCurrentSongToBePlayed, item);
}

// ---- Files ----

void MusicBoostVC::importFromFilesClick()
{
    auto picker = Media::DocumentPickerViewController::make({"public.audio"}, Media::DocumentPickerMode::Import);
    picker->setDelegate(std::static_pointer_cast<Media::DocumentPickerDelegate>(self()));
    picker->setAllowsMultipleSelection(false);
    picker->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
    present(picker, true);
}

void MusicBoostVC::documentPickerDidPickDocumentsAt(Media::DocumentPickerViewController&,
                                                    const std::vector<Foundation::URL>& urls)
{
    importPickedFile(urls);
}

void MusicBoostVC::importPickedFile(const std::vector<Foundation::URL>& urls)
{
    if (urls.empty()) return;
    const Foundation::URL url = urls.front();
    buttonBoostArea->setHidden(false);
    audioFileURL = url;
    // An imported file has no row, so Next then starts from the first row.
    currentRow_.reset();
    viewCurrentPlayingMusicHeightConstraint =
        replacingMultiplier(viewCurrentPlayingMusicHeightConstraint, kNowPlayingShown);
    playerNode->stop();
    loadAndPlayAudio(url);
    startProgressTimer();
    // The title shown is the file's last path component, which exportTitle later returns.
    labelSongTitle->setText(url.lastPathComponent());
    auto image = artworkImageFromAsset(*Media::URLAsset::make(url));
    imageViewSongIcon->setImage(image ? image : defaultArtwork());
}

// ---- Playback ----

void MusicBoostVC::showFileDuration(const Audio::AudioFile& file) { showPlaybackDuration(file); }

void MusicBoostVC::buttonPlayPauseMusicAction()
{
    if (buttonPlayPauseMusic->isSelected()) {
        playerNode->pause();
    } else {
        // A song that played to its end starts again from its beginning.
        rescheduleIfPlayedToEnd();
        playerNode->play();
    }
    // The selection flips after the call, so it tracks what the player is now doing.
    buttonPlayPauseMusic->setSelected(!buttonPlayPauseMusic->isSelected());
}

void MusicBoostVC::slidersArrayFor3DSpeakerControlsAction()
{
    minLbl->setText(formatPlaybackTime(musicSlider->value()));
    // While the slider is being dragged only the elapsed label follows it; seeking happens on a
    // value change outside a drag.
    if (!musicSlider->isTracking()) seekPlayerNode(musicSlider->value());
}

void MusicBoostVC::sliderCurrentPlayingSongProgressChangedOnTap(double x)
{
    const UI::Rect frame = musicSlider->frame();
    if (!(frame.width() > 0)) return; // a slider without width has no positions
    // Maps x linearly across the slider: with frame minX 16, width 300 and a maximum of 240
    // seconds, a tap at x 166 gives (166 − 16) × 240 / 300 = 120 seconds.
    const double value = (x - frame.minX()) * musicSlider->maximumValue() / frame.width();
    musicSlider->setValue(value, false);
    seekPlayerNode(value);
}

void MusicBoostVC::buttonPlayNextMusicAction()
{
    const auto& rows = filteredMusicAlbumsIniTunes.songInfo;
    const int count = static_cast<int>(rows.size());
    if (count == 0) return;
    // Starts after the current row, or at row 0 when no library song is playing.
    int row = currentRow_ ? *currentRow_ + 1 : 0;
    // The next row whose song is still in the library, wrapping once around the list.
    for (int tried = 0; tried < count; ++tried, ++row) {
        // E.g. five rows with row 3 playing tries rows 4, 0, 1, 2 and 3; if every song is gone
        // nothing happens.
        const int candidate = row % count;
        if (songsQuery.getSongItem(rows[static_cast<std::size_t>(candidate)].songID)) {
            selectLibrarySong(candidate);
            return;
        }
    }
}

// ---- Level ----

void MusicBoostVC::applyBoostLevel(double progress)
{
    // The slider's progress becomes a level, which sets the player's gain, the stored level and
    // gain, and how many bars light.
    const int level = boostLevelForProgress(progress);
    Foundation::log(std::to_string(level) + "%");
    sliderVelue = level;
    const float gain = boostGainForLevel(level);
    playerNode->setVolume(gain);
    audioBoostPercentage = gain;
    lightBars(level);
}

std::array<const UI::OutletCollection<UI::View>*, 7> MusicBoostVC::levelBars() const
{
    // Index 0 is the lowest level, matching the order the scene built the bars in.
    return {&view1, &view2, &view3, &view4, &view5, &view6, &view7};
}

void MusicBoostVC::lightBars(int level)
{
    const int lit = litBoostBarCount(level);
    const auto bars = levelBars();
    for (std::size_t bar = 0; bar < bars.size(); ++bar) {
        // The lowest lit bars are on: lit 3 turns on view1 to view3 and leaves view4 to view7 dim.
        const bool on = static_cast<int>(bar) < lit;
        for (const auto& view : *bars[bar]) {
            view->setBackgroundColor(on ? UI::Color(1, 1, 1, 1) : UI::Color(1, 1, 1, 0.15));
            view->layer().setShadowOpacity(on ? 0.9 : 0.0);
        }
    }
}

void MusicBoostVC::toggleBoostPanel()
{
    // Once the panel has been toggled, a later setupVolumeSlider no longer hosts a slider.
    isFirstTime = false;
    auto root = view();
    if (buttonBoostArea->isSelected()) {
        viewHeight = replacingMultiplier(viewHeight, kPanelOpen);
        // Animating layoutIfNeeded animates the constraint change, so the panel slides up over 0.5
        // seconds.
        UI::View::animate(0.5, [root] { root->layoutIfNeeded(); });
        // The slider centres its column in its safe area, which changes as the panel comes on
        // screen: lay it out again where the panel ends up.
        if (volumeSlider_) {
            volumeSlider_->setNeedsLayout();
            volumeSlider_->layoutIfNeeded();
        }
        // Cleared here so the next tap takes the closing branch.
        buttonBoostArea->setSelected(false);
        fadeIn(bgTrsView, 0.3, 0);
        fadeIn(boosterView, 0.3, 0);
    } else {
        fadeOut(bgTrsView, 0.3, 0);
        viewHeight = replacingMultiplier(viewHeight, kHidden);
        UI::View::animate(0.5, [root] { root->layoutIfNeeded(); });
        buttonBoostArea->setSelected(true);
        fadeOut(boosterView, 0.3, 0);
    }
}

void MusicBoostVC::buttonOpenBoomAreaAction() { toggleBoostPanel(); }

// ---- Leaving ----

void MusicBoostVC::backClick() { leaveScreen(); }

// ---- Export ----

std::string MusicBoostVC::exportTitle() const { return labelSongTitle->text(); }

// Shown and hidden by fading the whole-screen waiting view over 0.3 seconds.
void MusicBoostVC::showExportWaitingIndicator() { fadeIn(loaderBgView, 0.3, 0); }

void MusicBoostVC::removeExportWaitingIndicator() { fadeOut(loaderBgView, 0.3, 0); }

void MusicBoostVC::exportWillStart()
{
    // The banner stays hidden for the rest of the screen's life once an export started.
    if (bannerView) bannerView->setHidden(true);
}
