#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Foundation::DispatchQueue;
using Foundation::MainLoop;

namespace {

TEST(MainQueue, AsyncRunsOnALaterPassInOrder)
{
    std::vector<int> order;
    DispatchQueue::main().async([&] { order.push_back(1); });
    DispatchQueue::main().async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainQueue, AsyncAfterRunsAtItsTime)
{
    std::vector<std::string> order;
    auto& main = DispatchQueue::main();
    main.asyncAfter(0.5, [&] { order.push_back("late"); });
    main.asyncAfter(0.1, [&] { order.push_back("early"); });
    main.async([&] { order.push_back("now"); });
    MainLoop::instance().advance(0.09);
    EXPECT_EQ(order, (std::vector<std::string>{"now"}));
    MainLoop::instance().advance(0.01);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early"}));
    MainLoop::instance().advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
}

} // namespace
