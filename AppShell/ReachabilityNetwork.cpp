/*
 * Keeps one lazily made ReachabilityNetwork behind a mutex and turns the monitor's reports into
 * two fields. startReachabilityListening gives the monitor a callback on the main queue, which
 * reaches the instance through a weak pointer. handleReachabilityStatus then rewrites
 * isNetworkAvailable and, when the network is reachable, connectionType. connectionType keeps its
 * last value while the network is down.
 */
#include "AppShell/ReachabilityNetwork.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"

#include <mutex>

namespace {

std::shared_ptr<ReachabilityNetwork>& sharedSlot()
{
    static std::shared_ptr<ReachabilityNetwork> instance;
    return instance;
}

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

const std::shared_ptr<ReachabilityNetwork>& ReachabilityNetwork::shared()
{
    std::lock_guard lock(sharedMutex()); // made once, whichever thread asks first
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<ReachabilityNetwork>();
    return slot;
}

void ReachabilityNetwork::resetSharedForTesting()
{
    std::shared_ptr<ReachabilityNetwork> old;
    {
        std::lock_guard lock(sharedMutex());
        // The old instance is taken out while the lock is held and stopped only after the lock is
        // released, so the monitor's stopListening never runs while the mutex is held.
        old = std::move(sharedSlot());
        sharedSlot().reset();
    }
    if (old) old->stopReachabilityListening();
}

ReachabilityNetwork::ReachabilityNetwork() : reachabilityManager(Services::NetworkPathMonitor::create()) {}

void ReachabilityNetwork::startReachabilityListening()
{
    if (!reachabilityManager) return;
    // The weak pointer keeps the monitor's callback from holding the instance alive.
    // weak_from_this is empty unless a shared_ptr owns this object, and in that case every report
    // is dropped.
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
