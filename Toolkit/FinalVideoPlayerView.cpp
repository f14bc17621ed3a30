#include "FinalVideoPlayerView.h"

FinalVideoPlayerView::FinalVideoPlayerView() = default;
FinalVideoPlayerView::FinalVideoPlayerView(const UI::Rect& frame) : UI::View(frame) {}

std::shared_ptr<FinalVideoPlayerView> FinalVideoPlayerView::make() { return make(UI::Rect()); }

std::shared_ptr<FinalVideoPlayerView> FinalVideoPlayerView::make(const UI::Rect& frame)
{
    auto view = std::make_shared<FinalVideoPlayerView>(frame);
    // setUp needs the owning shared pointer for shared_from_this, which the constructor cannot
    // provide yet.
    view->setUp();
    return view;
}

FinalVideoPlayerView::~FinalVideoPlayerView()
{
    if (endObserver_) Foundation::NotificationCenter::defaultCenter().removeObserver(endObserver_);
}

void FinalVideoPlayerView::setUp()
{
    playerLayer_ = Media::PlayerLayer::make();
    playerLayer_->setFrame(bounds());
    playerLayer_->setVideoGravity(Media::VideoGravity::ResizeAspectFill);
    layer().addSublayer(playerLayer_);
    endObserver_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::static_pointer_cast<FinalVideoPlayerView>(shared_from_this()),
        &FinalVideoPlayerView::playerDidFinishPlayingWithNotification, Media::kPlayerItemDidPlayToEndTimeNotification);
}

void FinalVideoPlayerView::setPlayer(std::shared_ptr<Media::Player> player)
{
    player_ = std::move(player);
    // The item is taken once here; a later change of the player's current item is not reflected in
    // playerItem.
    playerItem_ = player_ ? player_->currentItem() : nullptr;
    playerLayer_->setPlayer(player_);
}

void FinalVideoPlayerView::layoutSubviews()
{
    UI::View::layoutSubviews();
    if (playerLayer_) playerLayer_->setFrame(bounds());
    if (snapshotImageView) snapshotImageView->setFrame(bounds());
}

void FinalVideoPlayerView::playerDidFinishPlayingWithNotification(const Foundation::Notification& notification)
{
    // Turning looping off only stops the restart; the ended item stays at its end.
    if (!isLooping || !player_) return;
    const auto* item = notification.objectAs<std::shared_ptr<Media::PlayerItem>>();
    if (!item || !*item || *item != player_->currentItem()) return; // another player's item
    player_->seek(Media::Time::zero());
    player_->play();
}
