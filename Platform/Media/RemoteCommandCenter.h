#pragma once
// The system's remote commands: the transport controls outside the app (media keys, the desktop's
// player widget, playerctl) reach the app as commands of one process-wide centre. The app adds a
// target (a handler) to each command it answers; a handler answers success or command failed.
//
// Commands run their targets on the main thread. The desktop side (see MprisBridge.h) delivers
// through the main queue; in-process senders on the main thread may run a command at once.
#include "CallbackList.h"

#include <functional>

namespace Media {

enum class RemoteCommandHandlerStatus {
    Success,
    CommandFailed,
};

enum class RemoteCommandKind {
    Play,
    Pause,
    NextTrack,
    PreviousTrack,
    SeekBackward,
    SeekForward,
    ChangePlaybackPosition,
};

class RemoteCommand;

// One occurrence of a command: which command it is and when it happened (seconds on the main
// loop's clock). Seek, play, pause, next and previous arrive as plain events.
class RemoteCommandEvent {
public:
    RemoteCommandEvent(RemoteCommand& command, double timestamp) : command_(&command), timestamp_(timestamp) {}
    virtual ~RemoteCommandEvent() = default;

    RemoteCommand& command() const { return *command_; }
    double timestamp() const { return timestamp_; }

private:
    RemoteCommand* command_;
    double timestamp_;
};

// A request to play from another position of the current item.
class ChangePlaybackPositionCommandEvent : public RemoteCommandEvent {
public:
    ChangePlaybackPositionCommandEvent(RemoteCommand& command, double timestamp, double positionTime)
        : RemoteCommandEvent(command, timestamp), positionTime_(positionTime) {}

    // Seconds from the start of the current item.
    double positionTime() const { return positionTime_; }

private:
    double positionTime_;
};

class RemoteCommand {
public:
    using Handler = std::function<RemoteCommandHandlerStatus(const RemoteCommandEvent&)>;
    // Opaque; pass it to removeTarget.
    using Target = CallbackList<Handler>::Token;

    explicit RemoteCommand(RemoteCommandKind kind) : kind_(kind) {}
    RemoteCommand(const RemoteCommand&) = delete;
    RemoteCommand& operator=(const RemoteCommand&) = delete;

    RemoteCommandKind kind() const { return kind_; }

    // Adds a handler; targets run in the order added. Thread-safe.
    Target addTarget(Handler handler);
    void removeTarget(const Target& target);
    void removeAllTargets();
    // Thread-safe.
    bool hasTargets() const;

    // Runs every target with `event` (main thread). The command succeeds when it has targets and
    // each of them answered success. A target may add or remove targets; that counts from the
    // next event on.
    RemoteCommandHandlerStatus perform(const RemoteCommandEvent& event);

private:
    RemoteCommandKind kind_;
    CallbackList<Handler> targets_;
};

class RemoteCommandCenter {
public:
    using Completion = std::function<void(RemoteCommandHandlerStatus)>;

    // The process-wide centre. Its first use also connects the desktop's media controls when the
    // program runs on a desktop session (see MprisBridge.h).
    static RemoteCommandCenter& shared();

    RemoteCommandCenter();
    RemoteCommandCenter(const RemoteCommandCenter&) = delete;
    RemoteCommandCenter& operator=(const RemoteCommandCenter&) = delete;

    RemoteCommand& playCommand() { return play_; }
    RemoteCommand& pauseCommand() { return pause_; }
    RemoteCommand& nextTrackCommand() { return nextTrack_; }
    RemoteCommand& previousTrackCommand() { return previousTrack_; }
    RemoteCommand& seekBackwardCommand() { return seekBackward_; }
    RemoteCommand& seekForwardCommand() { return seekForward_; }
    RemoteCommand& changePlaybackPositionCommand() { return changePlaybackPosition_; }
    RemoteCommand& command(RemoteCommandKind kind);

    // Delivering commands as the system's controls do. Main thread: runs the targets now with a
    // plain event (for ChangePlaybackPosition too, which then carries no position) and returns the
    // answer.
    RemoteCommandHandlerStatus send(RemoteCommandKind kind);
    // Main thread: a change-position event to `positionTime` seconds.
    RemoteCommandHandlerStatus sendChangePlaybackPosition(double positionTime);
    // Any thread: the same on a later pass of the main queue; `completion` gets the answer there.
    void post(RemoteCommandKind kind, Completion completion = {});
    void postChangePlaybackPosition(double positionTime, Completion completion = {});

    // Test hook: removes every target of every command.
    void resetForTesting();

private:
    RemoteCommand play_{RemoteCommandKind::Play};
    RemoteCommand pause_{RemoteCommandKind::Pause};
    RemoteCommand nextTrack_{RemoteCommandKind::NextTrack};
    RemoteCommand previousTrack_{RemoteCommandKind::PreviousTrack};
    RemoteCommand seekBackward_{RemoteCommandKind::SeekBackward};
    RemoteCommand seekForward_{RemoteCommandKind::SeekForward};
    RemoteCommand changePlaybackPosition_{RemoteCommandKind::ChangePlaybackPosition};
};

} // namespace Media
