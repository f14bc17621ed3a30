/*
 * Keeps pending notification requests and the authorization status in a JSON settings file, loaded
 * lazily under one mutex and rewritten after each change. Each request is armed as a main-loop
 * block: requests without a trigger are delivered at once, and calendar requests at their next
 * date. When a block fires it delivers, drops a one-shot request and re-arms a repeating one, and
 * a generation number makes stale blocks do nothing. Delivery goes to a recorder hook, the
 * desktop's notification service over D-Bus, or an in-app banner, then tells the delegate.
 * Settings and authorization answers run on a private serial thread, and add's answer runs on the
 * main queue.
 */
#include "Platform/UI/UserNotificationCenter.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/WallClock.h"
#include "Platform/UI/NotificationBanner.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/Window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace UI {

std::string toString(NotificationAuthorizationStatus status)
{
    switch (status) {
    case NotificationAuthorizationStatus::NotDetermined: return "notDetermined";
    case NotificationAuthorizationStatus::Denied: return "denied";
    case NotificationAuthorizationStatus::Authorized: return "authorized";
    case NotificationAuthorizationStatus::Provisional: return "provisional";
    case NotificationAuthorizationStatus::Ephemeral: return "ephemeral";
    }
    // Reached only for a value outside the enum.
    return "notDetermined";
}

namespace {

// Missing, empty or unknown text reads as NotDetermined, so a fresh or damaged file asks for
// authorization again.
NotificationAuthorizationStatus parseStatus(const QString& text)
{
    if (text == "denied") return NotificationAuthorizationStatus::Denied;
    if (text == "authorized") return NotificationAuthorizationStatus::Authorized;
    if (text == "provisional") return NotificationAuthorizationStatus::Provisional;
    if (text == "ephemeral") return NotificationAuthorizationStatus::Ephemeral;
    return NotificationAuthorizationStatus::NotDetermined;
}

// Only Denied and NotDetermined hold notifications back.
bool allowsDelivery(NotificationAuthorizationStatus status)
{
    return status == NotificationAuthorizationStatus::Authorized ||
           status == NotificationAuthorizationStatus::Provisional ||
           status == NotificationAuthorizationStatus::Ephemeral;
}

// At least one of hour and minute is needed: hour 24 or minute 60 is refused, and minute 30 alone
// is accepted.
bool validComponents(const DateComponents& c)
{
    if (!c.hour && !c.minute) return false;
    if (c.hour && (*c.hour < 0 || *c.hour > 23)) return false;
    if (c.minute && (*c.minute < 0 || *c.minute > 59)) return false;
    return true;
}

// A serial queue on a thread of its own: the centre's completions run here.
class CentreThread {
public:
    // Sets stop and joins; run only returns once the queue is empty, so blocks already queued
    // still run first.
    ~CentreThread()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void async(std::function<void()> block)
    {
        std::lock_guard lock(mutex_);
        // The thread starts with the first block, so a centre that never answers anything has no
        // thread.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        blocks_.push_back(std::move(block));
        wake_.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !blocks_.empty(); });
            // Reached with an empty queue only after stop was set, since the wait returns on stop
            // or on work.
            if (blocks_.empty()) return;
            auto block = std::move(blocks_.front());
            blocks_.pop_front();
            // Unlocked while the block runs, so the block can queue more without deadlocking.
            lock.unlock();
            block();
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> blocks_;
    std::thread thread_;
    bool stop_ = false;
};

// Guards recorder(), which is read on the main thread and set from tests on any thread.
std::mutex gRecorderMutex;
UserNotificationCenter::DesktopRecorder& recorder()
{
    static UserNotificationCenter::DesktopRecorder instance;
    return instance;
}

