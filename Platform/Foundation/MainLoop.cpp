#include "Platform/Foundation/MainLoop.h"

#include "Platform/Foundation/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Foundation {

namespace {
using SteadyClock = std::chrono::steady_clock;

double sanitizedDelay(double seconds)
{
    return (std::isnan(seconds) || seconds < 0.0) ? 0.0 : seconds;
}

// Times on the schedule sit on a nanosecond grid, so sums such as 0.1 + 0.1 + 0.1 land on the
// same time as 0.3 and a test that advances by 0.3 sees the third tick of a 0.1 s timer.
double onGrid(double seconds)
{
    return std::round(seconds * 1e9) / 1e9;
}
} // namespace

struct MainLoop::Impl {
    // The schedule, ordered by due time and then by the order of scheduling (ids grow).
    using Key = std::pair<double, std::uint64_t>;

    mutable std::mutex mutex;
    std::condition_variable posted; // signalled whenever a block is scheduled
    std::map<Key, Block> schedule;
    std::unordered_map<std::uint64_t, double> dueById;
    std::uint64_t nextId = 1;

    std::atomic<Driver> driver{Driver::Real};
    std::atomic<double> virtualNow{0.0};
    const SteadyClock::time_point epoch = SteadyClock::now();
    std::thread::id mainThread;

    // Real driver (touched on the main thread only, except the flags).
    QObject* host = nullptr;
    QTimer* timer = nullptr;
    std::atomic<bool> wakePosted{false};
    std::atomic<bool> quitRequested{false};
    std::atomic<int> quitCode{0};
    bool running = false; // inside run()'s event loop (main thread only)

    double realNow() const
    {
        return std::chrono::duration<double>(SteadyClock::now() - epoch).count();
    }

    double now() const
    {
        return driver.load() == Driver::Virtual ? virtualNow.load() : realNow();
    }

    // Removes and returns the earliest block due at or before `limit` whose id is below
    // `idBound`; sets `due` to its time. Caller holds the mutex.
    bool takeDue(double limit, std::uint64_t idBound, Block& block, double& due)
    {
        for (auto it = schedule.begin(); it != schedule.end() && it->first.first <= limit; ++it) {
            if (it->first.second >= idBound) continue;
            due = it->first.first;
            block = std::move(it->second);
            dueById.erase(it->first.second);
            schedule.erase(it);
            return true;
        }
        return false;
    }

    // Runs the earliest block due at or before `limit` that was scheduled before `idBound`, with
    // the virtual clock standing at its time. Returns false when there was none.
    bool runNextDue(double limit, std::uint64_t idBound = UINT64_MAX)
    {
        Block block;
        double due = 0.0;
        {
            std::lock_guard lock(mutex);
            if (!takeDue(limit, idBound, block, due)) return false;
            if (driver.load() == Driver::Virtual && due > virtualNow.load()) virtualNow.store(due);
        }
        if (block) block();
        return true;
    }

    bool hasDueLocked(double limit) const
    {
        return !schedule.empty() && schedule.begin()->first.first <= limit;
    }

    // --- Real driver -------------------------------------------------------------------------

    void ensureHost()
    {
        if (host || !QCoreApplication::instance()) return;
        host = new QObject();
        timer = new QTimer(host);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, host, [this] { runRealPass(); });
        // The loop outlives the application object in the normal shutdown order; forget the
        // Qt side when the application goes away so nothing dangles.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [this] {
            delete host;
            host = nullptr;
            timer = nullptr;
        });
    }

    // Re-arms the single timer for the earliest due block. Main thread only.
    void rearm()
    {
        ensureHost();
        if (!timer) return;
        bool empty = true;
        double delay = 0.0;
        {
            std::lock_guard lock(mutex);
            if (!schedule.empty()) {
                empty = false;
                delay = std::max(0.0, schedule.begin()->first.first - realNow());
            }
        }
        if (empty) {
            timer->stop();
            return;
        }
        const double ms = std::ceil(delay * 1000.0);
        timer->start(static_cast<int>(std::min(ms, 24.0 * 3600.0 * 1000.0)));
    }

    // Runs the blocks due now that were scheduled before this pass began; blocks they schedule
    // wait for a later pass, so Qt's own events interleave with ours.
    void runRealPass()
    {
        const double limit = realNow();
        std::uint64_t idBound;
        {
            std::lock_guard lock(mutex);
            idBound = nextId;
        }
        while (runNextDue(limit, idBound)) {
        }
        rearm();
    }

    void wake()
    {
        if (driver.load() != Driver::Real) return;
        if (std::this_thread::get_id() == mainThread) {
            rearm();
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        if (wakePosted.exchange(true)) return;
        QMetaObject::invokeMethod(
            app,
            [this] {
                wakePosted.store(false);
                rearm();
            },
            Qt::QueuedConnection);
    }
};

