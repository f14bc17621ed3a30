#pragma once
// What the network looks like to the stand-in kits right now. Every kit that would need a network
// asks here first and fails as offline while the answer is NotReachable.
//
// Source, first that answers: the "network" switch (THRUMBELT_NETWORK=online|offline|cellular|unknown,
// or the settings file, see ServicesSettings.h); else the system's own status where one is known;
// else reachable over WiFi/ethernet.
#include <string>

namespace Services {

enum class NetworkReachability { NotReachable, ReachableWiFi, ReachableCellular, Unknown };

std::string toString(NetworkReachability reachability); // "notReachable", "wifi", "cellular", "unknown"

NetworkReachability currentNetworkReachability();

// True unless the current reachability is NotReachable.
bool isNetworkReachable();

} // namespace Services
