/*
 * Runs the music queue. shared() makes one manager under a mutex, and create() registers the
 * remote-command handlers and the now-playing information only once a shared_ptr owns it.
 * playSongAtIndex makes an item current, loads it into the queue's player and hands over to
 * resumePlayback, which starts the 0.1 s progress timer. Each tick of
 * handleCurrentSongPlayingTimer posts the progress and, at a song's end, schedules
 * advanceAfterSongEnd once, guarded by advanceScheduled_; that advance plays the next index chosen
 * by repeatStage or pauses on the last song. The timer, the delayed advance and every command
 * handler reach the manager only through a weak pointer.
 */
#include "AudioEngine/RSQueuedAudioPlayerManager.h"

#include "AudioEngine/BoomMusicValues.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/NowPlayingInfoCenter.h"

#include <QImage>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

using Media::RemoteCommandEvent;
using Media::RemoteCommandHandlerStatus;
using Media::RemoteCommandKind;
namespace NowPlaying = Media::NowPlayingProperty;

namespace {

// The one mutex that guards sharedStorage, taken by both shared() and resetSharedForTesting.
std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<RSQueuedAudioPlayerManager>& sharedStorage()
{
    // Kept for the whole process and never destroyed at exit: as it goes the queue leaves the
    // output device, the remote commands and the notification centre, process-wide objects that
    // may already have ended by then (statics end in the reverse order they were made).
    static auto* instance = new std::shared_ptr<RSQueuedAudioPlayerManager>();
    return *instance;
}

// The current node of a player, or null.
std::shared_ptr<CustomAudioNode> currentNode(const std::shared_ptr<RSAudioPlayer>& player)
{
    if (!player || !player->audioEngineManager)
        return nullptr;
    return player->audioEngineManager->audioPlayerNode;
}

} // namespace

std::shared_ptr<RSQueuedAudioPlayerManager> RSQueuedAudioPlayerManager::shared()
{
    // Holding the lock across the check and create() means two callers cannot both find the
    // storage empty and build two queues.
    std::lock_guard lock(sharedMutex());
    auto& instance = sharedStorage();
    if (!instance)
        instance = create();
    return instance;
}

void RSQueuedAudioPlayerManager::resetSharedForTesting()
{
    // Declared outside the locked block, so the old queue is destroyed when this goes out of
    // scope, after the mutex is released. Its destructor, which removes the command targets and
    // invalidates the timer, never runs under the lock.
    std::shared_ptr<RSQueuedAudioPlayerManager> dropped;
    {
        std::lock_guard lock(sharedMutex());
        dropped = std::move(sharedStorage());
    }
}

std::shared_ptr<RSQueuedAudioPlayerManager> RSQueuedAudioPlayerManager::create()
{
    // The constructor is private, so the object is made with new rather than std::make_shared. The
    // handlers are registered only after this shared_ptr owns the object because weak_from_this()
    // is empty inside the constructor: registered there, every handler would hold an empty weak
    // pointer and answer CommandFailed.
    std::shared_ptr<RSQueuedAudioPlayerManager> manager(new RSQueuedAudioPlayerManager);
    manager->setupRemoteCommands();
    manager->updateNowPlayingInfo();
    return manager;
}

RSQueuedAudioPlayerManager::RSQueuedAudioPlayerManager() : rsAudioPlayer(std::make_shared<RSAudioPlayer>())
{
    // Safe to run in the constructor because it needs only rsAudioPlayer, which the initializer
    // list sets. The surround timer it starts targets that player, not this manager.
    applyEffectSettings();
}

RSQueuedAudioPlayerManager::~RSQueuedAudioPlayerManager()
{
    // Unregistering stops the command centre from calling handlers whose weak pointer can no
    // longer lock.
    for (auto& [command, target] : commandTargets_)
        command->removeTarget(target);
    if (seekTimer)
        seekTimer->invalidate();
}

