/*
 * Tests the shared remote command center. It has one command object per kind, each holding a list
 * of targets. send runs a command's targets in the order they were added and combines their
 * statuses into one answer. Events carry their command and the main loop's time, and
 * change-position events also carry a position. post, called from another thread, queues delivery
 * onto the main loop and answers through a completion callback. The fixture resets the center
 * before and after each test, so no targets carry over.
 */
#include "Platform/Media/RemoteCommandCenter.h"

#include "Platform/Foundation/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using Media::ChangePlaybackPositionCommandEvent;
using Media::RemoteCommandCenter;
using Media::RemoteCommandEvent;
using Media::RemoteCommandHandlerStatus;
using Media::RemoteCommandKind;

namespace {

class RemoteCommandCenterTest : public testing::Test {
protected:
    void SetUp() override { center.resetForTesting(); }
    void TearDown() override { center.resetForTesting(); }

    RemoteCommandCenter& center = RemoteCommandCenter::shared();
    Foundation::MainLoop& loop = Foundation::MainLoop::instance();
};

constexpr auto Success = RemoteCommandHandlerStatus::Success;
constexpr auto Failed = RemoteCommandHandlerStatus::CommandFailed;

TEST_F(RemoteCommandCenterTest, EachKindHasItsOwnCommand)
{
    // Pairs each kind with its named accessor. The loop checks that command(kind) returns the same
    // object, that the object reports that kind back, and that the reset left it without targets.
    const std::vector<std::pair<RemoteCommandKind, Media::RemoteCommand*>> table{
        {RemoteCommandKind::Play, &center.playCommand()},
        {RemoteCommandKind::Pause, &center.pauseCommand()},
        {RemoteCommandKind::NextTrack, &center.nextTrackCommand()},
        {RemoteCommandKind::PreviousTrack, &center.previousTrackCommand()},
        {RemoteCommandKind::SeekBackward, &center.seekBackwardCommand()},
        {RemoteCommandKind::SeekForward, &center.seekForwardCommand()},
        {RemoteCommandKind::ChangePlaybackPosition, &center.changePlaybackPositionCommand()},
    };
    for (const auto& [kind, command] : table) {
        EXPECT_EQ(&center.command(kind), command);
        EXPECT_EQ(command->kind(), kind);
        EXPECT_FALSE(command->hasTargets());
    }
}

TEST_F(RemoteCommandCenterTest, AnswerIsSuccessOnlyWhenEveryTargetSucceeds)
{
    // With no targets the answer is Failed, not Success.
    EXPECT_EQ(center.send(RemoteCommandKind::Play), Failed) << "no target";

    std::vector<int> order;
    // addTarget returns a token, which is later passed to removeTarget.
    auto first = center.playCommand().addTarget([&](const RemoteCommandEvent&) {
        order.push_back(1);
        return Success;
    });
    EXPECT_TRUE(center.playCommand().hasTargets());
    EXPECT_EQ(center.send(RemoteCommandKind::Play), Success);

    auto second = center.playCommand().addTarget([&](const RemoteCommandEvent&) {
        order.push_back(2);
        return Failed;
    });
    // One send runs both targets, first then second, giving 1 then 2 after the earlier 1. The
    // second target's Failed makes the whole answer Failed.
    EXPECT_EQ(center.send(RemoteCommandKind::Play), Failed);
    EXPECT_EQ(order, (std::vector<int>{1, 1, 2}));

    center.playCommand().removeTarget(second);
    EXPECT_EQ(center.send(RemoteCommandKind::Play), Success);
    center.playCommand().removeTarget(first);
    EXPECT_FALSE(center.playCommand().hasTargets());
    EXPECT_EQ(center.send(RemoteCommandKind::Play), Failed);
    // After the second target is removed only 1 is added, and the last send with no targets runs
    // nothing.
    EXPECT_EQ(order, (std::vector<int>{1, 1, 2, 1}));
}

TEST_F(RemoteCommandCenterTest, EventsCarryTheirCommandTheTimeAndForChangePositionThePosition)
{
    std::vector<const Media::RemoteCommand*> commands;
    std::vector<double> stamps;
    std::vector<std::optional<double>> positions;
    // The position is read only when the event really is a ChangePlaybackPositionCommandEvent;
    // every other event records nullopt.
    auto record = [&](const RemoteCommandEvent& event) {
        commands.push_back(&event.command());
        stamps.push_back(event.timestamp());
        auto change = dynamic_cast<const ChangePlaybackPositionCommandEvent*>(&event);
        positions.push_back(change ? std::optional<double>(change->positionTime()) : std::nullopt);
        return Success;
    };
    // One recorder serves three commands. The tokens are dropped because the reset in TearDown
    // removes the targets.
    center.seekForwardCommand().addTarget(record);
    center.seekBackwardCommand().addTarget(record);
    center.changePlaybackPositionCommand().addTarget(record);

    // The timestamp is the loop's time when the event is sent: after advancing 2.5 it reads 2.5,
    // and after a further 1.0 it reads 3.5.
    loop.advance(2.5);
    center.send(RemoteCommandKind::SeekForward);
    loop.advance(1.0);
    center.send(RemoteCommandKind::SeekBackward);
    center.sendChangePlaybackPosition(30.0);
    center.send(RemoteCommandKind::ChangePlaybackPosition); // a plain event: no position

    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0], &center.seekForwardCommand());
    EXPECT_EQ(commands[1], &center.seekBackwardCommand());
    EXPECT_EQ(commands[2], &center.changePlaybackPositionCommand());
    EXPECT_EQ(commands[3], &center.changePlaybackPositionCommand());
    EXPECT_DOUBLE_EQ(stamps[0], 2.5);
    EXPECT_DOUBLE_EQ(stamps[1], 3.5);
    EXPECT_EQ(positions[0], std::nullopt);
    EXPECT_EQ(positions[1], std::nullopt);
    EXPECT_EQ(positions[2], std::optional<double>(30.0));
    EXPECT_EQ(positions[3], std::nullopt);
}

