#pragma once
// The network path monitor: watches one public host and reports whether it can be reached and
// over which kind of connection.
//
//   auto monitor = NetworkPathMonitor::create();            // may be none (refused)
//   monitor->startListening(DispatchQueue::main(), [](NetworkReachability status) { ... });
//   monitor->stopListening();
//
// After a start the listener gets the current status once, then every change, on the queue given
// at the start, until the monitor is stopped. The status of the start is worked out inside
// startListening and its report queued there and then; a stop cancels only the reports that
// follow it, so the first report of a start always arrives, even when stopListening follows at
// once. Changes are seen by a check on the main loop every second (and at once after
// setNetworkSwitch); the status comes from currentNetworkReachability() (NetworkReachability.h).
//
// Settings (ServicesSettings.h): "networkMonitor" / THRUMBELT_NETWORK_MONITOR = "refuse" makes
// create() refuse; "networkHost" / THRUMBELT_NETWORK_HOST names the host watched (default
// "www.example.com").
#include "Platform/Services/NetworkReachability.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Foundation {
class DispatchQueue;
class Timer;
} // namespace Foundation

namespace Services {

class NetworkPathMonitor : public std::enable_shared_from_this<NetworkPathMonitor> {
public:
    using Listener = std::function<void(NetworkReachability status)>;

    // The host watched when none is given.
    static std::string defaultHost();
    // A monitor for `host` (empty: defaultHost()); none when the kit refuses.
    static std::shared_ptr<NetworkPathMonitor> create(const std::string& host = {});

    // Starts (or restarts, with the new queue and listener) listening. Main thread. Returns true.
    bool startListening(Foundation::DispatchQueue& queue, Listener listener);
    // Stops listening: no report queued after this call is delivered. Harmless when not listening.
    void stopListening();

    bool isListening() const { return listening_; }
    const std::string& host() const { return host_; }
    // The status last reported (or being reported); Unknown before the first start.
    NetworkReachability status() const { return status_; }

    // Looks at the network now and reports a change to a listening listener (the one-second check
    // does this by itself; setNetworkSwitch calls it for every listening monitor).
    void checkNow();
    // Every listening monitor checks now.
    static void checkAllNow();

    explicit NetworkPathMonitor(std::string host);
    ~NetworkPathMonitor();
    NetworkPathMonitor(const NetworkPathMonitor&) = delete;
    NetworkPathMonitor& operator=(const NetworkPathMonitor&) = delete;

private:
    void deliver(NetworkReachability status, bool cancellable);

    std::string host_;
    bool listening_ = false;
    std::atomic<std::uint64_t> generation_{0}; // bumped by every start and stop
    Foundation::DispatchQueue* queue_ = nullptr;
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Foundation::Timer> timer_;
    NetworkReachability status_ = NetworkReachability::Unknown;
};

} // namespace Services
