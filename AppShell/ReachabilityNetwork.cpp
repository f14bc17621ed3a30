#include "AppShell/ReachabilityNetwork.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"

namespace {

std::shared_ptr<ReachabilityNetwork>& sharedSlot()
{
    static std::shared_ptr<ReachabilityNetwork> instance;
    return instance;
}

} // namespace

const std::shared_ptr<ReachabilityNetwork>& ReachabilityNetwork::shared()
{
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<ReachabilityNetwork>(); // main thread only
    return slot;
}

void ReachabilityNetwork::resetSharedForTesting()
{
    auto& slot = sharedSlot();
    if (slot) slot->stopReachabilityListening();
    slot.reset();
}

ReachabilityNetwork::ReachabilityNetwork() : reachabilityManager(Services::NetworkPathMonitor::create()) {}

void ReachabilityNetwork::startReachabilityListening()
{
    if (!reachabilityManager) return;
    std::weak_ptr<ReachabilityNetwork> weak = weak_from_this();
    reachabilityManager->startListening(Foundation::DispatchQueue::main(), [weak](Services::NetworkReachability status) {
        if (auto self = weak.lock()) self->handleReachabilityStatus(status);
    });
}

void ReachabilityNetwork::stopReachabilityListening()
{
    if (reachabilityManager) reachabilityManager->stopListening();
}

void ReachabilityNetwork::handleReachabilityStatus(Services::NetworkReachability status)
{
    switch (status) {
    case Services::NetworkReachability::Unknown:
        isNetworkAvailable = false;
        Foundation::log("It is unknown whether the network is reachable");
        break;
    case Services::NetworkReachability::NotReachable:
        isNetworkAvailable = false;
        Foundation::log("The network is not reachable");
        break;
    case Services::NetworkReachability::ReachableWiFi:
        isNetworkAvailable = true;
        connectionType = ConnectionType::ethernetOrWiFi;
        Foundation::log("The network is reachable over the WiFi connection");
        break;
    case Services::NetworkReachability::ReachableCellular:
        isNetworkAvailable = true;
        connectionType = ConnectionType::cellular;
        Foundation::log("The network is reachable over the cellular connection");
        break;
    }
}
