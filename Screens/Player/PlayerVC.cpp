#include "Screens/Player/PlayerVC.h"

#include "Screens/PlaybackTime.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/Home/HomeVC.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/View.h"
#include "Toolkit/Extensions.h"

#include <cmath>

std::optional<bool> isFromMyCreation;

PlayerVC::PlayerVC() = default;
PlayerVC::~PlayerVC() = default;

void PlayerVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    loadBannerAd(bannerPlayerAdUnitID);
    bottomConstain->setConstant(kBannerReserve);

    if (isFromMyCreation != true) {
        // The block holds the screen until the toast is shown.
        auto self = std::static_pointer_cast<PlayerVC>(shared_from_this());
        Foundation::DispatchQueue::main().asyncAfter(kSavedToastDelay, [self] {
            showToast(*self, std::nullopt, kSavedToastMessage);
        });
    }

    // Without a file there is nothing to name or play.
    musicName->setText(songUrl ? songUrl->lastPathComponent() : std::string());
    if (songUrl) startPlayback(*songUrl);
}

void PlayerVC::startPlayback(const Foundation::URL& url)
{
    player = Media::Player::make(Media::PlayerItem::make(url));
    installPeriodicObserver(audiSlider.ptr());
    player->play();
    // Selected means playing: the button shows the state playback starts in.
    playpauseBtn->setSelected(true);
    Foundation::log("Playing audio from: " + url.absoluteString());
}

void PlayerVC::installPeriodicObserver(const std::shared_ptr<UI::Slider>& slider)
{
    if (!player) return;
    if (timeObserver) {
        player->removeTimeObserver(timeObserver);
        timeObserver.reset();
    }
    std::weak_ptr<PlayerVC> weak = std::static_pointer_cast<PlayerVC>(shared_from_this());
    std::weak_ptr<UI::Slider> weakSlider = slider;
    timeObserver = player->addPeriodicTimeObserver(Media::Time::makeWithSeconds(1.0, 10), [weak, weakSlider](Media::Time time) {
        auto self = weak.lock();
        auto slider = weakSlider.lock();
        if (!self || !slider) return;
        const double t = time.seconds();
        // The range first, so that the first tick's time is not clamped to the empty range the
        // slider starts with.
        if (self->player && self->player->currentItem()) {
            const double d = self->player->currentItem()->asset()->duration().seconds();
            // An unknown (or endless) duration gives the slider no range rather than a broken one.
            slider->setMaximumValue(std::isfinite(d) ? d : 0.0);
            self->maxLbl->setText(formatPlaybackTime(d));
        }
        slider->setValue(t);
        self->minLbl->setText(formatPlaybackTime(t));
    });
}

void PlayerVC::musicSliderVelueChange(UI::Control& sender, const UI::Event* event)
{
    if (!event || event->allTouches().empty()) return;
    const auto& touch = *event->allTouches().front();
    switch (touch.phase()) {
    case UI::TouchPhase::Moved:
        if (player) player->pause();
        break;
    case UI::TouchPhase::Ended: {
        if (!player) return;
        // A slider without width has no position to seek to: the release keeps the time.
        auto* slider = dynamic_cast<UI::Slider*>(&sender);
        if (!slider) slider = &*audiSlider;
        const double value = slider->value();
        if (slider->bounds().width() > 0 && std::isfinite(value)) player->seek(Media::Time::makeWithSeconds(value, 1));
        if (playpauseBtn->isSelected()) {
            player->play();
        } else {
            player->pause();
        }
        break;
    }
    default:
        break;
    }
}

void PlayerVC::playpauseBtnClick(UI::Control&)
{
    if (!player) return;
    if (player->rate() != 0) {
        player->pause();
        playpauseBtn->setSelected(false);
    } else {
        // At the end of the item a play would end again at once, unheard: start it over.
        if (const auto& item = player->currentItem()) {
            const double duration = item->duration().seconds();
            if (std::isfinite(duration) && player->currentTime().seconds() >= duration)
                player->seek(Media::Time::zero());
        }
        player->play();
        playpauseBtn->setSelected(true);
    }
}

void PlayerVC::shareClick(UI::Control& sender)
{
    std::weak_ptr<PlayerVC> weak = std::static_pointer_cast<PlayerVC>(shared_from_this());
    animateButtonPress(sender, [weak] {
        auto self = weak.lock();
        // Without a file there is nothing to share.
        if (!self || !self->songUrl) return;
        auto sheet = UI::ActivityViewController::make({UI::ActivityItem(*self->songUrl)});
        if (auto* popover = sheet->popoverPresentationController()) {
            auto root = self->view();
            popover->setSourceView(root);
            const UI::Rect b = root->bounds();
            popover->sourceRect = UI::Rect(b.midX(), b.midY(), 0, 0);
            popover->permittedArrowDirections = 0; // no arrow
        }
        self->present(sheet, true);
    });
}

void PlayerVC::backClick(UI::Control& sender)
{
    std::weak_ptr<PlayerVC> weak = std::static_pointer_cast<PlayerVC>(shared_from_this());
    animateButtonPress(sender, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (isFromMyCreation == true) {
            if (auto* nav = self->navigationController()) nav->popViewController(true);
            if (self->player) self->player->pause();
            self->player.reset();
            isFromMyCreation = false;
        } else {
            popToViewControllerOfClass<HomeVC>(*self, true);
            if (self->player) self->player->pause();
            self->player.reset();
        }
    });
}
