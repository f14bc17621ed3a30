#pragma once
// A view that shows its player's video in a player layer filling its bounds (aspect fill) and,
// while looping is on, restarts the player from the beginning whenever the player's own current
// item reaches its end. Ends of other players' items are ignored. The end observer goes with the
// view.
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/PlayerLayer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"

#include <memory>

class FinalVideoPlayerView : public UI::View {
public:
    // Both creations set the initial values and set up the player layer and the end observer.
    static std::shared_ptr<FinalVideoPlayerView> make();
    static std::shared_ptr<FinalVideoPlayerView> make(const UI::Rect& frame);
    ~FinalVideoPlayerView() override;

    const std::shared_ptr<Media::Player>& player() const { return player_; }
    // Shows `player` in the layer; `playerItem` becomes its current item.
    void setPlayer(std::shared_ptr<Media::Player> player);
    const std::shared_ptr<Media::PlayerLayer>& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<Media::PlayerItem>& playerItem() const { return playerItem_; }

    bool isLooping = true;
    // A still shown over the video, when set (it is laid out to the bounds like the layer).
    std::shared_ptr<UI::ImageView> snapshotImageView;

    void layoutSubviews() override;
    // The end-of-item handler: seeks to zero and plays at once, while looping, when the ended item
    // is the player's current item.
    void playerDidFinishPlayingWithNotification(const Foundation::Notification& notification);

    FinalVideoPlayerView();
    explicit FinalVideoPlayerView(const UI::Rect& frame);

private:
    void setUp();

    std::shared_ptr<Media::Player> player_;
    std::shared_ptr<Media::PlayerLayer> playerLayer_;
    std::shared_ptr<Media::PlayerItem> playerItem_;
    Foundation::NotificationCenter::ObserverToken endObserver_;
};
