#include "Platform/Services/NetworkReachability.h"

#include "Platform/Services/ServicesSettings.h"

namespace Services {

std::string toString(NetworkReachability reachability)
{
    switch (reachability) {
    case NetworkReachability::NotReachable: return "notReachable";
    case NetworkReachability::ReachableWiFi: return "wifi";
    case NetworkReachability::ReachableCellular: return "cellular";
    case NetworkReachability::Unknown: return "unknown";
    }
    return "unknown";
}

NetworkReachability currentNetworkReachability()
{
    if (auto forced = ServicesSettings::value("network", "THRUMBELT_NETWORK")) {
        if (*forced == "offline") return NetworkReachability::NotReachable;
        if (*forced == "cellular") return NetworkReachability::ReachableCellular;
        if (*forced == "unknown") return NetworkReachability::Unknown;
        if (*forced == "online") return NetworkReachability::ReachableWiFi;
    }
    return NetworkReachability::ReachableWiFi;
}

bool isNetworkReachable()
{
    return currentNetworkReachability() != NetworkReachability::NotReachable;
}

} // namespace Services
