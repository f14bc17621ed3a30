/*
 * Drives the 3D speaker screen once buildScene has wired its outlets. It loads and plays one file
 * through the shared RSAudioPlayer, and a repeating one-second timer keeps the progress slider and
 * time labels in step. The three position sliders become an integer x, y, z that moves the ball
 * and goes to the player's current CustomAudioNode. The toggle shows and hides the speaker panel.
 * audioLoaded_ records whether this screen's load succeeded, and seeks and play are skipped when
 * it did not; the timer holds only a weak reference and is stopped on back and on destruction.
 */
#include "Screens/Speaker3D/Speaker3DVC.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/Home/HomeVC.h"
#include "AudioEngine/BoomMusicValues.h"
#include "AudioEngine/CustomAudioNode.h"
#include "Screens/PlaybackTime.h"
#include "Screens/Speaker3D/SpeakerSceneViews.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/NavigationController.h"
#include "Toolkit/Extensions.h"

#include <cmath>

namespace {
// Seconds between ticks of the repeating progress timer.
constexpr double kProgressInterval = 1.0;
} // namespace

Speaker3DVC::Speaker3DVC() : audioplayer(RSAudioPlayer::shared()) {}

Speaker3DVC::~Speaker3DVC()
{
    // Invalidating stops further ticks; the timer's block only holds a weak pointer, so this is
    // what ends the schedule.
    if (progressTimer) progressTimer->invalidate();
}

void Speaker3DVC::loadView()
{
    ViewController::loadView();
    // The base loadView runs first so view() exists; viewDidLoad then relies on every outlet the
    // scene sets.
    buildScene();
}

CustomAudioNode* Speaker3DVC::currentNode() const
{
    // Null when there is no player or no engine manager; every caller skips its work in that case.
    if (!audioplayer || !audioplayer->audioEngineManager) return nullptr;
    return audioplayer->audioEngineManager->audioPlayerNode.get();
}

void Speaker3DVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The panel starts fully transparent; boomMusicClic fades it in.
    musicView->setAlpha(0);
    // Replaces the scene's placeholder gap of 65 under the content with the banner reserve.
    bottomConstraint->setConstant(kBannerReserve);
    loadBannerAd(bannerSpeaker3DAdUnitID);

    // Playback starts at load. A failed load (or no file at all) plays nothing, and the screen
    // remembers it so that no later seek or play sounds the previous file under this one's name.
    audioLoaded_ = false;
    try {
        if (!audioFileURL) throw Foundation::Error("Speaker3DVC", 0, "No audio file was given");
        audioplayer->loadAudio(*audioFileURL);
        audioLoaded_ = true;
        audioplayer->playAudio();
    } catch (const Foundation::Error& error) {
        Foundation::log("Error loading audio file: " + error.localizedDescription());
    } catch (const std::exception& error) {
        Foundation::log(std::string("Error loading audio file: ") + error.what());
    }
    // The button shows pause only when playback actually started.
    buttonPlayPauseMusic->setSelected(audioLoaded_);

    musicImage->setImage(image ? image : UI::Image::named("Default"));
    sharedDefaults().set(BoomMusicValues::shared().byPass3DSurroundSoundEffect, true);
    // Before layout the frame width may still be 0; StageBall sets the radius again on each layout
    // pass.
    view3DSpeakerControlsBall->layer().setCornerRadius(view3DSpeakerControlsBall->frame().width() / 2);
    showSongInfo(currentPlayingMusic);
    scheduleProgressTimer();
    // All eight buttons start in the selected state.
    for (auto* b : {&topRightBtn, &backSliide, &bottomRight, &bottomLeft, &rightBtn, &topLeftBtn, &leftBtn, &boomBtna})
        (*b)->setSelected(true);
}

std::shared_ptr<UI::LayoutConstraint> Speaker3DVC::bannerBottomConstraint() const
{
    // Null when the outlet was never connected, so the banner code has no constraint to move.
    return bottomConstraint.isConnected() ? bottomConstraint.ptr() : nullptr;
}