void RSQueuedAudioPlayerManager::applyEffectSettings()
{
    const BoomMusicValues& keys = BoomMusicValues::shared(); // its first use writes the first-run values
    auto& defaults = Foundation::UserDefaults::standard();
    // Without a node nothing is applied, and that includes the surround timer.
    auto node = currentNode(rsAudioPlayer);
    if (!node)
        return;

    // Gives every band the same gain, up to the smaller of the node's band count and its frequency
    // list. With 10 bands and 8 frequencies, only bands 0 to 7 are set.
    auto setBassGains = [&node](float gain) {
        if (!node->lowPassNode)
            return;
        const int bands = std::min(node->lowPassNode->numberOfBands(), static_cast<int>(node->frequenciesForLowPass.size()));
        for (int i = 0; i < bands; ++i)
            node->lowPassNode->band(i).setGain(gain);
    };

    const float bass = defaults.floatForKey(keys.bassIdentifier);
    setBassGains(bass);

    // The echo setting is stored as an integer and passed unchanged as the feedback value.
    const std::int64_t echo = defaults.integerForKey(keys.boomEffectValue);
    const float surround = defaults.floatForKey(keys.surroundSound);
    if (node->audioEchoNode)
        node->audioEchoNode->setFeedback(static_cast<float>(echo));
    setBassGains(bass);

    // The old timer is invalidated first, so only one surround timer steps the angle.
    if (rsAudioPlayer->surroundSoundTimer)
        rsAudioPlayer->surroundSoundTimer->invalidate();
    // A nonzero surround setting is the timer's repeat interval in seconds. Zero stops the
    // stepping and places the source once at angle 0, that is at (0, 0, 0).
    if (surround != 0) {
        rsAudioPlayer->surroundSoundTimer =
            Foundation::Timer::scheduled(surround, true, rsAudioPlayer, &RSAudioPlayer::handleSurroundSoundTimer);
    } else {
        rsAudioPlayer->surroundSoundStartingAngle = 0;
        rsAudioPlayer->applySurroundSoundPosition();
    }
}

void RSQueuedAudioPlayerManager::playSongAtIndex(std::int64_t index)
{
    // An index outside the queue changes nothing: no state, no now-playing update and no
    // exception.
    if (index < 0 || index >= static_cast<std::int64_t>(audioPlayerQueue.size()))
        return;

    currentPlayingSongNoFromQueue = index;
    currentPlayingSong = audioPlayerQueue[static_cast<std::size_t>(index)];
    // Clearing the mark lets the new song's own end schedule its advance.
    advanceScheduled_ = false;
    // Updated before the load, so a failed load still shows the new item's title and duration.
    updateNowPlayingInfo();

    // Without a player nothing is loaded, and the resume below still runs.
    if (rsAudioPlayer) {
        bool loaded = false;
        // An item with no asset URL leaves loaded false and takes the same failure path as a
        // failed load.
        if (auto url = currentPlayingSong ? currentPlayingSong->assetURL() : std::nullopt) {
            try {
                rsAudioPlayer->loadAudio(*url);
                loaded = true;
            } catch (const std::exception&) {
            }
        }
        if (!loaded) {
            // Nothing plays now (a failed load has stopped the player; an item without a file
            // stops it here): say so, without a notification.
            if (auto node = currentNode(rsAudioPlayer); node && node->audioPlayerNode)
                node->audioPlayerNode->stop();
            isCurrentlyPlaying = false;
            if (seekTimer)
                seekTimer->invalidate();
            updateNowPlayingPlaybackState(true);
            // Thrown only after the state is settled; advanceAfterSongEnd and handleTrackCommand
            // catch and drop it.
            throw RSAudioEngineManagerException(RSAudioEngineManagerError::invalidAssetFile);
        }
    }

    resumePlayback();
    postNotification(PlayerNotification::didReceiveCurrentSongToBePlayed, currentPlayingSong);
}

void RSQueuedAudioPlayerManager::resumePlayback()
{
    // The flag is set before playing, so the progress tick and the remote commands already see the
    // queue as playing.
    isCurrentlyPlaying = true;
    if (rsAudioPlayer)
        rsAudioPlayer->playAudio();

    // Invalidating first keeps a single progress timer when resume is called while already
    // playing.
    if (seekTimer)
        seekTimer->invalidate();
    // shared_from_this() needs the manager to be owned by a shared_ptr, which shared() and
    // create() ensure.
    seekTimer = Foundation::Timer::scheduled(0.1, true, shared_from_this(),
                                             &RSQueuedAudioPlayerManager::handleCurrentSongPlayingTimer);

    updateNowPlayingPlaybackState(false);
    postNotification(PlayerNotification::isMusicToBePlayed, true);
}

