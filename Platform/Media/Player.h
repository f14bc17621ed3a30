#pragma once
// Plays one item at a time, audio or video, as one more source of the output device (mixed with
// the audio engines). Its clock is the audio it has rendered (silence for a video without sound),
// so on the virtual main loop it advances exactly with virtual time.
//
//  - play() sets the rate to 1, pause() to 0; at the end of the item the player pauses (rate 0),
//    stays at the end, and posts the item's end notification (PlayerItem.h). play() at the end
//    reaches the end again at once. Without an item play() does nothing.
//  - seek() works playing or paused and lands exactly on the time asked (clamped to the item);
//    playing continues from there.
//  - Periodic time observers run on the main queue while playing, each time the player's time
//    passes a multiple of the interval, with that multiple (in the interval's timescale).
//  - Player layers (PlayerLayer.h) attached to the player show the video frame at its time.
// Destroying the player stops its sound and drops its observers. Main thread only.
#include "MediaTime.h"
#include "PlayerItem.h"

#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <vector>

namespace Media {

class PlayerLayer;

class Player : public std::enable_shared_from_this<Player> {
public:
    using TimeObserver = std::function<void(Time)>;
    using ObserverToken = std::shared_ptr<void>;

    static std::shared_ptr<Player> make(std::shared_ptr<PlayerItem> item = nullptr);
    static std::shared_ptr<Player> make(const Foundation::URL& url) { return make(PlayerItem::make(url)); }

    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void play();
    void pause();
    // 1 while playing, 0 when paused or at the end.
    float rate() const { return playing_ ? 1.0f : 0.0f; }

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
    // Makes `item` (or nothing) current, from its start; the rate is kept.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    // The time in the current item (zero without one).
    Time currentTime() const;
    // Seeks exactly: the tolerances are accepted and the seek is always exact.
    void seek(Time time);
    void seek(Time time, Time toleranceBefore, Time toleranceAfter);

    // `observer` runs on the main queue at every multiple of `interval` (a valid, positive time)
    // the playing player passes. Returns the token for removeTimeObserver; an invalid interval
    // gives a token that never runs.
    ObserverToken addPeriodicTimeObserver(Time interval, TimeObserver observer);
    void removeTimeObserver(const ObserverToken& token);
    // How many periodic observers are installed.
    std::size_t periodicTimeObserverCount() const { return observers_.size(); }

private:
    friend class PlayerLayer;
    struct Engine;
    struct PeriodicObserver;

    double positionSeconds() const;
    void startTicking();
    void stopTicking();
    void tick();
    void notifyObservers(double position);
    void reachEnd();
    void attachLayer(const std::shared_ptr<PlayerLayer>& layer);
    void detachLayer(const PlayerLayer* layer);
    void refreshVideo();

    std::unique_ptr<Engine> engine_;
    std::shared_ptr<PlayerItem> item_;
    bool playing_ = false;
    Time base_ = Time::zero(); // where the audio now scheduled starts in the item
    std::vector<std::shared_ptr<PeriodicObserver>> observers_;
    std::vector<std::weak_ptr<PlayerLayer>> layers_;
};

} // namespace Media