MainLoop& MainLoop::instance()
{
    // Created once (thread-safe function-local static) and never destroyed, so blocks posted
    // by worker threads during process exit still find it.
    static MainLoop* loop = new MainLoop();
    return *loop;
}

MainLoop::MainLoop() : impl_(std::make_unique<Impl>())
{
    impl_->mainThread = std::this_thread::get_id();
}

MainLoop::~MainLoop() = default;

void MainLoop::useDriver(Driver driver)
{
    impl_->driver.store(driver);
    if (driver == Driver::Real && isMainThread()) impl_->rearm();
}

MainLoop::Driver MainLoop::driver() const
{
    return impl_->driver.load();
}

double MainLoop::now() const
{
    return impl_->now();
}

bool MainLoop::isMainThread() const
{
    return std::this_thread::get_id() == impl_->mainThread;
}

std::uint64_t MainLoop::schedule(double delaySeconds, Block block)
{
    return scheduleAt(impl_->now() + sanitizedDelay(delaySeconds), std::move(block));
}

std::uint64_t MainLoop::scheduleAt(double dueTime, Block block)
{
    dueTime = std::isnan(dueTime) ? impl_->now() : onGrid(dueTime);
    std::uint64_t id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextId++;
        impl_->schedule.emplace(Impl::Key{dueTime, id}, std::move(block));
        impl_->dueById.emplace(id, dueTime);
    }
    impl_->posted.notify_all();
    impl_->wake();
    return id;
}

void MainLoop::cancel(std::uint64_t id)
{
    Block dropped; // destroyed outside the lock: its captures may schedule or cancel
    {
        std::lock_guard lock(impl_->mutex);
        auto found = impl_->dueById.find(id);
        if (found == impl_->dueById.end()) return;
        auto it = impl_->schedule.find(Impl::Key{found->second, id});
        if (it != impl_->schedule.end()) {
            dropped = std::move(it->second);
            impl_->schedule.erase(it);
        }
        impl_->dueById.erase(found);
    }
}

int MainLoop::run()
{
    Impl& d = *impl_;
    if (d.driver.load() == Driver::Virtual) {
        runUntilIdle();
        d.quitRequested.store(false);
        return d.quitCode.exchange(0);
    }
    if (!QCoreApplication::instance()) {
        log("MainLoop::run needs a QCoreApplication");
        return 1;
    }
    if (d.quitRequested.exchange(false)) return d.quitCode.exchange(0);
    d.rearm();
    d.running = true;
    const int code = QCoreApplication::exec();
    d.running = false;
    d.quitRequested.store(false);
    d.quitCode.store(0);
    return code;
}

void MainLoop::quit(int exitCode)
{
    Impl& d = *impl_;
    d.quitCode.store(exitCode);
    d.quitRequested.store(true);
    if (d.driver.load() != Driver::Real) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Acted on by the main thread: ends a running loop, or is left for run() to find. A request
    // that run() has already taken is not acted on twice.
    auto act = [&d] {
        if (d.running && d.quitRequested.load()) QCoreApplication::exit(d.quitCode.load());
    };
    if (isMainThread()) {
        act();
    } else {
        QMetaObject::invokeMethod(app, act, Qt::QueuedConnection);
    }
}

void MainLoop::advance(double seconds)
{
    Impl& d = *impl_;
    if (d.driver.load() != Driver::Virtual) {
        runUntilIdle();
        return;
    }
    const double end = onGrid(d.virtualNow.load() + sanitizedDelay(seconds));
    while (d.runNextDue(end)) {
    }
    std::lock_guard lock(d.mutex);
    if (end > d.virtualNow.load()) d.virtualNow.store(end);
}

void MainLoop::runUntilIdle()
{
    while (impl_->runNextDue(impl_->now())) {
    }
}

bool MainLoop::runUntil(const std::function<bool()>& pred, double realTimeoutSeconds)
{
    Impl& d = *impl_;
    const auto deadline = SteadyClock::now() +
        std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(sanitizedDelay(realTimeoutSeconds)));
    for (;;) {
        runUntilIdle();
        if (pred()) return true;
        if (SteadyClock::now() >= deadline) return false;
        std::unique_lock lock(d.mutex);
        // Woken by any hand-back to the loop. The condition may also depend on state that
        // another thread changes without posting here, so it is looked at again now and then.
        const auto wakeAt = std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(20));
        d.posted.wait_until(lock, wakeAt, [&] { return d.hasDueLocked(d.now()); });
    }
}

std::size_t MainLoop::pendingCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->schedule.size();
}

void MainLoop::resetForTesting()
{
    std::map<Impl::Key, Block> dropped;
    {
        std::lock_guard lock(impl_->mutex);
        dropped.swap(impl_->schedule);
        impl_->dueById.clear();
        impl_->virtualNow.store(0.0);
    }
    impl_->quitRequested.store(false);
    impl_->quitCode.store(0);
    dropped.clear(); // captures are released outside the lock; they may schedule anew
}

} // namespace Foundation