void RSQueuedAudioPlayerManager::pausePlayback()
{
    isCurrentlyPlaying = false;
    if (auto node = currentNode(rsAudioPlayer); node && node->audioPlayerNode)
        node->audioPlayerNode->pause();
    if (seekTimer)
        seekTimer->invalidate();
    updateNowPlayingPlaybackState(true);
    postNotification(PlayerNotification::isMusicToBePlayed, false);
}

void RSQueuedAudioPlayerManager::handleCurrentSongPlayingTimer(Foundation::Timer& timer)
{
    // A tick from a timer already invalidated, or with no player, does nothing, not even a
    // progress notification.
    if (!timer.isValid() || !rsAudioPlayer)
        return;

    double time = rsAudioPlayer->currentPlaybackTime(); // also stops the node at the end of its file
    const auto node = currentNode(rsAudioPlayer);
    // Needs a known length, so a node whose length is 0 never counts as ended. Either the node's
    // own end flag or a position at or past the last sample marks the end.
    const bool reachedEndOfFile = node && node->audioLengthSamples > 0
        && (node->stoppedAtEnd || node->currentPosition >= node->audioLengthSamples);
    // A node that has played its file to the end reads 0 at the end, but once stopped it counts
    // from where it was last sought again: the song stays at its end, at 0.
    if (reachedEndOfFile)
        time = 0;

    // With no current song, no progress is posted.
    if (!currentPlayingSong)
        return;

    const double duration = currentPlayingSong->playbackDuration();
    // Each tick keeps the now-playing elapsed time current and sets the rate to 0.0 or 1.0 by
    // isCurrentlyPlaying.
    updateNowPlayingPlaybackState(!isCurrentlyPlaying);

    // A zero duration gives infinity, or NaN for 0 / 0, and either fails the test below. Example:
    // 179.9 s of a 180 s item gives 0.99944, past 0.999, so a song that has a successor hands over
    // now.
    double fraction = time / duration;
    const bool measurable = duration > 0 && std::isfinite(fraction);
    if (!measurable)
        fraction = 0;

    // The last song (nothing follows it) is let play to the end of its file before the advance
    // pauses the queue on it; a song that another follows hands over at 99.9 % already.
    const bool followed = itemFollowsCurrentSong();
    // Requiring measurable means an item with no finite fraction never advances, even at the end
    // of its file. advanceScheduled_ keeps later ticks of the same end from scheduling again.
    if (measurable && !advanceScheduled_ && ((followed && fraction >= 0.999) || reachedEndOfFile)) {
        advanceScheduled_ = true;
        std::weak_ptr<RSQueuedAudioPlayerManager> weak = weak_from_this();
        // The block holds only a weak pointer, so a manager destroyed within the 0.5 s skips the
        // advance.
        Foundation::DispatchQueue::main().asyncAfter(0.5, [weak] {
            if (auto self = weak.lock())
                self->advanceAfterSongEnd();
        });
    }

    // Posted on every tick, including the one that schedules the advance.
    postNotification(PlayerNotification::progressOfCurrentPlayingSong, fraction);
}

std::int64_t RSQueuedAudioPlayerManager::indexAfterSongEnd() const
{
    // Example with 3 items and song 2 current: off gives 3 (no item there, so the queue pauses),
    // currentTrack gives 2 and entireQueue gives 0. shuffleMode is not consulted.
    std::int64_t next = currentPlayingSongNoFromQueue + 1;
    switch (repeatStage) {
    case RepeatMode::off:
        break;
    case RepeatMode::currentTrack:
        next = currentPlayingSongNoFromQueue;
        break;
    case RepeatMode::entireQueue:
        // entireQueue wraps only from the last index; from any other index it moves on by one, as
        // off does.
        if (currentPlayingSongNoFromQueue == static_cast<std::int64_t>(audioPlayerQueue.size()) - 1)
            next = 0;
        break;
    }
    return next;
}

bool RSQueuedAudioPlayerManager::itemFollowsCurrentSong() const
{
    const std::int64_t next = indexAfterSongEnd();
    return next >= 0 && next < static_cast<std::int64_t>(audioPlayerQueue.size());
}

