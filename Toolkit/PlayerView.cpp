/*
 * Builds the panel from the nib, then shows one player at a time. setPlayer clears the previous
 * layer and time observer, fills in the artwork, slider range and times, then adds a new layer and
 * a periodic observer that calls updateTimes. One end-of-item observer is registered on the first
 * setPlayer and filters by item. The play/pause and seek actions drive the player directly,
 * keeping the button's selected state as "playing". The destructor removes both observers.
 */
#include "PlayerView.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Screen.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kLayerWidthShare = 0.93;
constexpr double kLayerHeightShare = 0.55;
// The slider and the times follow the player twice a second.
constexpr Media::Time kObserverInterval{1, 2};

std::string timeText(double seconds)
{
    // Example: 125.7 s is truncated to 125 and shown as 02:05. NaN, infinite or negative values
    // show 00:00, and minutes are not capped: 3700 s shows 61:40.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const auto whole = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace

PlayerView::PlayerView() = default;
PlayerView::PlayerView(const UI::Rect& frame) : UI::View(frame) {}

// The default frame matches the nib card's 362 by 560.
std::shared_ptr<PlayerView> PlayerView::make() { return make(UI::Rect(0, 0, 362, 560)); }

std::shared_ptr<PlayerView> PlayerView::make(const UI::Rect& frame)
{
    // Made with make_shared before loadContent, because loading passes shared_from_this as the nib
    // owner, and that needs a shared pointer already owning the view.
    auto view = std::make_shared<PlayerView>(frame);
    view->loadContent();
    return view;
}

PlayerView::~PlayerView()
{
    if (endObserver_) Foundation::NotificationCenter::defaultCenter().removeObserver(endObserver_);
    removeTimeObserver();
}

void PlayerView::loadContent()
{
    // The nib is defined on the first load and reused by every later one.
    if (!UI::Nib::named("PlayerView")) defineNib();
    auto objects = UI::Nib::named("PlayerView")->instantiate({nullptr, shared_from_this()});
    if (objects.empty()) return;
    auto content = objects.front();
    addSubview(content);
    content->setFrame(bounds());
    content->setAutoresizingMask(UI::Autoresizing::FlexibleWidth | UI::Autoresizing::FlexibleHeight);
    audioThumbImage->setHidden(isVideo_);
}

void PlayerView::setPlayer(std::shared_ptr<Media::Player> player, bool isVideo)
{
    // Called while avPlayer_ still points to the old player, the one that holds the token;
    // assigning the new player first would remove the token from the wrong player.
    removeTimeObserver();
    if (avPlayerLayer_) {
        avPlayerLayer_->removeFromSuperlayer();
        avPlayerLayer_.reset();
    }
    avPlayer_ = std::move(player);
    isVideo_ = isVideo;
    audioThumbImage->setHidden(isVideo_);
    buttonPlayPause->setSelected(false);
    // Registered once per view and for any object. The block holds only a weak pointer, so it
    // never keeps the view alive.
    if (!endObserver_) {
        std::weak_ptr<PlayerView> weak = std::static_pointer_cast<PlayerView>(shared_from_this());
        endObserver_ = Foundation::NotificationCenter::defaultCenter().addObserver(
            Media::kPlayerItemDidPlayToEndTimeNotification, nullptr, [weak](const Foundation::Notification& n) {
                if (auto self = weak.lock()) self->itemDidPlayToEnd(n);
            });
    }
    double duration = 0;
    if (avPlayer_ && avPlayer_->currentItem()) {
        duration = avPlayer_->currentItem()->duration().seconds();
        // An unknown or indefinite duration becomes 0, so the slider's range collapses to 0–0 and
        // the total shows 00:00.
        if (!std::isfinite(duration)) duration = 0;
    }
    // Audio shows the file's own artwork when it has one, else the nib's placeholder.
    std::shared_ptr<UI::Image> artwork;
    if (!isVideo_ && avPlayer_ && avPlayer_->currentItem()) {
        for (const auto& item : avPlayer_->currentItem()->asset()->commonMetadata()) {
            if (item.commonKey == Media::kMetadataCommonKeyArtwork && item.dataValue) {
                artwork = UI::Image::fromData(std::vector<unsigned char>(item.dataValue->begin(), item.dataValue->end()));
                // The first artwork item that decodes is used; an item whose data does not decode
                // is passed over.
                if (artwork) break;
            }
        }
    }
    audioThumbImage->setImage(artwork ? artwork : UI::Image::named("PlayerViewArtwork"));
    playerSeekSlider->setMinimumValue(0);
    playerSeekSlider->setMaximumValue(duration);
    labelEndTime->setText(timeText(duration));
    updateTimes(avPlayer_ ? avPlayer_->currentTime().seconds() : 0);
    // Without a player the view shows zero times and the placeholder, with no layer and no time
    // observer.
    if (!avPlayer_) return;

    avPlayerLayer_ = Media::PlayerLayer::make(avPlayer_);
    viewAVPlayer->layer().addSublayer(avPlayerLayer_);
    std::weak_ptr<PlayerView> weak = std::static_pointer_cast<PlayerView>(shared_from_this());
    // Holds the view weakly; once the view is gone, ticks do nothing until the destructor removes
    // the observer.
    timeObserver_ = avPlayer_->addPeriodicTimeObserver(kObserverInterval, [weak](Media::Time time) {
        if (auto self = weak.lock()) self->updateTimes(time.seconds());
    });
    setNeedsLayout();
}

void PlayerView::removeTimeObserver()
{
    // Only avPlayer_ can remove the token, since it is the player that issued it; with no player
    // the token is simply dropped.
    if (timeObserver_ && avPlayer_) avPlayer_->removeTimeObserver(timeObserver_);
    timeObserver_.reset();
}

void PlayerView::updateTimes(double elapsed)
{
    if (!std::isfinite(elapsed)) elapsed = 0;
    playerSeekSlider->setValue(elapsed);
    labelStartTime->setText(timeText(elapsed));
}

void PlayerView::layoutSubviews()
{
    UI::View::layoutSubviews();
    if (!avPlayerLayer_) return;
    const UI::Rect screen = UI::Screen::main().bounds();
    // Example: on a 390 by 844 screen the layer is 362.7 by 464.2.
    avPlayerLayer_->setFrame(UI::Rect(0, 0, kLayerWidthShare * screen.width(), kLayerHeightShare * screen.height()));
}

void PlayerView::buttonPlayPauseAction(UI::Control& sender)
{
    if (!avPlayer_) return;
    // The previous state decides the action: selected means it was playing, so it pauses,
    // otherwise it plays; the button flips either way.
    const bool wasSelected = sender.isSelected();
    buttonPlayPause->setSelected(!wasSelected);
    if (wasSelected) {
        avPlayer_->pause();
    } else {
        avPlayer_->play();
    }
}

void PlayerView::playerSeekSliderValueChangedAction(UI::Control& sender)
{
    if (!avPlayer_) return;
    auto& slider = dynamic_cast<UI::Slider&>(sender);
    slider.setSelected(false);
    // Seeking always pauses, so the button returns to play and the user must press it again.
    buttonPlayPause->setSelected(false);
    avPlayer_->pause();
    // Timescale 1,000,000 keeps microseconds, so 12.5 s becomes 12,500,000/1,000,000. Zero
    // tolerances ask for that exact time.
    avPlayer_->seek(Media::Time::makeWithSeconds(slider.value(), 1'000'000), Media::Time::zero(), Media::Time::zero());
    labelStartTime->setText(timeText(slider.value()));
}

void PlayerView::itemDidPlayToEnd(const Foundation::Notification& notification)
{
    if (!avPlayer_ || !avPlayer_->currentItem()) return;
    const auto* item = notification.objectAs<std::shared_ptr<Media::PlayerItem>>();
    // Because the observer listens for every object, ends of other players' items arrive here and
    // are dropped.
    if (!item || *item != avPlayer_->currentItem()) return; // another player's item
    buttonPlayPause->setSelected(false);
    // Rewinds to the start without playing; the slider and start label go to 0.
    avPlayer_->seek(Media::Time::zero());
    updateTimes(0);
}
