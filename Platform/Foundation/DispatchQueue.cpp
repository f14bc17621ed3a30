#include "Platform/Foundation/DispatchQueue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace Foundation {

namespace {

// The worker pool behind the global queues: one set of threads, one ready list per quality of
// service (a free worker always takes the highest quality first), and a list of delayed blocks
// that become ready at their wall-clock time.
class WorkerPool {
public:
    // Never destroyed: threads that outlive main() (a detached helper, a late hand-off) may still
    // submit work while the process exits, so the pool must not be torn down under them.
    static WorkerPool& shared()
    {
        static WorkerPool* pool = new WorkerPool;
        return *pool;
    }

    void submit(QualityOfService qos, Block block)
    {
        {
            std::lock_guard lock(mutex_);
            ready_[index(qos)].push_back(std::move(block));
        }
        wake_.notify_one();
    }

    void submitAfter(double seconds, QualityOfService qos, Block block)
    {
        const auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(std::max(0.0, seconds)));
        {
            std::lock_guard lock(mutex_);
            delayed_.emplace(at, std::make_pair(qos, std::move(block)));
        }
        wake_.notify_all();
    }

private:
    using Clock = std::chrono::steady_clock;

    WorkerPool()
    {
        const unsigned count = std::max(4u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    }

    static std::size_t index(QualityOfService qos) { return static_cast<std::size_t>(qos); }

    // Moves delayed blocks whose time has come to the ready lists. Caller holds the mutex.
    void promoteDue()
    {
        const auto now = Clock::now();
        while (!delayed_.empty() && delayed_.begin()->first <= now) {
            auto node = delayed_.extract(delayed_.begin());
            ready_[index(node.mapped().first)].push_back(std::move(node.mapped().second));
        }
    }

    bool takeReady(Block& block)
    {
        for (auto& list : ready_) {
            if (!list.empty()) {
                block = std::move(list.front());
                list.pop_front();
                return true;
            }
        }
        return false;
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            promoteDue();
            Block block;
            if (takeReady(block)) {
                lock.unlock();
                if (block) block();
                block = nullptr; // captures go before the lock is taken again
                lock.lock();
                continue;
            }
            if (delayed_.empty()) {
                wake_.wait(lock);
            } else {
                const auto next = delayed_.begin()->first; // a copy: the entry may go while we wait
                wake_.wait_until(lock, next);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::array<std::deque<Block>, 4> ready_;
    std::multimap<Clock::time_point, std::pair<QualityOfService, Block>> delayed_;
    std::vector<std::thread> threads_;
};

} // namespace

DispatchQueue& DispatchQueue::main()
{
    static DispatchQueue queue(true, QualityOfService::UserInitiated);
    return queue;
}

DispatchQueue& DispatchQueue::global(QualityOfService qos)
{
    static DispatchQueue userInitiated(false, QualityOfService::UserInitiated);
    static DispatchQueue standard(false, QualityOfService::Default);
    static DispatchQueue utility(false, QualityOfService::Utility);
    static DispatchQueue background(false, QualityOfService::Background);
    switch (qos) {
    case QualityOfService::UserInitiated: return userInitiated;
    case QualityOfService::Utility: return utility;
    case QualityOfService::Background: return background;
    case QualityOfService::Default: break;
    }
    return standard;
}

void DispatchQueue::async(Block block)
{
    if (isMain_) {
        MainLoop::instance().schedule(0.0, std::move(block));
    } else {
        WorkerPool::shared().submit(qos_, std::move(block));
    }
}

void DispatchQueue::asyncAfter(double seconds, Block block)
{
    if (isMain_) {
        MainLoop::instance().schedule(seconds, std::move(block));
    } else {
        WorkerPool::shared().submitAfter(seconds, qos_, std::move(block));
    }
}

void DispatchGroup::enter()
{
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave()
{
    std::vector<std::pair<DispatchQueue*, Block>> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) return; // unbalanced leave: ignored
        if (--count_ > 0) return;
        ready.swap(waiting_);
        // Signalled under the lock: a waiter may destroy the group as soon as it wakes.
        zero_.notify_all();
    }
    for (auto& [queue, block] : ready) queue->async(std::move(block));
}

void DispatchGroup::notify(DispatchQueue& queue, Block block)
{
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            waiting_.emplace_back(&queue, std::move(block));
            return;
        }
    }
    queue.async(std::move(block));
}

void DispatchGroup::wait()
{
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [this] { return count_ == 0; });
}

} // namespace Foundation