void RSQueuedAudioPlayerManager::advanceAfterSongEnd()
{
    if (!itemFollowsCurrentSong()) {
        // The queue has ended: it pauses on its last song, so the controls offer play, and a play
        // starts that song over. The next end of it pauses again.
        advanceScheduled_ = false;
        // Pausing only when playing avoids posting a second "isMusicToBePlayed" false for a queue
        // that is already paused.
        if (isCurrentlyPlaying)
            pausePlayback();
        return;
    }
    // A failed load has already stopped the player, set the rate to 0 and posted nothing, so
    // dropping the exception leaves a paused state.
    try {
        playSongAtIndex(indexAfterSongEnd());
    } catch (const std::exception&) {
    }
}

void RSQueuedAudioPlayerManager::setupRemoteCommands()
{
    // `add` captures by reference and is used only within this call. Each handler copies the weak
    // pointer and its body, so both outlive the call. Every target is kept in commandTargets_ so
    // the destructor can remove it.
    auto& center = Media::RemoteCommandCenter::shared();
    std::weak_ptr<RSQueuedAudioPlayerManager> weak = weak_from_this();
    auto add = [&](Media::RemoteCommand& command, auto body) {
        auto target = command.addTarget([weak, body](const RemoteCommandEvent& event) {
            auto self = weak.lock();
            // A manager that no longer exists answers CommandFailed.
            if (!self)
                return RemoteCommandHandlerStatus::CommandFailed;
            return body(*self, event);
        });
        commandTargets_.emplace_back(&command, target);
    };

    add(center.playCommand(), [](RSQueuedAudioPlayerManager& self, const RemoteCommandEvent&) {
        // With no song loaded there is nothing to play: the queue stays paused.
        if (self.isCurrentlyPlaying || !self.currentSongIsLoaded())
            return RemoteCommandHandlerStatus::CommandFailed;
        self.resumePlayback();
        return RemoteCommandHandlerStatus::Success;
    });
    add(center.pauseCommand(), [](RSQueuedAudioPlayerManager& self, const RemoteCommandEvent&) {
        if (!self.isCurrentlyPlaying)
            return RemoteCommandHandlerStatus::CommandFailed;
        self.pausePlayback();
        return RemoteCommandHandlerStatus::Success;
    });
    // Track commands step one index; see handleTrackCommand.
    add(center.nextTrackCommand(), [](RSQueuedAudioPlayerManager& self, const RemoteCommandEvent&) {
        return self.handleTrackCommand(+1);
    });
    add(center.previousTrackCommand(), [](RSQueuedAudioPlayerManager& self, const RemoteCommandEvent&) {
        return self.handleTrackCommand(-1);
    });
    // One body serves both seek commands; the direction comes from the event's command kind.
    auto seek = [](RSQueuedAudioPlayerManager& self, const RemoteCommandEvent& event) {
        return self.handleSeekCommand(event);
    };
    add(center.seekBackwardCommand(), seek);
    add(center.seekForwardCommand(), seek);
    add(center.changePlaybackPositionCommand(), [](RSQueuedAudioPlayerManager& self, const RemoteCommandEvent& event) {
        if (!self.isCurrentlyPlaying)
            return RemoteCommandHandlerStatus::CommandFailed;
        // An event of any type other than a position change fails instead of seeking.
        auto change = dynamic_cast<const Media::ChangePlaybackPositionCommandEvent*>(&event);
        if (!change)
            return RemoteCommandHandlerStatus::CommandFailed;
        // The position is in seconds, narrowed to float. With no node, the command still reports
        // Success.
        if (auto node = currentNode(self.rsAudioPlayer))
            node->seek(static_cast<float>(change->positionTime()));
        return RemoteCommandHandlerStatus::Success;
    });
}

bool RSQueuedAudioPlayerManager::currentSongIsLoaded() const
{
    if (!currentPlayingSong || !rsAudioPlayer)
        return false;
    const auto url = currentPlayingSong->assetURL();
    const auto node = currentNode(rsAudioPlayer);
    // loadAudio remembers the URL even when loading fails, so the player's URL alone cannot prove
    // a load. The node's own file and file URL must match as well.
    return url && node && node->audioFile && rsAudioPlayer->audioAssetURL == url && node->audioFileURL == url;
}