void Speaker3DVC::showSongInfo(const std::shared_ptr<Media::URLAsset>& asset)
{
    // A null asset leaves the name, range and time labels as they were.
    if (!asset) return;
    songNameLbl->setText(audioFileURL ? audioFileURL->lastPathComponent() : "");
    double duration = asset->duration().seconds();
    if (!std::isfinite(duration) || duration < 0) duration = 0; // an unknown length reads 00:00
    musicSlider->setMinimumValue(0);
    musicSlider->setMaximumValue(duration);
    minLbl->setText(formatPlaybackTime(0));
    maxLbl->setText(formatPlaybackTime(duration));
    // The tap recognizer is made once, so repeated calls do not stack recognizers on the slider.
    if (!sliderTap_) {
        sliderTap_ = std::make_shared<UI::TapGestureRecognizer>();
        sliderTap_->addTarget(std::static_pointer_cast<Speaker3DVC>(shared_from_this()),
                              &Speaker3DVC::sliderCurrentPlayingSongProgressChangedOnTap);
        musicSlider->addGestureRecognizer(sliderTap_);
    }
}

void Speaker3DVC::scheduleProgressTimer()
{
    stopProgressTimer();
    // A weak pointer, so the repeating timer does not keep the screen alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    progressTimer = Foundation::Timer::scheduled(kProgressInterval, true, [weak](Foundation::Timer&) {
        if (auto self = std::static_pointer_cast<Speaker3DVC>(weak.lock())) self->updateProgressFromPlayer();
    });
}

void Speaker3DVC::stopProgressTimer()
{
    if (progressTimer) progressTimer->invalidate();
    progressTimer.reset();
}

void Speaker3DVC::updateProgressFromPlayer()
{
    // While the user drags, the thumb is left alone so the tick does not pull it back to the
    // playing time.
    if (!musicSlider.isConnected() || musicSlider->isTracking()) return;
    const double t = audioplayer->currentPlaybackTime();
    double d = currentPlayingMusic ? currentPlayingMusic->duration().seconds() : 0;
    if (!std::isfinite(d)) d = 0; // an unknown length reads 00:00
    musicSlider->setValue(t);
    minLbl->setText(formatPlaybackTime(t));
    maxLbl->setText(formatPlaybackTime(d));
}

void Speaker3DVC::seekTo(double seconds)
{
    auto* node = currentNode();
    if (!node || !audioLoaded_) return;
    node->seek(static_cast<float>(seconds));
    // The seek can change whether the node plays, so the button and the timer are brought back in
    // line with it.
    followNodePlayState();
}

void Speaker3DVC::followNodePlayState()
{
    auto* node = currentNode();
    if (!node || !node->audioPlayerNode) return;
    const bool playing = node->audioPlayerNode->isPlaying();
    buttonPlayPauseMusic->setSelected(playing);
    // The timer is restarted only when it is not already running.
    if (playing && !(progressTimer && progressTimer->isValid())) scheduleProgressTimer();
}

void Speaker3DVC::musicSliderValueChange(UI::Control& sender)
{
    auto& slider = static_cast<UI::Slider&>(sender);
    minLbl->setText(formatPlaybackTime(slider.value()));
    // During a drag only the elapsed label moves; the seek happens on the change event that
    // arrives once tracking has ended.
    if (slider.isTracking()) return;
    seekTo(slider.value());
}

void Speaker3DVC::sliderCurrentPlayingSongProgressChangedOnTap(UI::GestureRecognizer& sender)
{
    auto& slider = *musicSlider;
    const double width = slider.frame().width();
    if (!(width > 0) || !std::isfinite(width)) return; // nothing to measure the tap against
    const double p = sender.locationIn(&slider).x;
    // Maps the tap's x position to a time in proportion to the slider's width; for example width
    // 300, tap at 75 and maximum 200 give 50 seconds.
    const double v = p / width * slider.maximumValue();
    if (!std::isfinite(v)) return;
    slider.setValue(v, false);
    // Seeks to the value read back from the slider, not to v.
    seekTo(slider.value());
}

void Speaker3DVC::playPauseAction(UI::Control& sender)
{
    // Selected means playing, so a tap pauses the node and stops the timer.
    if (sender.isSelected()) {
        if (auto* node = currentNode(); node && node->audioPlayerNode) node->audioPlayerNode->pause();
        stopProgressTimer();
        sender.setSelected(false);
        return;
    }
    if (!audioLoaded_) return; // nothing loaded: nothing to play, the button stays on play
    audioplayer->playAudio();
    scheduleProgressTimer();
    sender.setSelected(true);
}

