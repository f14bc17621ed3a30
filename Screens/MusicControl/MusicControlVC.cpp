#include "Screens/MusicControl/MusicControlVC.h"

#include "AppShell/AdvertisingConfig.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/MixerNode.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Screens/BannerPlacement.h"
#include "Screens/Export/BoostLevel.h"
#include "Screens/Export/BoostedFileName.h"
#include "Screens/Export/OutputFolder.h"
#include "Screens/MusicBoost/PlaybackSliderRange.h"
#include "Screens/PlaybackTime.h"
#include "Screens/VolumeBoost/VolumeBoostVC.h"
#include "Toolkit/Extensions.h"


#include <cmath>
#include <regex>

namespace {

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

MusicControlVC::MusicControlVC() = default;

MusicControlVC::~MusicControlVC()
{
    // The timer and the engine end with the screen.
    if (timer) timer->invalidate();
    playerNode->stop();
    engine->stop();
}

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
    bottomConstaion->setConstant(kBannerReserve);
    loadInterstitial();
    setupAudioEngine();
    playbtn->setSelected(true);
    showTitle();
    loadAndPlayAudio(songUrl);
    startProgressTimer();
}

std::optional<std::string> MusicControlVC::titleFromFileName(const std::string& fileName)
{
    try {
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
    if (fromMusic.value_or(false)) {
        songNameLbl->setText(nameMusic.value_or(""));
        return;
    }
    if (!songUrl) return;
    if (auto title = titleFromFileName(songUrl->lastPathComponent())) songNameLbl->setText(*title);
}

void MusicControlVC::setupAudioEngine()
{
    engine->attach(playerNode);
    engine->attach(audioUnit);
    auto& band = audioUnit->band(0);
    band.setFilterType(Audio::EQFilterType::Parametric);
    band.setBandwidth(1.0f);
    band.setGain(0);
    engine->connect(playerNode, audioUnit);
    engine->connect(audioUnit, engine->mainMixerNode());
    try {
        auto& session = Audio::AudioSession::sharedInstance();
        session.setCategory(Audio::SessionCategory::Playback, Audio::SessionMode::Default);
        session.setActive(true);
        engine->start();
    } catch (const Foundation::Error& error) {
        Foundation::log("Error starting engine: " + error.localizedDescription());
    }
}

void MusicControlVC::loadAndPlayAudio(const std::optional<Foundation::URL>& url)
{
    std::shared_ptr<Audio::AudioFile> file;
    try {
        if (!url) throw Foundation::Error(Audio::AudioFile::errorDomain, Audio::AudioFile::CannotOpen,
                                          "No audio file was given.");
        file = Audio::AudioFile::openForReading(*url);
    } catch (const Foundation::Error& error) {
        Foundation::log("Error loading audio file: " + error.localizedDescription());
        return;
    }
    playerNode->scheduleFile(file);
    seekOffset = 0;
    playerNode->play();
    playbtn->setSelected(true); // the button follows the player
    Foundation::log("Audio is playing");
    refreshDuration(*file);
}

void MusicControlVC::refreshDuration(const Audio::AudioFile& file)
{
    const double duration = static_cast<double>(file.length()) / file.processingFormat().sampleRate();
    if (const auto maximum = playbackSliderMaximum(duration)) {
        musicSlider->setMaximumValue(*maximum);
        maxLbl->setText(formatPlaybackTime(*maximum));
    } else {
        Foundation::log("Audio file duration is zero.");
    }
}

void MusicControlVC::startProgressTimer()
{
    if (timer) timer->invalidate();
    timer.reset();
    playerNode->play();
    std::weak_ptr<MusicControlVC> weak = self();
    timer = Foundation::Timer::scheduled(1.0, true, [weak](Foundation::Timer&) {
        if (auto s = weak.lock()) s->refreshProgress();
    });
    if (!engine->isRunning()) {
        try {
            engine->start();
        } catch (const Foundation::Error& error) {
            Foundation::log("Error starting the audio engine: " + error.fullDescription());
        }
    }
}

void MusicControlVC::refreshProgress()
{
    const auto renderTime = playerNode->lastRenderTime();
    const auto playerTime = renderTime ? playerNode->playerTime(*renderTime) : std::nullopt;
    if (!renderTime || !playerTime) {
        Foundation::log("Failed to retrieve render time or player time.");
        return;
    }
    const double played = playerTime->seconds();
    std::weak_ptr<MusicControlVC> weak = self();
    Foundation::DispatchQueue::main().async([weak, played] {
        auto s = weak.lock();
        if (!s) return;
        if (auto file = openQuietly(s->songUrl)) s->refreshDuration(*file);
        const double t = std::min(s->seekOffset + played, s->musicSlider->maximumValue());
        s->musicSlider->setValue(t);
        s->minLbl->setText(formatPlaybackTime(t));
    });
}

void MusicControlVC::musicSliderValueChange(UI::Control&, const UI::Event* event)
{
    auto file = openQuietly(songUrl);
    if (!event || event->allTouches().empty()) return;
    const UI::TouchPhase phase = event->allTouches().front()->phase();
    if (phase == UI::TouchPhase::Began) {
        playerNode->pause();
    } else if (phase == UI::TouchPhase::Ended) {
        if (!file) return;
        const double rate = file->processingFormat().sampleRate();
        const double exact = musicSlider->value() * rate;
        const Audio::FramePosition frame = std::isfinite(exact) ? static_cast<Audio::FramePosition>(std::trunc(exact)) : -1;
        if (frame < 0 || frame >= file->length()) {
            Foundation::log("Invalid sample time.");
            return;
        }
        playerNode->stop();
        playerNode->scheduleSegment(file, frame, file->length() - frame);
        seekOffset = static_cast<double>(frame) / rate;
        if (playbtn->isSelected()) playerNode->play();
        else playerNode->pause();
    }
}

void MusicControlVC::playPauseLbl()
{
    const bool wasPlaying = playerNode->isPlaying();
    startProgressTimer();
    if (wasPlaying) playerNode->pause();
    else playerNode->play();
    playbtn->setSelected(!wasPlaying);
}

void MusicControlVC::didSelectBoostLevel(int level)
{
    float gain = static_cast<float>(level) / 100.0f;
    if (gain <= 0.01f) gain = 0.01f;
    if (gain * 100.0f == 1.0f) gain = 1.0f;
    playerNode->setVolume(gain);
    audioBoostPercentage = gain;
    speedBtn->setTitle("Boost " + boostPercentageText(gain) + "%");
    loadAndPlayAudio(songUrl);
}

void MusicControlVC::speedBtnClick()
{
    auto storyboard = this->storyboard();
    if (!storyboard) storyboard = UI::Storyboard::named("Main");
    auto picker = storyboard ? storyboard->instantiateViewController("VolumeBoostVC") : nullptr;
    if (!picker) return;
    if (auto levelPicker = std::dynamic_pointer_cast<VolumeBoostVC>(picker))
        levelPicker->delegate = std::static_pointer_cast<VolumeBoostDelegate>(self());
    picker->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
    present(picker, true);
}

// ---- Leaving ----

void MusicControlVC::stopPlaybackAndTimer()
{
    if (timer) timer->invalidate();
    timer.reset();
    playerNode->stop();
    engine->stop();
}

void MusicControlVC::backBtnClick()
{
    if (auto* nav = navigationController()) nav->popViewController(true);
    stopPlaybackAndTimer();
}

// ---- Export ----

void MusicControlVC::saveBtnClick() { saveBoostedAudio(); }

void MusicControlVC::saveBoostedAudio()
{
    std::weak_ptr<MusicControlVC> weak = self();
    Foundation::DispatchQueue::main().async([weak] {
        if (auto s = weak.lock())
            exportBoostedAudio(std::static_pointer_cast<BoostExportHost>(s), appFolderName, s->audioBoostPercentage,
                               logExportResult);
    });
}

std::string MusicControlVC::exportTitle() const { return songNameLbl->text(); }

void MusicControlVC::showExportWaitingIndicator()
{
    auto alert = UI::AlertController::make(std::nullopt, "Please wait", UI::AlertControllerStyle::Alert);
    auto spinner = std::make_shared<UI::ActivityIndicatorView>(UI::ActivityIndicatorStyle::Medium);
    spinner->setFrame({10, 5, 50, 50});
    spinner->setHidesWhenStopped(true);
    spinner->startAnimating();
    alert->view()->addSubview(spinner);
    present(alert, true);
}

void MusicControlVC::removeExportWaitingIndicator() { dismiss(false); }

void MusicControlVC::pauseForExport()
{
    playerNode->pause();
    playbtn->setSelected(false);
}

void MusicControlVC::presentHeldInterstitialForExport()
{
    if (interstitial) interstitial->present(shared_from_this());
}

// ---- Advertising ----

void MusicControlVC::loadInterstitial()
{
    std::weak_ptr<MusicControlVC> weak = self();
    Services::InterstitialAd::load(interstitialMusicControlAdUnitID, Services::AdRequest::request(),
                                   [weak](std::shared_ptr<Services::InterstitialAd> ad, std::optional<Foundation::Error> error) {
                                       auto s = weak.lock();
                                       if (!s || error || !ad) return;
                                       s->interstitial = ad;
                                       ad->setFullScreenContentDelegate(
                                           std::static_pointer_cast<Services::FullScreenContentDelegate>(s));
                                   });
}

void MusicControlVC::adDidDismissFullScreenContent(Services::FullScreenAd&)
{
    interstitial.reset();
    loadInterstitial();
}

void MusicControlVC::adDidFailToPresentFullScreenContent(Services::FullScreenAd&, const Foundation::Error& error)
{
    Foundation::log(error.localizedDescription());
}