// org.freedesktop.Notifications.Notify; false when the bus or the service is missing or refuses.
bool notifyDesktop(const DesktopNotification& n)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // Checks that a service owns the well-known name before calling, so a missing service fails
    // fast instead of waiting for a timeout.
    if (!bus.interface()->isServiceRegistered("org.freedesktop.Notifications").value()) return false;
    QDBusInterface service("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", bus);
    if (!service.isValid()) return false;
    // The call blocks its caller for at most about two seconds when the service hangs.
    service.setTimeout(2000);
    QVariantMap hints;
    if (!n.soundName.empty()) hints.insert("sound-name", "message-new-instant");
    // Per the freedesktop specification, replaces_id 0 asks for a new notification and
    // expire_timeout -1 leaves the display time to the server.
    QDBusReply<uint> reply = service.call("Notify", QString::fromStdString(n.appName), uint(0), QString(),
                                          QString::fromStdString(n.title), QString::fromStdString(n.body),
                                          QStringList(), hints, int(-1));
    return reply.isValid();
}

} // namespace

// The first matching time strictly after `after`. With hour 9 only, 10:15 gives tomorrow at 9:00.
// With minute 30 only, 10:45 gives 11:30, and exactly 10:30 also gives 11:30.
std::optional<QDateTime> CalendarNotificationTrigger::nextTriggerDate(const QDateTime& after) const
{
    if (!validComponents(dateComponents_)) return std::nullopt;
    const auto& c = dateComponents_;
    if (c.hour) {
        const QTime time(*c.hour, c.minute.value_or(0));
        QDateTime candidate(after.date(), time, after.timeSpec());
        if (candidate <= after) candidate = QDateTime(after.date().addDays(1), time, after.timeSpec());
        return candidate;
    }
    // Minute only: every hour at that minute.
    QDateTime candidate(after.date(), QTime(after.time().hour(), *c.minute), after.timeSpec());
    if (candidate <= after) candidate = candidate.addSecs(3600);
    return candidate;
}

struct UserNotificationCenter::Impl {
    // Overdue requests delivered together: at most this many are shown, as a phone does.
    static constexpr std::size_t kMaxShownAtOnce = NotificationBanner::kMaxOnScreen;

    struct Pending {
        NotificationRequest request;
        std::uint64_t block = 0;      // the main-loop block that delivers it
        std::uint64_t generation = 0; // bumped on replacement, so a stale block does nothing
    };

    // Guards every field below, including during loads and saves; the centre thread has a lock of
    // its own.
    mutable std::mutex mutex;
    bool loaded = false;
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::NotDetermined;
    std::map<std::string, Pending> pending;
    std::uint64_t nextGeneration = 1;
    std::weak_ptr<UserNotificationCenterDelegate> delegate;
    CentreThread thread;
    bool promptShowing = false;
    std::vector<std::function<void(NotificationAuthorizationStatus)>> waiting;
    std::uint64_t saveBlock = 0; // the main-loop block that writes this turn's deliveries

    // Caller holds the mutex.
    void ensureLoaded()
    {
        // Loaded once; resetForTesting clears `loaded` to force a reload, so state is reset before
        // reading.
        if (loaded) return;
        loaded = true;
        status = NotificationAuthorizationStatus::NotDetermined;
        pending.clear();
        // A damaged file or one that cannot be read leaves the defaults (see SettingsFile.h).
        const QJsonObject root = Foundation::SettingsFile::at(UserNotificationCenter::filePath()).read();
        status = parseStatus(root.value("authorizationStatus").toString());
        bool overdue = false;
        for (const auto& value : root.value("pending").toArray()) {
            const auto o = value.toObject();
            NotificationRequest r;
            r.identifier = o.value("identifier").toString().toStdString();
            // Entries without an identifier, or with components out of range, are skipped and
            // vanish at the next save.
            if (r.identifier.empty()) continue;
            r.content.title = o.value("title").toString().toStdString();
            r.content.body = o.value("body").toString().toStdString();
            if (o.contains("sound")) r.content.sound = NotificationSound{o.value("sound").toString().toStdString()};
            if (o.contains("hour") || o.contains("minute")) {
                DateComponents c;
                if (o.contains("hour")) c.hour = o.value("hour").toInt();
                if (o.contains("minute")) c.minute = o.value("minute").toInt();
                if (!validComponents(c)) continue;
                r.trigger = CalendarNotificationTrigger(c, o.value("repeats").toBool());
            }
            pending[r.identifier] = Pending{r, 0, nextGeneration++};
            if (r.trigger) {
                // Requests kept from an earlier run fall due again once the main loop runs.
                Foundation::MainLoop::instance().schedule(0, [this, id = r.identifier] { arm(id); });
            } else {
                overdue = true;
            }
        }
        // Those without a trigger are overdue: delivered together once the main loop runs.
        if (overdue) Foundation::MainLoop::instance().schedule(0, [this] { deliverOverdue(); });
    }

