#pragma once
// Serial main queue and concurrent global queues by quality of service, plus dispatch groups.
#include "MainLoop.h"

#include <condition_variable>
#include <mutex>

namespace Foundation {

enum class QualityOfService { UserInitiated, Default, Utility, Background };

class DispatchQueue {
public:
    // The main queue: blocks run on the main thread, in order, always on a later pass of the loop.
    static DispatchQueue& main();
    // A concurrent queue on the shared worker pool.
    static DispatchQueue& global(QualityOfService qos = QualityOfService::Default);

    void async(Block block);
    // Main queue: on the loop's clock (virtual in tests). Global queues: real wall time.
    void asyncAfter(double seconds, Block block);

    bool isMain() const { return isMain_; }
    QualityOfService qos() const { return qos_; }

private:
    DispatchQueue(bool isMain, QualityOfService qos) : isMain_(isMain), qos_(qos) {}
    bool isMain_;
    QualityOfService qos_;
};

// Counts outstanding work; notify() runs a block on a queue once the count falls to zero.
class DispatchGroup {
public:
    void enter();
    void leave();
    // Runs `block` on `queue` when the count is zero (at once, asynchronously, if it already is).
    void notify(DispatchQueue& queue, Block block);
    // Blocks the calling thread until the count is zero (never call it on the main thread while
    // the awaited work needs the main queue).
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable zero_;
    int count_ = 0;
    std::vector<std::pair<DispatchQueue*, Block>> waiting_;
};

} // namespace Foundation
