#pragma once
// The app's view of the network: whether it is available and over which connection, from the
// reports of one network path monitor watching a fixed public host. The application delegate
// starts and stops listening with the app's lifecycle; screens read isNetworkAvailable on the main
// thread before every step that needs the network.
#include "Platform/Services/NetworkPathMonitor.h"

#include <memory>
#include <optional>

enum class ConnectionType { cellular, ethernetOrWiFi };

class ReachabilityNetwork : public std::enable_shared_from_this<ReachabilityNetwork> {
public:
    // The one instance, made on first use.
    static const std::shared_ptr<ReachabilityNetwork>& shared();

    bool isNetworkAvailable = false;
    std::optional<ConnectionType> connectionType;
    // None when the kit refused to make a monitor.
    std::shared_ptr<Services::NetworkPathMonitor> reachabilityManager;

    // Starts listening on the main queue with handleReachabilityStatus as the listener (nothing
    // without a monitor).
    void startReachabilityListening();
    // Stops listening (nothing without a monitor).
    void stopReachabilityListening();
    // The listener: updates the two fields and prints one console line.
    void handleReachabilityStatus(Services::NetworkReachability status);

    ReachabilityNetwork();

    // Tests: the next shared() makes a new instance (and asks the kit for a new monitor).
    static void resetSharedForTesting();
};
