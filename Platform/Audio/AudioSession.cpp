/*
 * Keeps the session's category, mode, options, active flag and route behind one mutex, and posts
 * route-change notifications from a delivery thread that the constructor starts. changeRoute swaps
 * the route under the lock and then queues the post, so an observer that reads currentRoute sees
 * the new route. With a Qt application and the real main-loop driver, a QMediaDevices watch set up
 * on the main loop turns default-output changes into route changes. The test hooks inject setter
 * failures, wait for the queue to drain and restore the start state.
 */
#include "AudioSession.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Audio {

namespace {

RouteDescription speakerRoute()
{
    return RouteDescription{{PortDescription{PortType::BuiltInSpeaker, "Speaker"}}};
}

bool isHeadsetLike(PortType type)
{
    return type == PortType::Headphones || type == PortType::BluetoothHFP || type == PortType::BluetoothA2DP;
}

// What kind of output the sound server's default device is, from its name and id.
PortDescription describeOutput(const QAudioDevice& device)
{
    const QString description = device.description();
    const QString id = QString::fromUtf8(device.id());
    const QString text = (description + QLatin1Char(' ') + id).toLower();
    PortType type = PortType::BuiltInSpeaker;
    if (text.contains(QLatin1String("bluez")) || text.contains(QLatin1String("bluetooth"))) {
        type = text.contains(QLatin1String("handsfree")) || text.contains(QLatin1String("head_unit")) || text.contains(QLatin1String("hfp"))
                   ? PortType::BluetoothHFP
                   : PortType::BluetoothA2DP;
    } else if (text.contains(QLatin1String("headphone")) || text.contains(QLatin1String("headset"))) {
        type = PortType::Headphones;
    }
    return PortDescription{type, description.isEmpty() ? std::string("Speaker") : description.toStdString()};
}

} // namespace

struct AudioSession::Impl {
    // Mutable so the const getters can lock it; it also guards the queue and the delivery flags.
    mutable std::mutex mutex;
    SessionCategory category = SessionCategory::SoloAmbient;
    SessionMode mode = SessionMode::Default;
    SessionOptions options = SessionOptionNone;
    bool active = false;
    RouteDescription route = speakerRoute();
    std::optional<Foundation::Error> categoryFailure;
    std::optional<Foundation::Error> activeFailure;

    // The session's delivery thread.
    std::thread thread;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    // True while a job runs with the lock released, so waitForDeliveriesForTesting does not return
    // between the pop and the end of the post.
    bool delivering = false;
    bool stopping = false;

    // Watch of the sound server's default output (real main-loop driver with a Qt application).
    QObject* watchContext = nullptr;
    QMediaDevices* devices = nullptr;

    // Runs jobs in order, each one unlocked, so an observer may call back into the session without
    // deadlock. It returns only once stopping is set and the queue is empty.
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            auto job = std::move(queue.front());
            queue.pop_front();
            delivering = true;
            lock.unlock();
            job();
            lock.lock();
            delivering = false;
            // Wakes waitForDeliveriesForTesting, which waits on this same condition variable.
            changed.notify_all();
        }
    }

    // Switches the route under the lock and queues the notification.
    void changeRoute(const AudioSession* session, std::vector<PortDescription> outputs, RouteChangeReason reason)
    {
        std::lock_guard lock(mutex);
        // The old route is copied before it is overwritten and is captured by value, so the
        // notification carries it even if further changes follow before delivery.
        RouteDescription previous = route;
        route.outputs = std::move(outputs);
        queue.push_back([session, previous, reason] {
            Foundation::UserInfo info;
            info[routeChangeReasonKey] = static_cast<std::uint64_t>(reason);
            info[routeChangePreviousRouteKey] = previous;
            Foundation::NotificationCenter::defaultCenter().post(routeChangeNotification, {}, std::move(info), session);
        });
        changed.notify_all();
    }

    void watchSystemOutputs(AudioSession* session)
    {
        // Without a Qt application, or under any other driver, no watch is made and only
        // simulateRouteChange changes the route.
        if (!QCoreApplication::instance() || Foundation::MainLoop::instance().driver() != Foundation::MainLoop::Driver::Real)
            return;
        // Qt's device list lives on the main thread.
        Foundation::MainLoop::instance().schedule(0, [this, session] {
            // The devices object is parented to watchContext, which is also the context of the
            // connection below.
            watchContext = new QObject;
            devices = new QMediaDevices(watchContext);
            const QAudioDevice initial = QMediaDevices::defaultAudioOutput();
            // The first default output only sets the route; no notification is posted for it.
            if (!initial.isNull()) {
                std::lock_guard lock(mutex);
                route.outputs = {describeOutput(initial)};
            }
            QObject::connect(devices, &QMediaDevices::audioOutputsChanged, watchContext, [this, session] {
                const QAudioDevice device = QMediaDevices::defaultAudioOutput();
                const PortDescription port = device.isNull() ? speakerRoute().outputs.front() : describeOutput(device);
                PortDescription before;
                {
                    std::lock_guard lock(mutex);
                    // If the route is already this single port, nothing changed, so repeated
                    // device signals post nothing.
                    if (route.outputs.size() == 1 && route.outputs.front() == port) return;
                    // With no outputs, `before` is a default port, whose speaker type never counts
                    // as a headset.
                    before = route.outputs.empty() ? PortDescription{} : route.outputs.front();
                }
                // A headset appearing is a new device; anything else replacing a headset means
                // the old one went away.
                const RouteChangeReason reason = isHeadsetLike(port.type) ? RouteChangeReason::NewDeviceAvailable
                                                 : isHeadsetLike(before.type) ? RouteChangeReason::OldDeviceUnavailable
                                                                              : RouteChangeReason::RouteConfigurationChange;
                // Example: speaker to headphones posts NewDeviceAvailable, headphones to speaker
                // posts OldDeviceUnavailable, and one speaker to another posts
                // RouteConfigurationChange.
                changeRoute(session, {port}, reason);
            });
        });
    }
};

