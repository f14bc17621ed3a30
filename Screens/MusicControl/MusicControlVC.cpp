/*
 * Plays a song on the screen's own engine, tracks what was scheduled, and answers the boost
 * screens' shared export hooks. The scene is built in loadView, and playback starts in
 * viewDidLoad. Taps on play, seeks and confirmed levels each replace or extend scheduledSinceStop.
 * shownPlaybackTime walks that list, so the time shown matches the part of the song that is
 * sounding. Export reads the title from songNameLbl and the source from songUrl.
 */
#include "Screens/MusicControl/MusicControlVC.h"

#include "AppShell/AdvertisingConfig.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Storyboard.h"
#include "Screens/BannerPlacement.h"
#include "Screens/Export/BoostLevel.h"
#include "Screens/Export/BoostedFileName.h"
#include "Screens/VolumeBoost/VolumeBoostVC.h"

#include <regex>

MusicControlVC::MusicControlVC() = default;

MusicControlVC::~MusicControlVC() = default;

std::shared_ptr<MusicControlVC> MusicControlVC::self()
{
    return std::static_pointer_cast<MusicControlVC>(shared_from_this());
}

void MusicControlVC::loadView()
{
    UI::ViewController::loadView();
    buildMusicControlScene(*this);
}

void MusicControlVC::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    // Lifts the content by the banner's reserve. The constraint is safe bottom = content bottom +
    // constant, so a positive value raises the content.
    bottomConstaion->setConstant(kBannerReserve);
    loadInterstitial();
    setupAudioEngine();
    // The button shows the playing state before loading, because playback starts straight away.
    playbtn->setSelected(true);
    showTitle();
    // When loading gives no segment, the list stays empty and shownPlaybackTime falls back to the
    // base class's time.
    if (auto whole = loadAndPlayAudio(songUrl)) scheduledSinceStop = {*whole};
    startProgressTimer();
}

std::optional<std::string> MusicControlVC::titleFromFileName(const std::string& fileName)
{
    try {
        // The capture is lazy, and spaces before the parentheses are dropped. "My Song (Live).mp3"
        // gives "My Song", while "Song.mp3" and "Song (Live).MP3" give none, because ".mp3" must
        // match in lowercase.
        static const std::regex pattern(R"(^(.+?)\s*\(.+?\)\.mp3$)", std::regex::ECMAScript);
        std::smatch match;
        if (std::regex_match(fileName, match, pattern)) return match[1].str();
    } catch (const std::regex_error&) {
        // An expression that cannot be built leaves the title as it is.
    }
    return std::nullopt;
}

void MusicControlVC::showTitle()
{
    // A song from the music library uses the name its opener passed, or an empty title when none
    // was set.
    if (fromMusic.value_or(false)) {
        songNameLbl->setText(nameMusic.value_or(""));
        return;
    }
    if (!songUrl) return;
    if (auto title = titleFromFileName(songUrl->lastPathComponent())) songNameLbl->setText(*title);
}

// ---- Playback ----

void MusicControlVC::refreshDuration(const Audio::AudioFile& file) { showPlaybackDuration(file); }

void MusicControlVC::musicSliderValueChange(UI::Control&, const UI::Event* event)
{
    // A drag pauses on touch-down and seeks on release; the moved phases do nothing.
    if (!event || event->allTouches().empty()) return;
    const UI::TouchPhase phase = event->allTouches().front()->phase();
    if (phase == UI::TouchPhase::Began) {
        playerNode->pause();
    } else if (phase == UI::TouchPhase::Ended) {
        // A seek starts a fresh schedule, so earlier pieces no longer count toward the shown time.
        if (auto segment = seekPlayerNode(musicSlider->value())) scheduledSinceStop = {*segment};
    }
}

double MusicControlVC::shownPlaybackTime(double played) const
{
    if (scheduledSinceStop.empty()) return BoostPlaybackScreen::shownPlaybackTime(played);
    // With pieces {0, 200} and {0, 200}, played 250 is past the first piece, leaving 50 to spend
    // in the second, so it shows 0 + 50 = 50. Played 450 runs past both pieces and shows 200.
    double left = played;
    for (const auto& segment : scheduledSinceStop) {
        if (left < segment.length) return segment.start + left;
        left -= segment.length;
    }
    return scheduledSinceStop.back().start + scheduledSinceStop.back().length;
}

void MusicControlVC::playPauseLbl()
{
    // The state is read before anything changes, so the rescheduling below and the button both
    // follow the state as it was at the tap.
    const bool wasPlaying = playerNode->isPlaying();
    // A song that played to its end starts again from its beginning, alone in the schedule.
    if (!wasPlaying)
        if (auto whole = rescheduleIfPlayedToEnd()) scheduledSinceStop = {*whole};
    // The timer is started on both pause and play.
    startProgressTimer();
    if (wasPlaying) playerNode->pause();
    else playerNode->play();
    playbtn->setSelected(!wasPlaying);
}

void MusicControlVC::didSelectBoostLevel(int level)
{
    // The gain is stored in audioBoostPercentage as is, without scaling.
    const float gain = boostGainForLevel(level);
    playerNode->setVolume(gain);
    audioBoostPercentage = gain;
    // The whole song is queued behind what plays: the shown time goes on through both. When the
    // song has played to its end there is nothing to queue behind: the player stops first, so
    // the copy plays alone and its time starts at 0.
    if (playerNode->hasPlayedAllScheduled()) {
        playerNode->stop();
        scheduledSinceStop.clear();
    }
    // Appended rather than replaced, so the shown time runs on into the queued copy.
    if (auto whole = loadAndPlayAudio(songUrl)) scheduledSinceStop.push_back(*whole);
}

void MusicControlVC::speedBtnClick()
{
    auto storyboard = this->storyboard();
    // A screen made outside a storyboard falls back to "Main".
    if (!storyboard) storyboard = UI::Storyboard::named("Main");
    auto picker = storyboard ? storyboard->instantiateViewController("VolumeBoostVC") : nullptr;
    if (!picker) return;
    // The delegate is set only when the instance really is a VolumeBoostVC.
    if (auto levelPicker = std::dynamic_pointer_cast<VolumeBoostVC>(picker))
        levelPicker->delegate = std::static_pointer_cast<VolumeBoostDelegate>(self());
    picker->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
    present(picker, true);
}

// ---- Leaving ----

void MusicControlVC::backBtnClick() { leaveScreen(); }

// ---- Export ----

std::string MusicControlVC::exportTitle() const { return songNameLbl->text(); }

void MusicControlVC::showExportWaitingIndicator()
{
    // The spinner is added to the alert's own view at a fixed frame, since the alert has no title
    // to place it under.
    auto alert = UI::AlertController::make(std::nullopt, "Please wait", UI::AlertControllerStyle::Alert);
    auto spinner = std::make_shared<UI::ActivityIndicatorView>(UI::ActivityIndicatorStyle::Medium);
    spinner->setFrame({10, 5, 50, 50});
    spinner->setHidesWhenStopped(true);
    spinner->startAnimating();
    alert->view()->addSubview(spinner);
    present(alert, true);
}

// Dismisses what this screen presented, which is the waiting alert.
void MusicControlVC::removeExportWaitingIndicator() { dismiss(false); }
