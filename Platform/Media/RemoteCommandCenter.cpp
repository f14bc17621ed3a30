/*
 * Each command keeps its handlers in a CallbackList. perform runs a snapshot of them in order and
 * folds their answers into one status. The centre owns one command per kind and maps a kind to its
 * command. It delivers events either at once on the calling thread (send) or on the main queue
 * (post), stamping each event with the main loop's clock.
 */
#include "RemoteCommandCenter.h"

#include "MprisBridge.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"

#include <utility>

namespace Media {

RemoteCommand::Target RemoteCommand::addTarget(Handler handler)
{
    return targets_.add(std::move(handler));
}

void RemoteCommand::removeTarget(const Target& target)
{
    targets_.remove(target);
}

void RemoteCommand::removeAllTargets()
{
    targets_.clear();
}

bool RemoteCommand::hasTargets() const
{
    return !targets_.empty();
}

RemoteCommandHandlerStatus RemoteCommand::perform(const RemoteCommandEvent& event)
{
    const auto targets = targets_.snapshot();
    if (targets.empty())
        return RemoteCommandHandlerStatus::CommandFailed;
    // Every target runs even after one fails; targets answering Success, CommandFailed and Success
    // give CommandFailed overall.
    auto status = RemoteCommandHandlerStatus::Success;
    for (const auto& handler : targets) {
        // An empty std::function counts as a failure instead of being called, which would throw
        // std::bad_function_call.
        if (!*handler || (*handler)(event) != RemoteCommandHandlerStatus::Success)
            status = RemoteCommandHandlerStatus::CommandFailed;
    }
    return status;
}

RemoteCommandCenter& RemoteCommandCenter::shared()
{
    // Lives for the whole process: players held by other shared instances take their targets off
    // its commands while the process exits, in whatever order those instances go.
    static RemoteCommandCenter& center = *new RemoteCommandCenter;
    // Runs on every call to shared(), each time after the centre exists.
    MprisBridge::startOnDesktopSession();
    return center;
}

RemoteCommandCenter::RemoteCommandCenter() = default;

RemoteCommand& RemoteCommandCenter::command(RemoteCommandKind kind)
{
    switch (kind) {
    case RemoteCommandKind::Play:
        return play_;
    case RemoteCommandKind::Pause:
        return pause_;
    case RemoteCommandKind::NextTrack:
        return nextTrack_;
    case RemoteCommandKind::PreviousTrack:
        return previousTrack_;
    case RemoteCommandKind::SeekBackward:
        return seekBackward_;
    case RemoteCommandKind::SeekForward:
        return seekForward_;
    case RemoteCommandKind::ChangePlaybackPosition:
        return changePlaybackPosition_;
    }
    // Reached only for a value outside the enum's cases, and falls back to the play command.
    return play_;
}

RemoteCommandHandlerStatus RemoteCommandCenter::send(RemoteCommandKind kind)
{
    RemoteCommand& target = command(kind);
    return target.perform(RemoteCommandEvent(target, Foundation::MainLoop::instance().now()));
}

RemoteCommandHandlerStatus RemoteCommandCenter::sendChangePlaybackPosition(double positionTime)
{
    RemoteCommand& target = changePlaybackPosition_;
    return target.perform(
        ChangePlaybackPositionCommandEvent(target, Foundation::MainLoop::instance().now(), positionTime));
}

void RemoteCommandCenter::post(RemoteCommandKind kind, Completion completion)
{
    // Captures this, so the centre must outlive the queued block, as the never-destroyed shared
    // instance does.
    Foundation::DispatchQueue::main().async([this, kind, completion = std::move(completion)] {
        const auto status = send(kind);
        if (completion)
            completion(status);
    });
}

void RemoteCommandCenter::postChangePlaybackPosition(double positionTime, Completion completion)
{
    Foundation::DispatchQueue::main().async([this, positionTime, completion = std::move(completion)] {
        const auto status = sendChangePlaybackPosition(positionTime);
        if (completion)
            completion(status);
    });
}

void RemoteCommandCenter::resetForTesting()
{
    // The list names all seven kinds by hand, so a kind added to the enum must also be added here
    // or keep its targets.
    for (auto kind : {RemoteCommandKind::Play, RemoteCommandKind::Pause, RemoteCommandKind::NextTrack,
                      RemoteCommandKind::PreviousTrack, RemoteCommandKind::SeekBackward, RemoteCommandKind::SeekForward,
                      RemoteCommandKind::ChangePlaybackPosition})
        command(kind).removeAllTargets();
}

} // namespace Media