    // Caller holds the mutex. Writes the file once, after every delivery due in this turn of the
    // main loop: requests due in the same minute do not each rewrite it.
    void saveAfterThisTurn()
    {
        // A nonzero saveBlock means a write is already queued for this turn.
        if (saveBlock) return;
        // The block runs later without the caller's lock, so it takes the mutex itself.
        saveBlock = Foundation::MainLoop::instance().schedule(0, [this] {
            std::lock_guard lock(mutex);
            saveBlock = 0;
            save();
        });
    }

    // Caller holds the mutex.
    void save()
    {
        if (saveBlock) {
            // This write takes what the pending one would have.
            Foundation::MainLoop::instance().cancel(saveBlock);
            saveBlock = 0;
        }
        QJsonArray list;
        for (const auto& [id, p] : pending) {
            QJsonObject o;
            o.insert("identifier", QString::fromStdString(id));
            o.insert("title", QString::fromStdString(p.request.content.title));
            o.insert("body", QString::fromStdString(p.request.content.body));
            if (p.request.content.sound) o.insert("sound", QString::fromStdString(p.request.content.sound->name));
            if (p.request.trigger) {
                const auto& c = p.request.trigger->dateComponents();
                if (c.hour) o.insert("hour", *c.hour);
                if (c.minute) o.insert("minute", *c.minute);
                o.insert("repeats", p.request.trigger->repeats());
            }
            list.append(o);
        }
        // The file's other members (from a later version, say) are kept.
        auto& file = Foundation::SettingsFile::at(UserNotificationCenter::filePath());
        const bool saved = file.update([&](QJsonObject& root) {
            root.insert("authorizationStatus", QString::fromStdString(toString(status)));
            root.insert("pending", list);
        });
        // A failed write is only logged, and the in-memory state stays as it is.
        if (!saved) Foundation::platformLog("notifications", "could not write " + UserNotificationCenter::filePath());
    }