TEST_F(RemoteCommandCenterTest, CommandsPostedFromAnotherThreadRunOnTheMainQueue)
{
    std::atomic<bool> ranOnMain{false};
    std::optional<double> position;
    center.pauseCommand().addTarget([&](const RemoteCommandEvent&) {
        ranOnMain = loop.isMainThread();
        return Success;
    });
    center.changePlaybackPositionCommand().addTarget([&](const RemoteCommandEvent& event) {
        if (auto change = dynamic_cast<const ChangePlaybackPositionCommandEvent*>(&event))
            position = change->positionTime();
        return Success;
    });

    std::atomic<int> answered{0};
    std::optional<RemoteCommandHandlerStatus> pauseStatus, playStatus;
    // Posts three commands from a worker thread. Each completion receives the status the targets
    // produced.
    std::thread worker([&] {
        center.post(RemoteCommandKind::Pause, [&](RemoteCommandHandlerStatus s) {
            pauseStatus = s;
            ++answered;
        });
        center.post(RemoteCommandKind::Play, [&](RemoteCommandHandlerStatus s) {
            playStatus = s;
            ++answered;
        });
        center.postChangePlaybackPosition(12.0, [&](RemoteCommandHandlerStatus) { ++answered; });
    });
    worker.join();
    // Posting only queues the work; nothing is answered until the main loop runs.
    EXPECT_EQ(answered, 0) << "never delivered synchronously";

    // Runs the main loop until all three completions have come in. Pause ran on the main thread
    // and succeeded, play had no target and so failed, and the change-position target saw 12.0.
    ASSERT_TRUE(loop.runUntil([&] { return answered == 3; }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(pauseStatus, Success);
    EXPECT_EQ(playStatus, Failed) << "play has no target";
    EXPECT_EQ(position, std::optional<double>(12.0));
}

TEST_F(RemoteCommandCenterTest, ResetRemovesEveryTarget)
{
    // The targets are added without keeping their tokens; only the reset can remove them.
    center.nextTrackCommand().addTarget([](const RemoteCommandEvent&) { return Success; });
    center.changePlaybackPositionCommand().addTarget([](const RemoteCommandEvent&) { return Success; });
    center.resetForTesting();
    EXPECT_FALSE(center.nextTrackCommand().hasTargets());
    EXPECT_FALSE(center.changePlaybackPositionCommand().hasTargets());
}

} // namespace
