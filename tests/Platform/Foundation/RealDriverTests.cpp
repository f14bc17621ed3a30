// The real driver, on Qt's event loop. These tests take a few milliseconds of wall time each;
// everything else about scheduling is covered on the virtual clock.
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/Timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>
#include <vector>

using Foundation::DispatchQueue;
using Foundation::MainLoop;
using Foundation::Timer;

namespace {

class RealDriver : public testing::Test {
protected:
    void SetUp() override { loop().useDriver(MainLoop::Driver::Real); }
    void TearDown() override
    {
        loop().resetForTesting();
        loop().useDriver(MainLoop::Driver::Virtual);
    }
    static MainLoop& loop() { return MainLoop::instance(); }
};

TEST_F(RealDriver, RunsDueBlocksAndReturnsTheQuitCode)
{
    std::vector<int> order;
    const double start = loop().now();
    DispatchQueue::main().asyncAfter(0.02, [&] {
        order.push_back(2);
        loop().quit(7);
    });
    DispatchQueue::main().async([&] { order.push_back(1); });
    EXPECT_EQ(loop().run(), 7);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_GE(loop().now() - start, 0.02);
}

TEST_F(RealDriver, PostFromAnotherThreadWakesTheLoop)
{
    bool onMain = false;
    // Far-off block keeps the loop's timer armed long; the post must not wait for it.
    DispatchQueue::main().asyncAfter(60.0, [] {});
    std::thread worker([&] {
        DispatchQueue::main().async([&] {
            onMain = loop().isMainThread();
            loop().quit(0);
        });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop().run(), 0);
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(RealDriver, QtEventsInterleaveWithABusyMainQueue)
{
    // A block that always queues itself again must not starve Qt's own events.
    int spins = 0;
    std::function<void()> spin = [&] {
        ++spins;
        DispatchQueue::main().async(spin);
    };
    DispatchQueue::main().async(spin);
    QTimer::singleShot(0, [&] { loop().quit(3); });
    EXPECT_EQ(loop().run(), 3);
    EXPECT_GE(spins, 1);
}

TEST_F(RealDriver, QuitBeforeRunReturnsAtOnce)
{
    loop().quit(5);
    EXPECT_EQ(loop().run(), 5);
}

TEST_F(RealDriver, RepeatingTimerTicksOnTheLoop)
{
    std::vector<double> times;
    const double start = loop().now();
    auto timer = Timer::scheduled(0.01, true, [&](Timer& t) {
        times.push_back(loop().now());
        if (times.size() == 3) {
            t.invalidate();
            loop().quit(0);
        }
    });
    EXPECT_EQ(loop().run(), 0);
    ASSERT_EQ(times.size(), 3u);
    // A loaded machine may run a tick late, never early: each tick comes at or after its place
    // on the grid start + n * interval, and after the one before.
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], start + 0.01 * static_cast<double>(i + 1) - 1e-3) << "tick " << i;
        if (i > 0) {
            EXPECT_GT(times[i], times[i - 1]) << "tick " << i;
        }
    }
    EXPECT_FALSE(timer->isValid());
}

} // namespace