    // Main thread: delivers at once every request without a trigger, as a phone does with
    // requests that fell due while the app was not running: each is delivered once and removed,
    // the file is written once for them all, and only the last kMaxShownAtOnce are shown.
    void deliverOverdue()
    {
        std::vector<NotificationRequest> due;
        bool deliver = false;
        {
            std::lock_guard lock(mutex);
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->second.request.trigger) {
                    ++it;
                    continue;
                }
                // A triggerless request may already have an arm block scheduled from add;
                // cancelling it stops a second delivery.
                if (it->second.block) Foundation::MainLoop::instance().cancel(it->second.block);
                due.push_back(std::move(it->second.request));
                it = pending.erase(it);
            }
            // Nothing due: the file is not rewritten.
            if (due.empty()) return;
            // The status is read under the lock, then delivery happens outside it because present
            // and tellDelegate lock again.
            deliver = allowsDelivery(status);
            save();
        }
        for (std::size_t i = 0; i < due.size(); ++i) {
            if (!deliver) {
                Foundation::platformLog("notifications", "not allowed; not delivered: " + due[i].identifier);
                continue;
            }
            // Only the last kMaxShownAtOnce are shown: with 5 due and a limit of 3, indices 2, 3
            // and 4 are shown, and 0 and 1 only reach the delegate.
            present(due[i], /*show=*/due.size() - i <= kMaxShownAtOnce);
        }
    }

    // Main thread: (re)arms the delivery of `identifier` at its next trigger date.
    void arm(const std::string& identifier)
    {
        auto& loop = Foundation::MainLoop::instance();
        std::lock_guard lock(mutex);
        auto it = pending.find(identifier);
        if (it == pending.end()) return;
        // Cancelling the old block first keeps at most one delivery block per request.
        if (it->second.block) loop.cancel(it->second.block);
        // A request without a trigger gets delay 0: it is delivered on the next turn of the main
        // loop.
        double delay = 0;
        if (it->second.request.trigger) {
            const QDateTime now = Foundation::WallClock::now();
            const auto next = it->second.request.trigger->nextTriggerDate(now);
            // With no next date, the request stays pending but is not armed.
            if (!next) return;
            delay = static_cast<double>(now.msecsTo(*next)) / 1000.0;
        }
        // The current generation is captured; if the request is replaced before the block runs,
        // fire sees a newer number and returns.
        const std::uint64_t generation = it->second.generation;
        it->second.block = loop.schedule(delay, [this, identifier, generation] { fire(identifier, generation); });
    }

    // Main thread.
    void fire(const std::string& identifier, std::uint64_t generation)
    {
        NotificationRequest request;
        bool deliver = false;
        bool repeats = false;
        {
            std::lock_guard lock(mutex);
            auto it = pending.find(identifier);
            // Either removed or replaced since this block was scheduled.
            if (it == pending.end() || it->second.generation != generation) return;
            // Cleared so that arm and removal do not cancel a block that has already run.
            it->second.block = 0;
            request = it->second.request;
            deliver = allowsDelivery(status);
            repeats = request.trigger && request.trigger->repeats();
            // One-shot requests leave the map now; the file is written once for every request
            // firing in this turn.
            if (!repeats) {
                pending.erase(it);
                saveAfterThisTurn();
            }
        }
        if (deliver) {
            present(request, true);
        } else {
            Foundation::platformLog("notifications", "not allowed; not delivered: " + identifier);
        }
        // Re-armed after delivery; nextTriggerDate moves strictly past now, so the same time is
        // not fired twice.
        if (repeats) arm(identifier);
    }

    // Delivers `request`: shown on the desktop or as a banner, or, when `show` is false (too many
    // at once), dropped from view; the delegate hears of it either way.
    void present(const NotificationRequest& request, bool show)
    {
        DesktopNotification n;
        // The bundle's display name, or a fixed name when the bundle has none.
        n.appName = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("Thrumbelt");
        n.title = request.content.title;
        n.body = request.content.body;
        n.soundName = request.content.sound ? request.content.sound->name : "";
        // The THRUMBELT_NOTIFICATIONS environment variable: "off" drops every delivery, and
        // "banner" skips the desktop service.
        const char* mode = std::getenv("THRUMBELT_NOTIFICATIONS");
        const std::string how = mode ? mode : "";
        if (how == "off") {
            Foundation::platformLog("notifications", "delivery off: " + request.identifier);
            // With delivery off the delegate is not told either.
            return;
        }
        if (!show) {
            Foundation::platformLog("notifications", "delivered, not shown (too many at once): " + request.identifier);
            tellDelegate(request);
            return;
        }
        bool taken = false;
        if (how != "banner") {
            DesktopRecorder rec;
            {
                std::lock_guard lock(gRecorderMutex);
                // The recorder is copied under its lock and called outside it, so a hook that
                // calls setDesktopRecorder cannot deadlock.
                rec = recorder();
            }
            // A set recorder replaces the D-Bus call entirely; whatever it returns decides between
            // desktop and banner.
            taken = rec ? rec(n) : notifyDesktop(n);
        }
        if (taken) {
            Foundation::platformLog("notifications", "delivered to the desktop: " + request.identifier);
        } else {
            Foundation::platformLog("notifications", "delivered as a banner: " + request.identifier);
            // The fallback whenever the desktop path is skipped or fails.
            NotificationBanner::show(n.appName, n.title, n.body);
        }
        tellDelegate(request);
    }

    // The delegate is held weakly: a delegate already destroyed is skipped. It is called outside
    // the mutex, so it may call back into the centre.
    void tellDelegate(const NotificationRequest& request)
    {
        std::shared_ptr<UserNotificationCenterDelegate> d;
        {
            std::lock_guard lock(mutex);
            d = delegate.lock();
        }
        if (d) d->willPresentNotification(request);
    }
};

