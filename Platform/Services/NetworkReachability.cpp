/*
 * Decides the current reachability in a fixed order. A recognised "network" switch value comes
 * first; then the Qt QNetworkInformation backend, read only on the main thread and only under the
 * real driver or the testing flag; otherwise WiFi. The backend is loaded lazily on the first
 * eligible query. It is then connected to the reachability and transport signals, so listening
 * path monitors check at once. setNetworkSwitch writes the run-time override and triggers that
 * check directly. A static initializer hands the store page sheet a probe that asks this same
 * function.
 */
#include "Platform/Services/NetworkReachability.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/NetworkPathMonitor.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/StorePageSheet.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#include <atomic>

namespace Services {
namespace {

// Atomic because currentNetworkReachability, and so this flag's read, may run on any thread.
std::atomic<bool> gSystemBackendInTests{false};

// The system's status, or none when no backend loads or it does not know. Main thread only (the
// backend is a QObject of the main thread); other threads get none.
std::optional<NetworkReachability> systemReachability()
{
    auto& loop = Foundation::MainLoop::instance();
    if (loop.driver() == Foundation::MainLoop::Driver::Virtual && !gSystemBackendInTests) return std::nullopt;
    if (!loop.isMainThread() || !QCoreApplication::instance()) return std::nullopt;
    // The backend is tried once per process: when loading fails, later calls skip the load and
    // just find no instance.
    static bool tried = false;
    if (!tried) {
        tried = true;
        const bool loaded = QNetworkInformation::loadDefaultBackend();
        Foundation::platformLog("network", loaded ? "system backend: " + QNetworkInformation::instance()->backendName().toStdString()
                                                  : std::string("system backend: none"));
        if (auto* info = QNetworkInformation::instance()) {
            // Listening monitors hear of a system change at once rather than at their next check.
            QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [] { NetworkPathMonitor::checkAllNow(); });
            QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, [] { NetworkPathMonitor::checkAllNow(); });
        }
    }
    auto* info = QNetworkInformation::instance();
    if (!info) return std::nullopt;
    switch (info->reachability()) {
    // An unknown system status yields none, so currentNetworkReachability falls back to WiFi
    // rather than reporting Unknown.
    case QNetworkInformation::Reachability::Unknown: return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
    // Local reachability counts as not reachable, like Disconnected.
    case QNetworkInformation::Reachability::Local: return NetworkReachability::NotReachable;
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // Only a cellular medium gives ReachableCellular; Ethernet, WiFi or an unknown medium all
        // map to ReachableWiFi.
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular
                   ? NetworkReachability::ReachableCellular
                   : NetworkReachability::ReachableWiFi;
    }
    return std::nullopt;
}

} // namespace

std::string toString(NetworkReachability reachability)
{
    switch (reachability) {
    case NetworkReachability::NotReachable: return "notReachable";
    case NetworkReachability::ReachableWiFi: return "wifi";
    case NetworkReachability::ReachableCellular: return "cellular";
    case NetworkReachability::Unknown: return "unknown";
    }
    // Reached only for a value outside the four enumerators.
    return "unknown";
}

NetworkReachability currentNetworkReachability()
{
    // Matching is exact and case-sensitive: a value such as "ONLINE" or "none" matches nothing and
    // falls through to the system backend.
    if (auto forced = ServicesSettings::value("network", "THRUMBELT_NETWORK")) {
        if (*forced == "offline") return NetworkReachability::NotReachable;
        if (*forced == "cellular") return NetworkReachability::ReachableCellular;
        if (*forced == "unknown") return NetworkReachability::Unknown;
        if (*forced == "online") return NetworkReachability::ReachableWiFi;
    }
    if (auto system = systemReachability()) return *system;
    // With no switch and no usable backend, for example under the virtual driver or off the main
    // thread, the network counts as reachable.
    return NetworkReachability::ReachableWiFi;
}

bool isNetworkReachable()
{
    return currentNetworkReachability() != NetworkReachability::NotReachable;
}

void setNetworkSwitch(std::optional<std::string> value)
{
    Foundation::platformLog("network", "switch " + value.value_or("(released)"));
    ServicesSettings::setOverride("network", std::move(value));
    // checkAllNow runs only on the main thread; a switch set elsewhere is seen at the monitors'
    // next one-second check.
    if (Foundation::MainLoop::instance().isMainThread()) NetworkPathMonitor::checkAllNow();
}

void setSystemBackendEnabledForTesting(bool enabled)
{
    gSystemBackendInTests = enabled;
}

namespace {
// The store page sheet shows its offline notice by what this kit reports.
[[maybe_unused]] const bool gStorePageKnowsTheNetwork = [] {
    // The probe re-reads the reachability each time it is called, so it follows later switch
    // changes.
    UI::StorePageSheet::setOfflineProbe([] { return currentNetworkReachability() == NetworkReachability::NotReachable; });
    return true;
}();
} // namespace

} // namespace Services