RemoteCommandHandlerStatus RSQueuedAudioPlayerManager::handleTrackCommand(std::int64_t step)
{
    // Track commands act only while the queue is playing.
    if (!isCurrentlyPlaying)
        return RemoteCommandHandlerStatus::CommandFailed;
    const std::int64_t index = currentPlayingSongNoFromQueue + step;
    // Past either end, for example previous on index 0, the current song plays on and the command
    // still reports Success.
    if (index < 0 || index >= static_cast<std::int64_t>(audioPlayerQueue.size()))
        return RemoteCommandHandlerStatus::Success; // nothing there: the song plays on
    // After a successful load, resumePlayback starts a fresh timer; after a failure, the timer
    // stays stopped.
    if (seekTimer)
        seekTimer->invalidate();
    try {
        playSongAtIndex(index);
    } catch (const std::exception&) {
    }
    return RemoteCommandHandlerStatus::Success;
}

RemoteCommandHandlerStatus RSQueuedAudioPlayerManager::handleSeekCommand(const RemoteCommandEvent& event)
{
    if (!isCurrentlyPlaying)
        return RemoteCommandHandlerStatus::CommandFailed;
    auto node = currentNode(rsAudioPlayer);
    if (!node)
        return RemoteCommandHandlerStatus::Success;
    // A seek event says only when it happened; the step is taken from where the song is now.
    const double now = rsAudioPlayer->currentPlaybackTime();
    // Example: at 10 s, a backward step gives -5, which is clamped to 0. A forward step within 15
    // s of the end is clamped to the length.
    const double step = event.command().kind() == RemoteCommandKind::SeekForward ? seekCommandStep : -seekCommandStep;
    // std::clamp needs its lower bound not above its upper bound, so a negative length is raised
    // to 0.
    const double length = std::max(0.0, static_cast<double>(node->audioLengthSeconds));
    node->seek(static_cast<float>(std::clamp(now + step, 0.0, length)));
    return RemoteCommandHandlerStatus::Success;
}

void RSQueuedAudioPlayerManager::updateNowPlayingInfo()
{
    // A fresh dictionary replaces the previous one, so any key not set here is dropped.
    Media::NowPlayingInfo info;
    std::string title = "No Title";
    if (currentPlayingSong) {
        if (auto itemTitle = currentPlayingSong->title())
            title = *itemTitle;
    }
    info[NowPlaying::title] = title;

    if (currentPlayingSong) {
        if (auto artwork = currentPlayingSong->artwork()) {
            // Artwork is requested at 150 by 150. The handler returns that one captured copy
            // whatever size it is asked for.
            if (auto image = artwork->image(QSize(150, 150))) {
                const QImage picture = *image;
                info[NowPlaying::artwork] = std::make_shared<const Media::NowPlayingArtwork>(
                    picture.size(), [picture](QSize) { return picture; });
            }
        }
    }
    if (rsAudioPlayer)
        info[NowPlaying::elapsedPlaybackTime] = static_cast<double>(rsAudioPlayer->currentPlaybackTime());
    if (currentPlayingSong)
        info[NowPlaying::playbackDuration] = currentPlayingSong->playbackDuration();
    // The rate is always written as 1.0 here. In playSongAtIndex, the resume or the failure path
    // then sets it by the play state.
    info[NowPlaying::playbackRate] = 1.0;
    Media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::move(info));
}

void RSQueuedAudioPlayerManager::updateNowPlayingPlaybackState(bool paused)
{
    auto& center = Media::NowPlayingInfoCenter::defaultCenter();
    // Starts from the dictionary already set, so the title and artwork stay; with no dictionary,
    // it starts from an empty one.
    Media::NowPlayingInfo info = center.nowPlayingInfo().value_or(Media::NowPlayingInfo{});
    // Reading the time also refreshes the node, which may stop it at the end of its file.
    if (rsAudioPlayer)
        info[NowPlaying::elapsedPlaybackTime] = static_cast<double>(rsAudioPlayer->currentPlaybackTime());
    else
        info.erase(NowPlaying::elapsedPlaybackTime);
    if (currentPlayingSong)
        info[NowPlaying::playbackDuration] = currentPlayingSong->playbackDuration();
    else
        info.erase(NowPlaying::playbackDuration);
    info[NowPlaying::playbackRate] = paused ? 0.0 : 1.0;
    center.setNowPlayingInfo(std::move(info));
}

void RSQueuedAudioPlayerManager::postNotification(const std::string& name, std::any object)
{
    // Every notification names this manager as its sender.
    Foundation::NotificationCenter::defaultCenter().post(name, std::move(object), {}, this);
}
