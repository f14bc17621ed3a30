/*
 * Drives the dispatch layer on its virtual clock: main-queue blocks run only while a test drives
 * MainLoop, ordered by due time and then by queuing order. Global queues run work on worker
 * threads that queue results back on the main queue, and DispatchGroup counts entered work for
 * notify and wait.
 */
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Foundation::DispatchGroup;
using Foundation::DispatchQueue;
using Foundation::MainLoop;
using Foundation::QualityOfService;

namespace {

MainLoop& loop() { return MainLoop::instance(); }

TEST(MainQueue, AsyncNeverRunsSynchronouslyAndKeepsOrder)
{
    std::vector<int> order;
    DispatchQueue::main().async([&] {
        order.push_back(1);
        // Queued from inside a block: still after the blocks queued before it.
        DispatchQueue::main().async([&] { order.push_back(3); });
    });
    DispatchQueue::main().async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    // Only the two outer blocks are pending; the nested one is queued while the first runs, and
    // runUntilIdle runs it too.
    EXPECT_EQ(loop().pendingCount(), 2u);
    loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST(MainQueue, AsyncAfterRunsInTimeOrderThenFifo)
{
    std::vector<std::string> order;
    auto& main = DispatchQueue::main();
    main.asyncAfter(0.5, [&] { order.push_back("0.5"); });
    main.asyncAfter(0.1, [&] { order.push_back("0.1a"); });
    main.asyncAfter(0.1, [&] { order.push_back("0.1b"); });
    main.async([&] { order.push_back("now"); });
    main.asyncAfter(-3, [&] { order.push_back("negative"); }); // treated as no delay

    // At 0.09 only the blocks due at 0 have run, the negative one after "now"; the next step
    // reaches 0.1 and runs both 0.1 blocks in queuing order.
    loop().advance(0.09);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "negative"}));
    loop().advance(0.01);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "negative", "0.1a", "0.1b"}));
    loop().advance(1.0);
    EXPECT_EQ(order.back(), "0.5");
    // The clock ends at the sum of the advances, not at the last block's 0.5.
    EXPECT_DOUBLE_EQ(loop().now(), 1.1);
}

TEST(MainQueue, ClockStandsAtEachBlocksTimeWhileItRuns)
{
    std::vector<double> seen;
    DispatchQueue::main().asyncAfter(0.25, [&] {
        seen.push_back(loop().now());
        // Due inside the same advance: runs in it, at its own time.
        DispatchQueue::main().asyncAfter(0.25, [&] { seen.push_back(loop().now()); });
    });
    // The outer block sees 0.25 and queues one for 0.5, still within 1.0, so it runs in this
    // advance seeing 0.5.
    loop().advance(1.0);
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5}));
    EXPECT_DOUBLE_EQ(loop().now(), 1.0);
}

TEST(MainQueue, RepeatedSmallStepsLandOnTheSameTimes)
{
    int runs = 0;
    DispatchQueue::main().asyncAfter(0.3, [&] { ++runs; });
    // Three additions of 0.1 in double arithmetic do not give exactly 0.3, yet the block must run
    // exactly once.
    for (int i = 0; i < 3; ++i) loop().advance(0.1);
    EXPECT_EQ(runs, 1);
}

TEST(MainLoop, CancelDropsABlockThatHasNotRun)
{
    int runs = 0;
    const auto id = loop().schedule(0.2, [&] { ++runs; });
    loop().schedule(0.2, [&] { runs += 10; });
    loop().cancel(id);
    loop().cancel(id);     // twice: ignored
    loop().cancel(999999); // unknown: ignored
    loop().advance(1.0);
    EXPECT_EQ(runs, 10);
}

TEST(MainLoop, ResetDropsEverythingAndRewindsTheClock)
{
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    loop().schedule(5.0, [held] { ++*held; });
    // The queued block now holds the only reference, and advance(1.0) stops short of its 5.0 due
    // time.
    held.reset();
    loop().advance(1.0);
    loop().resetForTesting();
    EXPECT_TRUE(watch.expired()); // the dropped block released what it captured
    EXPECT_EQ(loop().pendingCount(), 0u);
    EXPECT_DOUBLE_EQ(loop().now(), 0.0);
}

