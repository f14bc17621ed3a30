#pragma once
// What the network looks like to the stand-in kits right now. Every kit that would need a network
// asks here first and fails as offline while the answer is NotReachable.
//
// Source, first that answers:
//   1. the "network" switch: a run-time override (setNetworkSwitch), THRUMBELT_NETWORK=
//      online|offline|cellular|unknown, or the member "network" of the settings file
//      (see ServicesSettings.h; the file is read again when it changes, so a person can go
//      offline while the app runs);
//   2. the system's own status through Qt's network information backend, where one loads and
//      knows the status (only with the real main-loop driver: tests stay deterministic unless
//      they turn it on with setSystemBackendEnabledForTesting);
//   3. reachable over WiFi/ethernet.
#include <optional>
#include <string>

namespace Services {

enum class NetworkReachability { NotReachable, ReachableWiFi, ReachableCellular, Unknown };

std::string toString(NetworkReachability reachability); // "notReachable", "wifi", "cellular", "unknown"

NetworkReachability currentNetworkReachability();

// True unless the current reachability is NotReachable.
bool isNetworkReachable();

// The run-time switch: "online", "offline", "cellular" or "unknown" sets the network by hand for
// the rest of the run (above the environment and the file); none hands it back to them. Listening
// path monitors see the change on their next check (at most a second later).
void setNetworkSwitch(std::optional<std::string> value);

// Tests: whether the system backend is consulted under the virtual driver (off by default).
void setSystemBackendEnabledForTesting(bool enabled);

} // namespace Services