UserNotificationCenter::UserNotificationCenter() : impl_(std::make_unique<Impl>()) {}
UserNotificationCenter::~UserNotificationCenter() = default;

UserNotificationCenter& UserNotificationCenter::current()
{
    // Never destroyed: its thread may still be answering while the process ends.
    static auto* instance = [] {
        auto* centre = new UserNotificationCenter();
        std::lock_guard lock(centre->impl_->mutex);
        centre->impl_->ensureLoaded();
        return centre;
    }();
    return *instance;
}

std::string UserNotificationCenter::filePath()
{
    return Foundation::AppDirectories::library() + "/Preferences/platform-notifications.json";
}

void UserNotificationCenter::setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate)
{
    std::lock_guard lock(impl_->mutex);
    impl_->delegate = delegate;
}

std::shared_ptr<UserNotificationCenterDelegate> UserNotificationCenter::delegate() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->delegate.lock();
}

// The completion runs on the centre's own thread, not on the caller's thread or the main thread.
void UserNotificationCenter::getNotificationSettings(std::function<void(NotificationSettings)> completion)
{
    NotificationSettings settings;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ensureLoaded();
        settings.authorizationStatus = impl_->status;
    }
    if (completion) impl_->thread.async([completion = std::move(completion), settings] { completion(settings); });
}

void UserNotificationCenter::requestAuthorization(
    unsigned options, std::function<void(bool, std::optional<std::string>)> completion)
{
    // Each answer runs its completion on the centre thread. The error is always empty, and the
    // bool is true for every status that allows delivery.
    auto answer = [this, completion = std::move(completion)](NotificationAuthorizationStatus status) {
        if (completion) impl_->thread.async([completion, status] { completion(allowsDelivery(status), std::nullopt); });
    };
    std::unique_lock lock(impl_->mutex);
    impl_->ensureLoaded();
    // A status already decided is answered at once, with no prompt.
    if (impl_->status != NotificationAuthorizationStatus::NotDetermined) {
        const auto status = impl_->status;
        lock.unlock();
        answer(status);
        return;
    }
    impl_->waiting.push_back(std::move(answer));
    // Later callers join the waiting list while the prompt is up, so only one prompt is shown.
    if (impl_->promptShowing) return;
    impl_->promptShowing = true;
    lock.unlock();
    Foundation::platformLog("notifications", "authorization requested, options " + std::to_string(options));
    Foundation::DispatchQueue::main().async([this] {
        const std::string name = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("Thrumbelt");
        SystemPrompt::show({"\u201C" + name + "\u201D Would Like to Send You Notifications",
                            "Notifications may include alerts, sounds, and icon badges. These can be configured "
                            "in Settings.",
                            {"Don't Allow", "Allow"}},
                           [this](int button) {
                               // Button 1 is "Allow"; any other index counts as Denied.
                               const auto status = button == 1 ? NotificationAuthorizationStatus::Authorized
                                                               : NotificationAuthorizationStatus::Denied;
                               std::vector<std::function<void(NotificationAuthorizationStatus)>> waiting;
                               {
                                   std::lock_guard lock(impl_->mutex);
                                   impl_->promptShowing = false;
                                   impl_->status = status;
                                   impl_->save();
                                   // The waiting list is swapped out under the lock and answered
                                   // outside it, so an answer that requests again does not
                                   // deadlock.
                                   waiting.swap(impl_->waiting);
                               }
                               for (auto& w : waiting) w(status);
                           });
    });
}

