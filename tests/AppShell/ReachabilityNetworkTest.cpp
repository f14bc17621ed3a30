/*
 * Tests for the shared reachability holder. shared() returns one instance, which starts
 * unavailable with no connection type and owns a monitor unless the services settings refuse one.
 * handleReachabilityStatus maps each report onto isNetworkAvailable and connectionType and prints
 * one line. startReachabilityListening gets its report through the main loop, which the tests
 * drive by hand. Every test begins and ends with cleared setting overrides and a reset shared
 * instance, so state from one test does not carry into the next.
 */
#include "AppShell/ReachabilityNetwork.h"

#include "LogCapture.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/ServicesSettings.h"

#include <gtest/gtest.h>

using Services::NetworkReachability;

namespace {

class ReachabilityNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Overrides are cleared before the reset, so the instance that the first shared() call
        // builds reads the default settings.
        Services::ServicesSettings::clearOverrides();
        ReachabilityNetwork::resetSharedForTesting();
    }
    void TearDown() override
    {
        // This mirrors SetUp in reverse order, so no instance built under one test's override
        // outlives that test.
        ReachabilityNetwork::resetSharedForTesting();
        Services::ServicesSettings::clearOverrides();
    }
};

} // namespace

TEST_F(ReachabilityNetworkTest, StartsUnavailableWithNoConnectionType)
{
    auto& network = ReachabilityNetwork::shared();
    // Comparing the two results checks that repeated calls hand back the same instance.
    EXPECT_EQ(network, ReachabilityNetwork::shared());
    EXPECT_FALSE(network->isNetworkAvailable);
    EXPECT_FALSE(network->connectionType);
    EXPECT_TRUE(network->reachabilityManager);
}

TEST_F(ReachabilityNetworkTest, EachReportSetsTheFieldsAndPrintsItsLine)
{
    struct Row {
        NetworkReachability report;
        bool available;
        std::optional<ConnectionType> type;
        const char* line;
    };
    // In this order: unknown and not reachable leave the connection type as it was.
    const Row rows[] = {
        {NetworkReachability::ReachableWiFi, true, ConnectionType::ethernetOrWiFi,
         "The network is reachable over the WiFi connection"},
        {NetworkReachability::NotReachable, false, ConnectionType::ethernetOrWiFi, "The network is not reachable"},
        {NetworkReachability::ReachableCellular, true, ConnectionType::cellular,
         "The network is reachable over the cellular connection"},
        {NetworkReachability::Unknown, false, ConnectionType::cellular, "It is unknown whether the network is reachable"},
    };
    auto& network = ReachabilityNetwork::shared();
    // The rows run in order on one instance, so each expected type depends on the row before it.
    // For example, NotReachable still shows ethernetOrWiFi because the WiFi row set it.
    for (const auto& row : rows) {
        // A fresh capture for each row, so each report must print exactly its own single line.
        TestSupport::LogCapture log;
        network->handleReachabilityStatus(row.report);
        EXPECT_EQ(network->isNetworkAvailable, row.available) << row.line;
        EXPECT_EQ(network->connectionType, row.type) << row.line;
        EXPECT_EQ(log.lines(), std::vector<std::string>{row.line});
    }
}

TEST_F(ReachabilityNetworkTest, TheFirstReportOfAStartArrivesEvenWhenTheStopFollowsAtOnce)
{
    Services::setNetworkSwitch("cellular");
    TestSupport::LogCapture log;
    auto& network = ReachabilityNetwork::shared();
    network->startReachabilityListening(); // launch
    network->stopReachabilityListening();  // the first activation, right after
    // The stop came before the loop ran, yet the report queued by the start still arrives once the
    // loop is drained.
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_TRUE(network->isNetworkAvailable);
    EXPECT_EQ(network->connectionType, ConnectionType::cellular);
    // A change while active is not seen until the next start.
    Services::setNetworkSwitch("offline");
    Foundation::MainLoop::instance().advance(3);
    EXPECT_TRUE(network->isNetworkAvailable);
    network->startReachabilityListening(); // back to the foreground
    Foundation::MainLoop::instance().runUntilIdle();
    // The new start queues a fresh report, and that report reads the offline switch.
    EXPECT_FALSE(network->isNetworkAvailable);
    // Exactly two lines means the stop, the idle three seconds and the second start printed
    // nothing else.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"The network is reachable over the cellular connection",
                                                     "The network is not reachable"}));
    // Stops listening so the instance is not left active when TearDown resets it.
    network->stopReachabilityListening();
}

TEST_F(ReachabilityNetworkTest, WithoutAMonitorStartAndStopDoNothing)
{
    // The override has to be set before shared() builds the instance, because a refused monitor
    // leaves reachabilityManager empty.
    Services::ServicesSettings::setOverride("networkMonitor", "refuse");
    auto& network = ReachabilityNetwork::shared();
    EXPECT_FALSE(network->reachabilityManager);
    TestSupport::LogCapture log;
    network->startReachabilityListening();
    Foundation::MainLoop::instance().advance(2);
    network->stopReachabilityListening();
    EXPECT_FALSE(network->isNetworkAvailable);
    // With no manager, the start, two seconds of loop and the stop produce neither a report nor a
    // log line.
    EXPECT_TRUE(log.lines().empty());
}
