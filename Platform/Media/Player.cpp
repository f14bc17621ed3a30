/*
 * Plays one PlayerItem through an audio engine. The item's file is scheduled on an ItemPlayerNode,
 * and the player's time is base_ (where that schedule starts) plus the frames the node reports as
 * rendered. While playing, a repeating timer calls tick(). Each tick refreshes the video frame for
 * attached layers and fires the periodic observers at each newly passed multiple. When the
 * position reaches the duration, the tick pauses the player and posts the end notification. seek()
 * and replaceCurrentItem() stop the node, reset base_ and schedule again, then resume if the
 * player was playing.
 */
#include "Player.h"

#include "PlayerLayer.h"
#include "VideoFrameReader.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/MixerNode.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Audio/RenderTypes.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/UI/Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Media {

namespace {

// How often a playing player looks at its clock: every pull of the null output.
constexpr double kTickInterval = 0.010;
constexpr std::int32_t kTimeTimescale = 1'000'000;

// A player node that also remembers where its last rendered block ended, so that the played time
// includes that block.
class ItemPlayerNode : public Audio::PlayerNode {
public:
    // Frames played since the last stop, up to the end of the last rendered block.
    std::optional<Audio::NodeTime> playedTime() const
    {
        const std::int64_t end = endSample_.load(std::memory_order_acquire);
        if (end < 0) return std::nullopt;
        return playerTime(Audio::NodeTime{end, rate_.load(std::memory_order_acquire)});
    }

protected:
    void render(const Audio::Render::Context& context, const Audio::Render::Input* inputs, int inputCount,
                Audio::Render::Block& output) override
    {
        PlayerNode::render(context, inputs, inputCount, output);
        // The rate is stored before endSample_ with release order, so a reader that acquires
        // endSample_ sees that block's rate or a newer one.
        rate_.store(context.sampleRate, std::memory_order_release);
        // For example, a 512-frame block starting at sample 48000 records 48512, the first sample
        // not yet rendered.
        endSample_.store(context.sampleTime + context.frames, std::memory_order_release);
    }
    void engineStopped() override
    {
        PlayerNode::engineStopped();
        endSample_.store(-1, std::memory_order_release);
    }

private:
    std::atomic<std::int64_t> endSample_{-1};
    std::atomic<double> rate_{Audio::OutputDevice::kSampleRate};
};

} // namespace

struct Player::Engine {
    Audio::Engine engine;
    std::shared_ptr<ItemPlayerNode> node = std::make_shared<ItemPlayerNode>();
    std::shared_ptr<Audio::AudioFile> audio; // the current item's sound; none for a silent item
    std::unique_ptr<detail::VideoFrameReader> video;
    bool videoOpened = false;
    std::shared_ptr<UI::Image> frame; // the video frame the layers show
    std::shared_ptr<Foundation::Timer> ticker;
};

struct Player::PeriodicObserver {
    Time interval;
    TimeObserver block;
    // The last interval multiple reported or placed at; the observer fires only when a larger
    // multiple is reached.
    std::int64_t lastMultiple = 0;
    bool removed = false;

    void placeAt(double seconds)
    {
        // The 1e-9 lets an exact multiple count as reached despite rounding: 0.3 / 0.1 evaluates
        // to 2.9999999999999996, which alone would floor to 2.
        lastMultiple = static_cast<std::int64_t>(std::floor(seconds / interval.seconds() + 1e-9));
    }
};

std::shared_ptr<Player> Player::make(std::shared_ptr<PlayerItem> item)
{
    auto player = std::make_shared<Player>();
    if (item) player->replaceCurrentItem(std::move(item));
    return player;
}

Player::Player() : engine_(std::make_unique<Engine>())
{
    // The node is attached and connected to the main mixer only once, as stereo at the output
    // rate; items are later only scheduled on it.
    engine_->engine.attach(engine_->node);
    engine_->engine.connect(engine_->node, engine_->engine.mainMixerNode(), Audio::AudioFormat(Audio::OutputDevice::kSampleRate, 2));
}

Player::~Player()
{
    stopTicking();
    for (auto& observer : observers_) observer->removed = true;
    observers_.clear();
    engine_->node->stop();
    engine_->engine.stop();
}

