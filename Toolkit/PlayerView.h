#pragma once
// A player panel for one media item, loaded from the nib "PlayerView": artwork (audio only), a
// play/pause button (selected = playing), a seek slider in seconds and the elapsed and total
// times. setPlayer() hands it a player: the video shows in a player layer on `viewAVPlayer`, the
// slider and the times follow the player through a periodic time observer. The observer is
// removed when the player is replaced and when the view goes away; the panel reacts only to the
// end of its own player's current item (the button shows play again and the player goes back to
// the start).
#include "CustomUISlider.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerLayer.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/View.h"

#include <memory>

class PlayerView : public UI::View {
public:
    // Both creations set the fields to their initial values and load the nib's content.
    static std::shared_ptr<PlayerView> make();
    static std::shared_ptr<PlayerView> make(const UI::Rect& frame);
    ~PlayerView() override;

    UI::Outlet<UI::ImageView> audioThumbImage{"audioThumbImage"};
    UI::Outlet<UI::Button> buttonPlayPause{"buttonPlayPause"};
    UI::Outlet<CustomUISlider> playerSeekSlider{"playerSeekSlider"};
    UI::Outlet<UI::View> viewAVPlayer{"viewAVPlayer"};
    UI::Outlet<UI::Label> labelStartTime{"labelStartTime"};
    UI::Outlet<UI::Label> labelEndTime{"labelEndTime"};

    const std::shared_ptr<Media::Player>& avPlayer() const { return avPlayer_; }
    const std::shared_ptr<Media::PlayerLayer>& avPlayerLayer() const { return avPlayerLayer_; }
    const Media::Player::ObserverToken& timeObserver() const { return timeObserver_; }
    bool isVideo() const { return isVideo_; }

    // Shows `player` (or nothing): attaches its layer to `viewAVPlayer`, sets the slider's range to
    // the item's duration and the times, and installs the time observer (the previous player's is
    // removed first). `isVideo` hides the artwork.
    void setPlayer(std::shared_ptr<Media::Player> player, bool isVideo);

    // The player layer is (0, 0, 0.93 x the screen's width, 0.55 x its height), whatever the
    // view's own size.
    void layoutSubviews() override;

    // Actions of the nib's controls. Without a player they do nothing.
    void buttonPlayPauseAction(UI::Control& sender);
    void playerSeekSliderValueChangedAction(UI::Control& sender);

    // Who builds the nib "PlayerView" (the project's own layout); defined on first use.
    static void defineNib();

    PlayerView();
    explicit PlayerView(const UI::Rect& frame);

private:
    void loadContent();
    void removeTimeObserver();
    void updateTimes(double elapsed);
    void itemDidPlayToEnd(const Foundation::Notification& notification);

    std::shared_ptr<Media::Player> avPlayer_;
    std::shared_ptr<Media::PlayerLayer> avPlayerLayer_;
    Media::Player::ObserverToken timeObserver_;
    bool isVideo_ = false;
    Foundation::NotificationCenter::ObserverToken endObserver_;
};
