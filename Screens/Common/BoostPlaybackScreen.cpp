/*
 * Implements the boost screens' shared playback. setupAudioEngine wires the engine graph,
 * loadAndPlayAudio schedules a whole file, and startProgressTimer runs a 1 s timer. The timer's
 * ticks read the player's time and post slider and label updates to the main queue. Seeks and
 * replays restart the player on a segment through scheduleFrom, which records seekOffset so that
 * the shown time stays in file time. Export callbacks pause the player and show the held
 * interstitial, which is reloaded after each dismissal. Asynchronous work holds the screen weakly
 * and skips a screen already freed.
 */
#include "Screens/Common/BoostPlaybackScreen.h"

#include "AppShell/AdvertisingConfig.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/MixerNode.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/NavigationController.h"
#include "Screens/Export/OutputFolder.h"
#include "Screens/Common/PlaybackSliderRange.h"
#include "Screens/PlaybackTime.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns both a missing URL and an open error into null, so the timer and seek paths only need a
// null check.
std::shared_ptr<Audio::AudioFile> openQuietly(const std::optional<Foundation::URL>& url)
{
    if (!url) return nullptr;
    try {
        return Audio::AudioFile::openForReading(*url);
    } catch (const Foundation::Error&) {
        return nullptr;
    }
}

} // namespace

BoostPlaybackScreen::~BoostPlaybackScreen()
{
    // The timer and the engine end with the screen.
    if (timer) timer->invalidate();
    playerNode->stop();
    engine->stop();
}

std::shared_ptr<BoostPlaybackScreen> BoostPlaybackScreen::self()
{
    return std::static_pointer_cast<BoostPlaybackScreen>(shared_from_this());
}

// ---- Playback ----

void BoostPlaybackScreen::setupAudioEngine()
{
    engine->attach(playerNode);
    engine->attach(audioUnit);
    // Band 0 is the unit's only band (made with 1); at gain 0 it leaves the sound unchanged.
    auto& band = audioUnit->band(0);
    band.setFilterType(Audio::EQFilterType::Parametric);
    band.setBandwidth(1.0f);
    band.setGain(0);
    engine->connect(playerNode, audioUnit);
    engine->connect(audioUnit, engine->mainMixerNode());
    // A throw from the session or the engine start is logged once, and the engine is left not
    // running.
    try {
        auto& session = Audio::AudioSession::sharedInstance();
        session.setCategory(Audio::SessionCategory::Playback, Audio::SessionMode::Default);
        session.setActive(true);
        engine->start();
    } catch (const Foundation::Error& error) {
        Foundation::log("Error starting engine: " + error.localizedDescription());
    }
}

std::optional<ScheduledSegment> BoostPlaybackScreen::loadAndPlayAudio(const std::optional<Foundation::URL>& url)
{
    std::shared_ptr<Audio::AudioFile> file;
    try {
        // A missing URL is raised as the same error as an unopenable file, so both take the single
        // log-and-return path.
        if (!url) throw Foundation::Error(Audio::AudioFile::errorDomain, Audio::AudioFile::CannotOpen,
                                          "No audio file was given.");
        file = Audio::AudioFile::openForReading(*url);
    } catch (const Foundation::Error& error) {
        Foundation::log("Error loading audio file: " + error.localizedDescription());
        return std::nullopt;
    }
    playerNode->scheduleFile(file);
    seekOffset = 0;
    playerNode->play();
    playPauseButton().setSelected(true); // the button follows the player
    Foundation::log("Audio is playing");
    showPlaybackDuration(*file);
    // Example: 441000 frames at 44100 Hz give ScheduledSegment{0, 10}.
    return ScheduledSegment{0, static_cast<double>(file->length()) / file->processingFormat().sampleRate()};
}

void BoostPlaybackScreen::showPlaybackDuration(const Audio::AudioFile& file)
{
    const double duration = static_cast<double>(file.length()) / file.processingFormat().sampleRate();
    if (const auto maximum = playbackSliderMaximum(duration)) {
        musicSlider->setMaximumValue(*maximum);
        maxLbl->setText(formatPlaybackTime(*maximum));
    } else {
        Foundation::log("Audio file duration is zero.");
    }
}

void BoostPlaybackScreen::startProgressTimer()
{
    if (timer) timer->invalidate();
    timer.reset();
    playerNode->play();
    std::weak_ptr<BoostPlaybackScreen> weak = self();
    // The file is opened once and captured by the closure, so ticks reuse it; the screen is
    // captured weakly, so the timer neither keeps it alive nor acts after it is gone.
    auto file = openQuietly(exportSourceURL());
    timer = Foundation::Timer::scheduled(1.0, true, [weak, file](Foundation::Timer&) {
        if (auto s = weak.lock()) s->refreshProgress(file);
    });
    if (!engine->isRunning()) {
        try {
            engine->start();
        } catch (const Foundation::Error& error) {
            Foundation::log("Error starting the audio engine: " + error.fullDescription());
        }
    }
}