void Player::play()
{
    if (!item_ || playing_) return;
    // The engine starts on the first play; if starting throws, the error is logged and the player
    // stays paused.
    if (!engine_->engine.isRunning()) {
        try {
            engine_->engine.start();
        } catch (const Foundation::Error& e) {
            Foundation::platformLog("Media", "player: cannot start the output: " + e.localizedDescription());
            return;
        }
    }
    engine_->node->play();
    playing_ = true;
    startTicking();
}

void Player::pause()
{
    if (!playing_) return;
    engine_->node->pause();
    playing_ = false;
    stopTicking();
}

double Player::positionSeconds() const
{
    if (!item_) return 0;
    // For example, a seek to 12 s followed by 0.5 s of rendered audio gives base_ 12 s plus 0.5 s,
    // so 12.5 s.
    double position = base_.seconds();
    if (auto played = engine_->node->playedTime()) position += played->seconds();
    const double duration = item_->duration().seconds();
    if (std::isfinite(duration)) position = std::min(position, duration);
    return position;
}

Time Player::currentTime() const
{
    if (!item_) return Time::zero();
    const auto played = engine_->node->playedTime();
    // Before anything has played, the exact base_ is returned, so right after a seek the requested
    // time is reported without rounding to microseconds.
    if (!played || played->sampleTime == 0) return base_;
    const Time duration = item_->duration();
    const double position = positionSeconds();
    if (duration.isValid() && position >= duration.seconds()) return duration;
    return Time::makeWithSeconds(position, kTimeTimescale);
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    Engine& e = *engine_;
    e.node->stop();
    e.audio.reset();
    e.video.reset();
    e.videoOpened = false;
    e.frame.reset();
    item_ = std::move(item);
    base_ = Time::zero();
    // Counting restarts at multiple 0, so on the new item each observer first fires at one
    // interval rather than after the old item's position.
    for (auto& observer : observers_) observer->lastMultiple = 0;
    for (auto& weak : layers_) {
        if (auto layer = weak.lock()) layer->showFrame(nullptr);
    }
    if (!item_) {
        pause();
        return;
    }
    // A sound that fails to open leaves e.audio empty, and the item still plays silently, its
    // clock driven by the node's rendering.
    if (item_->asset()->hasAudio()) {
        try {
            e.audio = Audio::AudioFile::openForReading(item_->asset()->url());
            e.node->scheduleFile(e.audio);
        } catch (const Foundation::Error& error) {
            e.audio.reset();
            Foundation::platformLog("Media", "player: no sound from " + item_->asset()->url().path() + ": " +
                                                 error.localizedDescription());
        }
    }
    if (playing_) e.node->play();
    refreshVideo();
}

void Player::seek(Time time) { seek(time, Time::zero(), Time::zero()); }

void Player::seek(Time time, Time, Time)
{
    if (!item_ || !time.isValid()) return;
    const Time duration = item_->duration();
    // The time is clamped to [0, duration]: a seek to -2 s lands at 0, and a seek to 400 s in a
    // 300 s item lands at 300 s.
    if (time.seconds() < 0) time = Time::zero();
    if (duration.isValid() && time.seconds() > duration.seconds()) time = duration;
    Engine& e = *engine_;
    e.node->stop();
    base_ = time;
    if (e.audio) {
        const double rate = e.audio->processingFormat().sampleRate();
        const auto length = e.audio->length();
        // The start frame is the time times the file's own rate, rounded and capped at the length;
        // 1.5 s at 44100 Hz starts at frame 66150. At the very end nothing is scheduled.
        const auto start = std::min<Audio::FramePosition>(length, std::llround(time.seconds() * rate));
        if (start < length) e.node->scheduleSegment(e.audio, start, length - start);
    }
    if (playing_) e.node->play();
    // Placing observers at the new time skips the multiples jumped over. For example, a seek back
    // to 2.5 s with a 1 s interval sets 2, so the observer next fires at 3 s.
    for (auto& observer : observers_) observer->placeAt(time.seconds());
    refreshVideo();
}