void Speaker3DVC::backclick(UI::Control& sender)
{
    std::weak_ptr<ViewController> weak = weak_from_this();
    animateButtonPress(sender, [weak] {
        auto self = std::static_pointer_cast<Speaker3DVC>(weak.lock());
        if (!self) return;
        // Home when it is on the stack; a stack without it goes back one.
        auto* nav = self->navigationController();
        // Pops one level only when HomeVC is absent and there is something beneath; otherwise it
        // pops to HomeVC.
        if (nav && !UI::firstOfKind<HomeVC>(nav->viewControllers()) && nav->viewControllers().size() > 1) {
            nav->popViewController(true);
        } else {
            popToViewControllerOfClass<HomeVC>(*self, true);
        }
        // Playback stops and the timer ends after navigation, whichever branch was taken.
        if (auto* node = self->currentNode(); node && node->audioPlayerNode) node->audioPlayerNode->stop();
        self->stopProgressTimer();
    });
}

void Speaker3DVC::sendPosition(std::int64_t x, std::int64_t y, std::int64_t z)
{
    if (auto* node = currentNode()) node->setSoundSourcePosition(x, y, z);
}

// ---- Position sliders and the ball ----

std::array<std::int64_t, 3> Speaker3DVC::sliderSoundPosition() const
{
    std::array<std::int64_t, 3> xyz{0, 0, 0};
    // A missing slider leaves its axis at 0.
    for (std::size_t i = 0; i < 3 && i < slidersArrayFor3DSpeakerControls.size(); ++i) {
        const double v = slidersArrayFor3DSpeakerControls[i].value();
        // Truncation goes toward zero, so 2.7 gives 2 and -2.7 gives -2; NaN or infinity gives 0.
        xyz[i] = std::isfinite(v) ? static_cast<std::int64_t>(std::trunc(v)) : 0;
    }
    return xyz;
}

void Speaker3DVC::slidersArrayFor3DSpeakerControlsAction(UI::Control&)
{
    const auto [x, y, z] = sliderSoundPosition();
    positionBallFromSliders(x, y, z);
    sendPosition(x, y, z);
}

void Speaker3DVC::positionBallFromSliders(std::int64_t x, std::int64_t y, std::int64_t z)
{
    auto& ball = *view3DSpeakerControlsBall;
    const double w = ball.frame().width();
    // The offsets scale with the ball's width before this change; for example width 60 and x 3
    // give 60 * 0.5 * 3 / 6 = 15 points right of centre, and a positive y moves the ball down.
    ballCenterXConstraint->setConstant(w * 0.5 * double(x) / 6);
    ballCenterYConstraint->setConstant(w * 0.5 * double(y) / 6);
    // The width grows by 4 points per unit of z; for example z 5 adds 20 points to the base size.
    ballWidthConstraint->setConstant(double(z) * 10 / 2.5);
    ball.layer().setCornerRadius(ball.frame().width() / 2);
    ball.layoutIfNeeded();
    // Laying out at once makes the new position and size show without waiting for the next pass.
    view()->layoutIfNeeded();
}

void Speaker3DVC::boomMusicClic(UI::Control&)
{
    auto root = view();
    // The state is read before it is flipped at the end. Selected expands the panel and fades it
    // in; unselected fades it out first and then shrinks it.
    if (boomBtna->isSelected()) {
        // replacingMultiplier returns a new constraint, so the outlet is pointed at it for the
        // next toggle.
        viewGeight = replacingMultiplier(viewGeight.ptr(), 0.7);
        UI::View::animate(0.5, [root] { root->layoutIfNeeded(); });
        fadeIn(musicView.ptr(), 0.3, 0);
    } else {
        fadeOut(musicView.ptr(), 0.3, 0);
        // A multiplier of 0.001 collapses the panel almost to nothing.
        viewGeight = replacingMultiplier(viewGeight.ptr(), 0.001);
        UI::View::animate(0.5, [root] { root->layoutIfNeeded(); });
    }
    boomBtna->setSelected(!boomBtna->isSelected());
}