TEST(MainLoop, IsMainThreadOnlyOnTheMainThread)
{
    EXPECT_TRUE(loop().isMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = loop().isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(GlobalQueue, HandsBackToTheMainThreadInOrder)
{
    std::vector<int> order;
    bool allOnMain = true;
    // Atomic because the worker writes it and the main thread reads it without a join; the other
    // two are touched only on the main thread.
    std::atomic<bool> workerOnMain{false};
    DispatchQueue::global(QualityOfService::UserInitiated).async([&] {
        workerOnMain = loop().isMainThread();
        for (int i = 0; i < 100; ++i) {
            DispatchQueue::main().async([&, i] {
                allOnMain = allOnMain && loop().isMainThread();
                order.push_back(i);
            });
        }
    });
    ASSERT_TRUE(loop().runUntil([&] { return order.size() == 100; }));
    EXPECT_FALSE(workerOnMain);
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_DOUBLE_EQ(loop().now(), 0.0); // waiting does not move virtual time
}

TEST(GlobalQueue, EveryQualityRunsWorkOnAWorkerThread)
{
    const QualityOfService all[] = {QualityOfService::UserInitiated, QualityOfService::Default,
                                    QualityOfService::Utility, QualityOfService::Background};
    int done = 0;
    for (auto qos : all) {
        EXPECT_EQ(DispatchQueue::global(qos).qos(), qos);
        EXPECT_FALSE(DispatchQueue::global(qos).isMain());
        DispatchQueue::global(qos).async([&] {
            const bool main = loop().isMainThread();
            // A block run on the main thread would add 100, so a total of exactly 4 shows all four
            // ran on workers.
            DispatchQueue::main().async([&, main] { done += main ? 100 : 1; });
        });
    }
    ASSERT_TRUE(loop().runUntil([&] { return done >= 4; }));
    EXPECT_EQ(done, 4);
    EXPECT_TRUE(DispatchQueue::main().isMain());
}

TEST(GlobalQueue, AsyncAfterWaitsOnTheWallClock)
{
    bool ran = false;
    const auto start = std::chrono::steady_clock::now();
    DispatchQueue::global().asyncAfter(0.05, [&] { DispatchQueue::main().async([&] { ran = true; }); });
    ASSERT_TRUE(loop().runUntil([&] { return ran; }));
    // A global asyncAfter waits real time, unlike the main queue's virtual clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(MainLoop, RunUntilGivesUpAfterItsTimeout)
{
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.05));
}

TEST(DispatchGroup, NotifiesOnTheQueueOnceAllWorkLeft)
{
    auto group = std::make_shared<DispatchGroup>();
    std::atomic<int> finished{0};
    int notifiedWith = -1;
    for (int i = 0; i < 8; ++i) {
        group->enter();
        // Each worker holds its own copy of the shared_ptr, so the group outlives a leave() still
        // returning after notify.
        DispatchQueue::global(QualityOfService::Utility).async([group, &finished] {
            ++finished;
            group->leave();
        });
    }
    // Registered after all eight enter() calls, so it runs once every worker has left.
    group->notify(DispatchQueue::main(), [&] { notifiedWith = finished.load(); });
    ASSERT_TRUE(loop().runUntil([&] { return notifiedWith >= 0; }));
    EXPECT_EQ(notifiedWith, 8);
}

TEST(DispatchGroup, NotifyOnAnIdleGroupStillWaitsForTheLoop)
{
    DispatchGroup group;
    bool notified = false;
    group.leave(); // unbalanced: ignored
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    // An idle group still queues the block on the main queue instead of calling it at once.
    EXPECT_FALSE(notified);
    loop().runUntilIdle();
    EXPECT_TRUE(notified);
}

TEST(DispatchGroup, WaitBlocksUntilTheCountFalls)
{
    DispatchGroup group;
    std::atomic<bool> done{false};
    group.enter();
    DispatchQueue::global().async([&] {
        done = true;
        group.leave();
    });
    group.wait();
    EXPECT_TRUE(done);
}

} // namespace