void UserNotificationCenter::add(const NotificationRequest& request,
                                 std::function<void(std::optional<std::string>)> completion)
{
    std::optional<std::string> error;
    if (request.identifier.empty()) {
        error = "A notification request needs an identifier.";
    } else if (request.trigger && !validComponents(request.trigger->dateComponents())) {
        error = "The trigger's date components are out of range.";
    }
    if (!error) {
        std::lock_guard lock(impl_->mutex);
        impl_->ensureLoaded();
        // The same identifier replaces the old request: its block is cancelled and it gets a new
        // generation, so an old block still in flight is ignored.
        auto& entry = impl_->pending[request.identifier];
        if (entry.block) Foundation::MainLoop::instance().cancel(entry.block);
        entry = Impl::Pending{request, 0, impl_->nextGeneration++};
        impl_->save();
        Foundation::platformLog("notifications", "added " + request.identifier);
        const std::string id = request.identifier;
        // Armed through the main loop because the mutex is held here; arm computes the delay when
        // it runs.
        Foundation::MainLoop::instance().schedule(0, [impl = impl_.get(), id] { impl->arm(id); });
    } else {
        Foundation::platformLog("notifications", "refused: " + *error);
    }
    if (completion) {
        // The completion runs on the main queue, with the error or no value.
        Foundation::DispatchQueue::main().async([completion = std::move(completion), error] { completion(error); });
    }
}

std::vector<NotificationRequest> UserNotificationCenter::pendingRequests() const
{
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    std::vector<NotificationRequest> list;
    for (const auto& [id, p] : impl_->pending) list.push_back(p.request);
    return list;
}

void UserNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers)
{
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    for (const auto& id : identifiers) {
        auto it = impl_->pending.find(id);
        // Unknown identifiers are skipped; the file is written even when nothing was removed.
        if (it == impl_->pending.end()) continue;
        if (it->second.block) Foundation::MainLoop::instance().cancel(it->second.block);
        impl_->pending.erase(it);
    }
    impl_->save();
}

// Takes a snapshot and removes it in two separate locked steps; a request added between them
// stays.
void UserNotificationCenter::removeAllPendingRequests()
{
    std::vector<std::string> ids;
    for (const auto& r : pendingRequests()) ids.push_back(r.identifier);
    removePendingRequests(ids);
}

NotificationAuthorizationStatus UserNotificationCenter::storedAuthorizationStatus()
{
    // Goes through current(), so the shared centre is created and loaded on first use.
    auto& impl = *current().impl_;
    std::lock_guard lock(impl.mutex);
    impl.ensureLoaded();
    return impl.status;
}

void UserNotificationCenter::storeAuthorizationStatus(NotificationAuthorizationStatus status)
{
    auto& impl = *current().impl_;
    std::lock_guard lock(impl.mutex);
    impl.ensureLoaded();
    impl.status = status;
    impl.save();
    Foundation::platformLog("notifications", "status " + toString(status));
}

void UserNotificationCenter::setDesktopRecorder(DesktopRecorder r)
{
    std::lock_guard lock(gRecorderMutex);
    recorder() = std::move(r);
}

void UserNotificationCenter::resetForTesting(bool removeFile)
{
    auto& impl = *current().impl_;
    std::lock_guard lock(impl.mutex);
    for (auto& [id, p] : impl.pending) {
        if (p.block) Foundation::MainLoop::instance().cancel(p.block);
    }
    impl.pending.clear();
    if (impl.saveBlock) Foundation::MainLoop::instance().cancel(impl.saveBlock);
    impl.saveBlock = 0;
    // The next call reloads from the file, or starts from defaults when the file was removed.
    impl.loaded = false;
    impl.promptShowing = false;
    impl.waiting.clear();
    impl.delegate.reset();
    if (removeFile) std::filesystem::remove(filePath());
}

} // namespace UI