void BoostPlaybackScreen::refreshProgress(const std::shared_ptr<Audio::AudioFile>& file)
{
    // Before the player has rendered, or while it has no player time, the tick only logs.
    const auto renderTime = playerNode->lastRenderTime();
    const auto playerTime = renderTime ? playerNode->playerTime(*renderTime) : std::nullopt;
    if (!renderTime || !playerTime) {
        Foundation::log("Failed to retrieve render time or player time.");
        return;
    }
    const double played = playerTime->seconds();
    std::weak_ptr<BoostPlaybackScreen> weak = self();
    // `played` is captured by value, so the main-queue update shows the time read on this tick.
    Foundation::DispatchQueue::main().async([weak, played, file] {
        auto s = weak.lock();
        if (!s) return;
        if (file) s->showPlaybackDuration(*file);
        // Clamped to the slider's maximum; e.g. seekOffset 30 plus 5 s played shows 35 unless the
        // maximum is lower.
        const double t = std::min(s->shownPlaybackTime(played), s->musicSlider->maximumValue());
        s->musicSlider->setValue(t);
        s->minLbl->setText(formatPlaybackTime(t));
    });
}

std::optional<ScheduledSegment> BoostPlaybackScreen::seekPlayerNode(double seconds)
{
    auto file = openQuietly(exportSourceURL());
    if (!file) return std::nullopt;
    const double rate = file->processingFormat().sampleRate();
    // Example: 12.5 s at 44100 Hz gives frame 551250. A NaN or infinite product becomes -1 and is
    // rejected, as are negative frames and frames at or past the end.
    const double exact = seconds * rate;
    const Audio::FramePosition frame =
        std::isfinite(exact) ? static_cast<Audio::FramePosition>(std::trunc(exact)) : -1;
    if (frame < 0 || frame >= file->length()) {
        Foundation::log("Invalid sample time.");
        return std::nullopt;
    }
    const ScheduledSegment segment = scheduleFrom(file, frame);
    if (playPauseButton().isSelected()) playerNode->play();
    else playerNode->pause();
    return segment;
}

std::optional<ScheduledSegment> BoostPlaybackScreen::rescheduleIfPlayedToEnd()
{
    if (!playerNode->hasPlayedAllScheduled()) return std::nullopt;
    auto file = openQuietly(exportSourceURL());
    if (!file || file->length() <= 0) return std::nullopt;
    return scheduleFrom(file, 0);
}

ScheduledSegment BoostPlaybackScreen::scheduleFrom(const std::shared_ptr<Audio::AudioFile>& file,
                                                   Audio::FramePosition frame)
{
    const double rate = file->processingFormat().sampleRate();
    // Stopping drops what was queued and restarts the player's own time at 0, which is why
    // seekOffset is added back for the shown time.
    playerNode->stop();
    playerNode->scheduleSegment(file, frame, file->length() - frame);
    seekOffset = static_cast<double>(frame) / rate;
    // Example: frame 441000 of a 1323000-frame file at 44100 Hz gives start 10 s and length 20 s.
    return ScheduledSegment{seekOffset, static_cast<double>(file->length() - frame) / rate};
}

// ---- Leaving ----

void BoostPlaybackScreen::stopPlaybackAndTimer()
{
    if (timer) timer->invalidate();
    timer.reset();
    playerNode->stop();
    engine->stop();
}

void BoostPlaybackScreen::leaveScreen()
{
    if (auto* nav = navigationController()) nav->popViewController(true);
    stopPlaybackAndTimer();
}

// ---- Export ----

void BoostPlaybackScreen::saveBtnClick() { saveBoostedAudio(); }

void BoostPlaybackScreen::saveBoostedAudio()
{
    std::weak_ptr<BoostPlaybackScreen> weak = self();
    // The export runs on a later main-queue turn and reads the boost percentage at that point, not
    // at the tap.
    Foundation::DispatchQueue::main().async([weak] {
        if (auto s = weak.lock())
            exportBoostedAudio(std::static_pointer_cast<BoostExportHost>(s), appFolderName, s->audioBoostPercentage,
                               logExportResult);
    });
}

void BoostPlaybackScreen::pauseForExport()
{
    playerNode->pause();
    playPauseButton().setSelected(false);
}

void BoostPlaybackScreen::presentHeldInterstitialForExport()
{
    if (interstitial) interstitial->present(shared_from_this());
}

// ---- Advertising ----

void BoostPlaybackScreen::loadInterstitial()
{
    std::weak_ptr<BoostPlaybackScreen> weak = self();
    Services::InterstitialAd::load(interstitialMusicControlAdUnitID, Services::AdRequest::request(),
                                   [weak](std::shared_ptr<Services::InterstitialAd> ad, std::optional<Foundation::Error> error) {
                                       auto s = weak.lock();
                                       // A failed or empty load, or a screen already freed, leaves
                                       // interstitial unset.
                                       if (!s || error || !ad) return;
                                       s->interstitial = ad;
                                       ad->setFullScreenContentDelegate(
                                           std::static_pointer_cast<Services::FullScreenContentDelegate>(s));
                                   });
}

void BoostPlaybackScreen::adDidDismissFullScreenContent(Services::FullScreenAd&)
{
    // Each interstitial is shown once: it is dropped on dismissal and a new one is requested.
    interstitial.reset();
    loadInterstitial();
}

void BoostPlaybackScreen::adDidFailToPresentFullScreenContent(Services::FullScreenAd&, const Foundation::Error& error)
{
    Foundation::log(error.localizedDescription());
}
