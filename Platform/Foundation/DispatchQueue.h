#pragma once
// Serial main queue and concurrent global queues by quality of service, plus dispatch groups.
//
// Process-wide `shared` instances are created once, thread-safely, by a function-local static:
//     static Thing& shared() { static Thing instance; return instance; }
// C++ guarantees that exactly one thread constructs it and that the others wait until it is
// ready, so no separate run-once primitive is needed.
#include "MainLoop.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace Foundation {

enum class QualityOfService { UserInitiated, Default, Utility, Background };

class DispatchQueue {
public:
    // The main queue: blocks run on the main thread, in order, always on a later pass of the loop.
    static DispatchQueue& main();
    // A concurrent queue on the shared worker pool (real threads under both clock drivers).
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
    void leave(); // a leave without a matching enter is ignored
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
