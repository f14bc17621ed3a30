/*
 * Watches reachability for one host while listening, reporting the first status and then each
 * change to a listener on a chosen dispatch queue. startListening bumps a generation counter,
 * records the queue and listener and queues an uncancellable report of the current status. It also
 * replaces the one-second repeating timer and registers the monitor in a process-wide list of weak
 * pointers that checkAllNow walks. stopListening also bumps the generation. Queued change reports
 * carry the generation they were made under and are dropped if it has moved on.
 */
#include "Platform/Services/NetworkPathMonitor.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Services/ServicesSettings.h"

#include <algorithm>
#include <vector>

namespace Services {
namespace {

constexpr double kCheckInterval = 1.0;

// The list is function-local and static and holds weak pointers, so it never keeps a monitor
// alive. Dead entries are pruned only when some monitor starts listening; stopped monitors stay
// listed, but their checkNow returns at once.
std::vector<std::weak_ptr<NetworkPathMonitor>>& listeningMonitors()
{
    static std::vector<std::weak_ptr<NetworkPathMonitor>> monitors;
    return monitors;
}

} // namespace

std::string NetworkPathMonitor::defaultHost()
{
    auto host = ServicesSettings::value("networkHost", "THRUMBELT_NETWORK_HOST");
    // An empty setting counts as absent and falls back to the default host.
    return host && !host->empty() ? *host : std::string("www.example.com");
}

std::shared_ptr<NetworkPathMonitor> NetworkPathMonitor::create(const std::string& host)
{
    const std::string watched = host.empty() ? defaultHost() : host;
    // value_or("") makes an unset setting compare unequal to "refuse", so only an explicit
    // "refuse" stops creation.
    if (ServicesSettings::value("networkMonitor", "THRUMBELT_NETWORK_MONITOR").value_or("") == "refuse") {
        Foundation::platformLog("network", "monitor refused for " + watched);
        return nullptr;
    }
    Foundation::platformLog("network", "monitor created for " + watched);
    return std::make_shared<NetworkPathMonitor>(watched);
}

NetworkPathMonitor::NetworkPathMonitor(std::string host) : host_(std::move(host)) {}

NetworkPathMonitor::~NetworkPathMonitor()
{
    if (timer_) timer_->invalidate();
}

bool NetworkPathMonitor::startListening(Foundation::DispatchQueue& queue, Listener listener)
{
    // Bumping first invalidates change reports still queued from an earlier start, so a restart
    // never delivers stale changes.
    ++generation_;
    listening_ = true;
    queue_ = &queue;
    // Each queued report shares this listener. A restart installs a new one but does not redirect
    // reports already queued, since those hold the old listener.
    listener_ = std::make_shared<Listener>(std::move(listener));
    status_ = currentNetworkReachability();
    Foundation::platformLog("network", "start listening on " + host_ + ": " + toString(status_));
    deliver(status_, false);
    if (timer_) timer_->invalidate();
    std::weak_ptr<NetworkPathMonitor> weak = weak_from_this();
    // The timer holds only a weak pointer; once the monitor is destroyed, the next tick
    // invalidates the timer itself.
    timer_ = Foundation::Timer::scheduled(kCheckInterval, true, [weak](Foundation::Timer& timer) {
        if (auto self = weak.lock()) self->checkNow();
        else timer.invalidate();
    });
    auto& monitors = listeningMonitors();
    // Removes dead entries and this monitor's own earlier entry, so restarting never lists the
    // same monitor twice.
    std::erase_if(monitors, [this](const auto& w) {
        auto m = w.lock();
        return !m || m.get() == this;
    });
    monitors.push_back(weak);
    return true;
}

void NetworkPathMonitor::stopListening()
{
    if (!listening_) return;
    ++generation_;
    listening_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    Foundation::platformLog("network", "stop listening on " + host_);
}

void NetworkPathMonitor::checkNow()
{
    if (!listening_) return;
    const auto now = currentNetworkReachability();
    // Nothing is reported when the status is unchanged, so repeated ticks with a steady network
    // stay silent.
    if (now == status_) return;
    status_ = now;
    Foundation::platformLog("network", "change on " + host_ + ": " + toString(now));
    deliver(now, true);
}

void NetworkPathMonitor::checkAllNow()
{
    auto monitors = listeningMonitors(); // a copy: a listener may start or stop monitors
    for (auto& weak : monitors) {
        if (auto m = weak.lock()) m->checkNow();
    }
}

void NetworkPathMonitor::deliver(NetworkReachability status, bool cancellable)
{
    if (!queue_ || !listener_) return;
    std::weak_ptr<NetworkPathMonitor> weak = weak_from_this();
    // The generation is captured now; if a start or stop happens before the queued block runs, the
    // block sees a different value and returns.
    const std::uint64_t generation = generation_;
    auto listener = listener_;
    queue_->async([weak, generation, cancellable, listener, status] {
        if (cancellable) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
        }
        if (*listener) (*listener)(status);
    });
}

} // namespace Services