Player::ObserverToken Player::addPeriodicTimeObserver(Time interval, TimeObserver observer)
{
    auto entry = std::make_shared<PeriodicObserver>();
    entry->interval = interval;
    entry->block = std::move(observer);
    // A non-positive or invalid interval would break the division in placeAt; its token is flagged
    // removed and never stored.
    if (!interval.isValid() || interval.value <= 0) {
        entry->removed = true; // never runs
        return entry;
    }
    entry->placeAt(positionSeconds());
    observers_.push_back(entry);
    return entry;
}

void Player::removeTimeObserver(const ObserverToken& token)
{
    auto it = std::find_if(observers_.begin(), observers_.end(), [&](const auto& o) { return o == token; });
    if (it == observers_.end()) return;
    (*it)->removed = true;
    observers_.erase(it);
}

void Player::startTicking()
{
    if (engine_->ticker) return;
    std::weak_ptr<Player> weak = weak_from_this();
    engine_->ticker = Foundation::Timer::scheduled(kTickInterval, true, [weak](Foundation::Timer& timer) {
        if (auto self = weak.lock()) {
            self->tick();
        } else {
            timer.invalidate();
        }
    });
}

void Player::stopTicking()
{
    if (engine_->ticker) {
        engine_->ticker->invalidate();
        engine_->ticker.reset();
    }
}

void Player::tick()
{
    if (!playing_ || !item_) return;
    const auto item = item_;
    const double position = positionSeconds();
    refreshVideo();
    notifyObservers(position);
    // An observer may have paused the player, or moved it to another item or time.
    if (!playing_ || item_ != item) return;
    // The position is read again because an observer may have seeked during the callbacks.
    const double duration = item_->duration().seconds();
    if (std::isfinite(duration) && positionSeconds() >= duration) reachEnd();
}

void Player::notifyObservers(double position)
{
    const auto snapshot = observers_;
    for (const auto& observer : snapshot) {
        if (observer->removed) continue;
        // Only the latest multiple passed is reported, once: a tick jumping from 0.95 s to 2.05 s
        // with a 1 s interval reports 2 s, not 1 s and 2 s.
        const auto multiple = static_cast<std::int64_t>(std::floor(position / observer->interval.seconds() + 1e-9));
        if (multiple <= observer->lastMultiple) continue;
        observer->lastMultiple = multiple;
        // The time is the exact multiple in the interval's timescale; an interval of 1/2 at
        // multiple 5 gives 5/2, which is 2.5 s.
        observer->block(Time(multiple * observer->interval.value, observer->interval.timescale));
    }
}

void Player::reachEnd()
{
    // The node is paused, not stopped, so its rendered time and the position stay at the end;
    // play() there reaches the end again on the next tick.
    engine_->node->pause();
    playing_ = false;
    stopTicking();
    auto item = item_;
    Foundation::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, item, {}, item.get());
}

void Player::attachLayer(const std::shared_ptr<PlayerLayer>& layer)
{
    std::erase_if(layers_, [](const auto& weak) { return weak.expired(); });
    layers_.push_back(layer);
    layer->showFrame(engine_->frame);
    refreshVideo();
}

void Player::detachLayer(const PlayerLayer* layer)
{
    std::erase_if(layers_, [layer](const auto& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == layer;
    });
}

void Player::refreshVideo()
{
    std::erase_if(layers_, [](const auto& weak) { return weak.expired(); });
    if (layers_.empty() || !item_) return;
    Engine& e = *engine_;
    // The reader is opened only once per item, and only once a layer is attached. videoOpened
    // stays true even when opening fails, so the open is not retried until the item changes.
    if (!e.videoOpened) {
        e.videoOpened = true;
        if (item_->asset()->hasVideo() && item_->asset()->url().isFileURL()) {
            e.video = detail::VideoFrameReader::open(item_->asset()->url().path());
        }
    }
    if (!e.video) return;
    bool changed = false;
    const QImage* frame = e.video->frameAt(positionSeconds(), &changed);
    // Layers are updated only when the reader reports a different frame, so not every 10 ms tick
    // makes a new image.
    if (!frame || !changed) return;
    e.frame = UI::Image::fromQImage(*frame, 1.0);
    const auto layers = layers_;
    for (const auto& weak : layers) {
        if (auto layer = weak.lock()) layer->showFrame(e.frame);
    }
}

} // namespace Media
