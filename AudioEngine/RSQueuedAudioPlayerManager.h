#pragma once
// The app-wide player of the music library: a queue of media items played one after another
// through the queue's own RSAudioPlayer (a second engine beside the shared player's).
//
// It keeps the play state, reports progress every 0.1 s, moves on at the end of a song by its
// repeat mode, answers the system's remote commands and keeps the now-playing information. The
// screens hear about it through the three notifications of PlayerNotifications.h.
//
// End of a song: the progress tick schedules exactly one advance (0.5 s later) per song end, when
// 99.9 % of the item's duration has been played or when the node has reached the end of its file,
// whichever it sees first; starting an item clears that mark. An item whose duration is 0 (or
// gives no finite fraction) reports progress 0 and never advances.
//
// The end of the queue (repeat off, after the last item): the tick waits for the node to reach
// the end of the file, and the advance then pauses the queue as pausePlayback does (the tick
// stops after posting 0, the rate reads 0.0, "isMusicToBePlayed" false). A play then starts the
// last song over from its start, and its next end pauses the queue again.
//
// Main thread only: screens, both timers, the advance and the remote-command handlers (the
// platform delivers commands on the main queue). Lives in a std::shared_ptr; timers, queued blocks
// and command handlers hold it weakly.
#include "AudioEngine/PlayerNotifications.h"
#include "AudioEngine/QueueModes.h"
#include "AudioEngine/RSAudioPlayer.h"

#include "Platform/Foundation/Timer.h"
#include "Platform/Media/MediaItem.h"
#include "Platform/Media/RemoteCommandCenter.h"

#include <cstdint>
#include <memory>
#include <vector>

class RSQueuedAudioPlayerManager : public std::enable_shared_from_this<RSQueuedAudioPlayerManager> {
public:
    // Seconds the seek-backward and seek-forward commands step from the current time.
    static constexpr double seekCommandStep = 15.0;

    // The process-wide queue, created on first use (on the main thread) and kept for the process.
    static std::shared_ptr<RSQueuedAudioPlayerManager> shared();
    // Test hook: drops the process-wide queue (the next shared() creates a new one).
    static void resetSharedForTesting();

    // A queue of its own: a new player and engine manager, the effect settings applied to its
    // node, the remote-command handlers registered and the now-playing information set.
    static std::shared_ptr<RSQueuedAudioPlayerManager> create();
    // Removes its remote-command handlers and invalidates its timers.
    ~RSQueuedAudioPlayerManager();
    RSQueuedAudioPlayerManager(const RSQueuedAudioPlayerManager&) = delete;
    RSQueuedAudioPlayerManager& operator=(const RSQueuedAudioPlayerManager&) = delete;

    // Plays audioPlayerQueue[index]. Out of range: nothing at all. Otherwise the item becomes the
    // current one (and the now-playing information says so), its file is loaded and played, and
    // "didReceiveCurrentSongToBePlayed" follows the resume. An item without a file, or a file that
    // cannot be loaded, throws RSAudioEngineManagerException (invalidAssetFile): nothing plays,
    // no notification is posted, isCurrentlyPlaying is false, the progress timer stops and the
    // now-playing rate reads 0.
    void playSongAtIndex(std::int64_t index);
    // Plays, (re)starts the one progress timer, rate 1.0, posts "isMusicToBePlayed" true.
    void resumePlayback();
    // Pauses the node's player, invalidates the progress timer, rate 0.0, posts
    // "isMusicToBePlayed" false.
    void pausePlayback();

    // The progress timer's action (see the top of this file).
    void handleCurrentSongPlayingTimer(Foundation::Timer& timer);
    // Plays the next index by repeatStage; an error is dropped. With no item there (repeat off,
    // after the last) the queue pauses instead.
    void advanceAfterSongEnd();

    // Registers the handlers of the seven remote commands (once, at creation).
    void setupRemoteCommands();
    // A fresh dictionary: title (or "No Title"), artwork, elapsed time, duration, rate 1.0.
    void updateNowPlayingInfo();
    // Updates elapsed time, duration and rate (0.0 when paused) in the current dictionary.
    void updateNowPlayingPlaybackState(bool paused);

    std::vector<Media::MediaItemPtr> originalAudioPlayerQueue; // set by the screens; not read here
    std::vector<Media::MediaItemPtr> audioPlayerQueue;
    std::int64_t currentPlayingSongNoFromQueue = 0;
    Media::MediaItemPtr currentPlayingSong;
    std::shared_ptr<RSAudioPlayer> rsAudioPlayer;
    std::shared_ptr<Foundation::Timer> seekTimer; // the 0.1 s progress timer
    bool isCurrentlyPlaying = true;
    RepeatMode repeatStage = RepeatMode::off;
    ShuffleMode shuffleMode = ShuffleMode::off;

private:
    RSQueuedAudioPlayerManager();
    // Bass gains, echo feedback and surround timer of the node from the saved effect settings.
    void applyEffectSettings();
    // The index the end of the current song moves to, by repeatStage (may be out of range).
    std::int64_t indexAfterSongEnd() const;
    // Whether that index holds an item.
    bool itemFollowsCurrentSong() const;
    Media::RemoteCommandHandlerStatus handleSeekCommand(const Media::RemoteCommandEvent& event);
    Media::RemoteCommandHandlerStatus handleTrackCommand(std::int64_t step);
    // Whether the current song's file is the one loaded in the player (a play then has something
    // to play): false without a current song, for one without a file or whose load failed.
    bool currentSongIsLoaded() const;
    void postNotification(const std::string& name, std::any object);

    bool advanceScheduled_ = false; // the current song's end has scheduled its advance
    std::vector<std::pair<Media::RemoteCommand*, Media::RemoteCommand::Target>> commandTargets_;
};