AudioSession& AudioSession::sharedInstance()
{
    static AudioSession session;
    return session;
}

AudioSession::AudioSession() : impl_(std::make_unique<Impl>())
{
    // Both singletons are constructed before this static finishes, so they are destroyed after it,
    // because local statics are destroyed in reverse order of construction.
    Foundation::NotificationCenter::defaultCenter(); // outlives this object
    Foundation::MainLoop::instance();
    // The thread starts before the watch is scheduled, so any route change the watch queues has a
    // consumer.
    impl_->thread = std::thread([this] { impl_->run(); });
    impl_->watchSystemOutputs(this);
}

AudioSession::~AudioSession()
{
    {
        std::lock_guard lock(impl_->mutex);
        // Clearing the queue drops undelivered notifications; run then returns after any job
        // already running, and the join waits for that job.
        impl_->stopping = true;
        impl_->queue.clear();
    }
    impl_->changed.notify_all();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void AudioSession::setCategory(SessionCategory category, SessionMode mode, SessionOptions options)
{
    std::lock_guard lock(impl_->mutex);
    // An injected failure throws before any field changes, so the previous category, mode and
    // options stay in place.
    if (impl_->categoryFailure) throw *impl_->categoryFailure;
    impl_->category = category;
    impl_->mode = mode;
    impl_->options = options;
}

void AudioSession::setActive(bool active)
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->activeFailure) throw *impl_->activeFailure;
    impl_->active = active;
}

SessionCategory AudioSession::category() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->category;
}

SessionMode AudioSession::mode() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->mode;
}

SessionOptions AudioSession::categoryOptions() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->options;
}

bool AudioSession::isActive() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->active;
}

RouteDescription AudioSession::currentRoute() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->route;
}

void AudioSession::simulateRouteChange(const std::vector<PortDescription>& newOutputs, RouteChangeReason reason)
{
    // Takes the same path as a sound-server change, but without the duplicate check.
    impl_->changeRoute(this, newOutputs, reason);
}

void AudioSession::setCategoryFailureForTesting(std::optional<Foundation::Error> error)
{
    std::lock_guard lock(impl_->mutex);
    impl_->categoryFailure = std::move(error);
}

void AudioSession::setActiveFailureForTesting(std::optional<Foundation::Error> error)
{
    std::lock_guard lock(impl_->mutex);
    impl_->activeFailure = std::move(error);
}

void AudioSession::waitForDeliveriesForTesting()
{
    std::unique_lock lock(impl_->mutex);
    // Both conditions are needed, because the queue is already empty once the last job is popped,
    // before its post has run.
    impl_->changed.wait(lock, [&] { return impl_->queue.empty() && !impl_->delivering; });
}

void AudioSession::resetForTesting()
{
    // Waits first so that notifications already queued are delivered before the state goes back;
    // restoring the speaker route posts nothing.
    waitForDeliveriesForTesting();
    std::lock_guard lock(impl_->mutex);
    impl_->category = SessionCategory::SoloAmbient;
    impl_->mode = SessionMode::Default;
    impl_->options = SessionOptionNone;
    impl_->active = false;
    impl_->route = speakerRoute();
    impl_->categoryFailure.reset();
    impl_->activeFailure.reset();
}

} // namespace Audio
