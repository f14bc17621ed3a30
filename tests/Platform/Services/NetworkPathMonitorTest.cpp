/*
 * Tests the network path monitor and the reachability lookup under it against the services'
 * network switch, running the main loop by hand. A monitor reports the current status once after
 * startListening, never inside the call, and then once per change, on the queue it was given;
 * after stopListening it reports nothing. Recorder collects the reports in order. The switch names
 * map onto the four reachability values, and the system backend is consulted only when no switch
 * is set.
 */
#include "ServicesTestFixture.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/NetworkPathMonitor.h"

using Services::NetworkPathMonitor;
using Services::NetworkReachability;

namespace {

struct Recorder {
    std::vector<NetworkReachability> reports;
    NetworkPathMonitor::Listener listener()
    {
        return [this](NetworkReachability s) { reports.push_back(s); };
    }
};

Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

} // namespace

using NetworkPathMonitorTest = ServicesTest;

TEST_F(NetworkPathMonitorTest, ReportsTheCurrentStatusOnceThenEachChangeUntilStopped)
{
    Services::setNetworkSwitch("online");
    auto monitor = NetworkPathMonitor::create();
    ASSERT_TRUE(monitor);
    Recorder r;
    EXPECT_TRUE(monitor->startListening(Foundation::DispatchQueue::main(), r.listener()));
    EXPECT_TRUE(r.reports.empty()); // never inside the call
    // runUntilIdle runs the first report that startListening queued.
    loop().runUntilIdle();
    EXPECT_EQ(r.reports, (std::vector{NetworkReachability::ReachableWiFi}));

    // Three seconds of virtual time with the switch unchanged must produce no repeat report.
    loop().advance(3); // nothing changed: nothing reported
    EXPECT_EQ(r.reports.size(), 1u);

    // Each change is followed by runUntilIdle so it is reported on its own; the four values arrive
    // in the order the switch was set.
    Services::setNetworkSwitch("cellular");
    loop().runUntilIdle();
    Services::setNetworkSwitch("offline");
    loop().runUntilIdle();
    Services::setNetworkSwitch("unknown");
    loop().runUntilIdle();
    EXPECT_EQ(r.reports, (std::vector{NetworkReachability::ReachableWiFi, NetworkReachability::ReachableCellular,
                                      NetworkReachability::NotReachable, NetworkReachability::Unknown}));

    // After the stop, a change and five seconds of virtual time add nothing.
    monitor->stopListening();
    Services::setNetworkSwitch("online");
    loop().advance(5);
    EXPECT_EQ(r.reports.size(), 4u);
}

TEST_F(NetworkPathMonitorTest, FirstReportOfAStartSurvivesAStopThatFollowsAtOnce)
{
    auto monitor = NetworkPathMonitor::create();
    Recorder r;
    // The first report is already queued by startListening, so a stop right after it does not
    // cancel it, unlike a change queued later in the next test.
    monitor->startListening(Foundation::DispatchQueue::main(), r.listener());
    monitor->stopListening();
    loop().runUntilIdle();
    EXPECT_EQ(r.reports, (std::vector{NetworkReachability::ReachableWiFi}));
}

TEST_F(NetworkPathMonitorTest, StopCancelsAChangeAlreadyQueued)
{
    auto monitor = NetworkPathMonitor::create();
    Recorder r;
    monitor->startListening(Foundation::DispatchQueue::main(), r.listener());
    loop().runUntilIdle();
    Services::setNetworkSwitch("offline"); // queued report of the change
    // Stopping before the loop runs drops the change report that was already queued.
    monitor->stopListening();
    loop().runUntilIdle();
    EXPECT_EQ(r.reports, (std::vector{NetworkReachability::ReachableWiFi}));
}

TEST_F(NetworkPathMonitorTest, SeesTheSettingsFileChangeWithinASecond)
{
    auto monitor = NetworkPathMonitor::create();
    Recorder r;
    monitor->startListening(Foundation::DispatchQueue::main(), r.listener());
    loop().runUntilIdle();
    // The change is written to the settings file rather than set through the switch, so the
    // monitor has to notice it within one second of virtual time.
    ASSERT_TRUE(Services::ServicesSettings::writeToFile("network", "offline"));
    loop().advance(1.0);
    ASSERT_EQ(r.reports.size(), 2u);
    EXPECT_EQ(r.reports[1], NetworkReachability::NotReachable);
    // The one-shot query agrees with what the monitor reported.
    EXPECT_FALSE(Services::isNetworkReachable());
}

TEST_F(NetworkPathMonitorTest, ASettingRefusesTheMonitorAndAnotherNamesTheHost)
{
    // The networkHost override is what host() reports.
    Services::ServicesSettings::setOverride("networkHost", "status.thrumbelt.test");
    auto monitor = NetworkPathMonitor::create();
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->host(), "status.thrumbelt.test");
    // With networkMonitor set to refuse, create() returns null and logs the refusal under the
    // network category.
    Services::ServicesSettings::setOverride("networkMonitor", "refuse");
    EXPECT_EQ(NetworkPathMonitor::create(), nullptr);
    EXPECT_TRUE(logged("network", "refused"));
}

TEST_F(NetworkPathMonitorTest, ReportsOnTheQueueGivenAtTheStart)
{
    auto monitor = NetworkPathMonitor::create();
    std::atomic<bool> onMain{true};
    std::atomic<int> count{0};
    // onMain starts true, so the check fails unless the listener really ran off the main thread;
    // both variables are atomic because the listener writes them from the global queue.
    monitor->startListening(Foundation::DispatchQueue::global(), [&](NetworkReachability) {
        onMain = loop().isMainThread();
        ++count;
    });
    // runUntil turns the main loop until the report from the other thread has been counted.
    ASSERT_TRUE(loop().runUntil([&] { return count == 1; }));
    EXPECT_FALSE(onMain);
    monitor->stopListening();
}

TEST_F(NetworkPathMonitorTest, CurrentReachabilityFollowsTheSwitchTable)
{
    const std::pair<const char*, NetworkReachability> table[] = {
        {"online", NetworkReachability::ReachableWiFi},
        {"offline", NetworkReachability::NotReachable},
        {"cellular", NetworkReachability::ReachableCellular},
        {"unknown", NetworkReachability::Unknown},
    };
    for (const auto& [value, expected] : table) {
        Services::setNetworkSwitch(value);
        EXPECT_EQ(Services::currentNetworkReachability(), expected) << value;
    }
    Services::setNetworkSwitch(std::nullopt);
    // Neither switch nor system backend (virtual clock): reachable over ethernet.
    EXPECT_EQ(Services::currentNetworkReachability(), NetworkReachability::ReachableWiFi);
}

TEST_F(NetworkPathMonitorTest, TheSystemBackendIsAskedOnlyWithoutASwitch)
{
    // The backend is enabled for this test only and turned off again at its end.
    Services::setSystemBackendEnabledForTesting(true);
    // Whatever this machine reports (or none), the answer is one of the four and the switch wins.
    const auto system = Services::currentNetworkReachability();
    EXPECT_TRUE(logged("network", "system backend: "));
    EXPECT_NE(system, NetworkReachability::Unknown); // an unknown system status falls back to ethernet
    // Once the switch is set it overrides whatever the backend reported.
    Services::setNetworkSwitch("offline");
    EXPECT_EQ(Services::currentNetworkReachability(), NetworkReachability::NotReachable);
    Services::setSystemBackendEnabledForTesting(false);
}
