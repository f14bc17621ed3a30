#pragma once
// The main run loop and its clock. Everything that is "on the main thread" -- queued blocks,
// timers, animations, notifications handed back from worker threads -- goes through here.
//
// Two drivers share one schedule:
//  - Real: integrated with Qt's event loop (QCoreApplication must exist); now() is the monotonic
//    clock, and Qt events (network replies, window input) interleave with our blocks.
//  - Virtual: for tests. Time stands still until the test moves it with advance(); every due block
//    runs in time order, deterministically, with no sleeping. Worker threads stay real; a test waits
//    for their hand-back to the main queue with runUntil().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Foundation {

using Block = std::function<void()>;

class MainLoop {
public:
    enum class Driver { Real, Virtual };

    // The process-wide loop. The first call binds the main thread to the calling thread.
    static MainLoop& instance();

    // Chooses the driver. Call once at start-up, before anything is scheduled (tests: Virtual).
    void useDriver(Driver driver);
    Driver driver() const;

    // Seconds on the loop's clock (monotonic; virtual seconds under the virtual driver).
    double now() const;
    bool isMainThread() const;

    // Runs `block` on the main thread once `delaySeconds` (>= 0) have passed, after every block
    // already due at that time (FIFO for equal times). Never runs it synchronously, even when
    // called on the main thread. Thread-safe. Returns an id for cancel().
    std::uint64_t schedule(double delaySeconds, Block block);
    // Same, at an absolute time on the loop's clock (a time already past runs on the next pass).
    std::uint64_t scheduleAt(double dueTime, Block block);
    // Removes a scheduled block that has not started. Unknown or finished ids are ignored.
    void cancel(std::uint64_t id);

    // Real driver: runs Qt's event loop until quit(); returns the exit code. A quit() that
    // arrives before run() makes run() return at once. Virtual driver: runs what is due, then
    // returns the exit code of the last quit() (0 when none).
    int run();
    // Thread-safe.
    void quit(int exitCode = 0);

    // Virtual driver only.
    // Runs every block due up to now()+seconds in time order (the clock stands at each block's
    // time while it runs, so blocks scheduled by it run too if due), then sets now() to the end.
    void advance(double seconds);
    // Runs every block due at now(), including ones they schedule for now, and hand-backs that
    // have already arrived from other threads.
    void runUntilIdle();
    // Runs due blocks and waits (blocking, no busy loop) for blocks posted from other threads
    // until pred() is true or realTimeoutSeconds of wall time passed. Virtual time does not move.
    // Returns pred().
    bool runUntil(const std::function<bool()>& pred, double realTimeoutSeconds = 10.0);
    // Number of blocks scheduled and not yet run.
    std::size_t pendingCount() const;
    // Drops everything scheduled and sets virtual time back to 0 (between tests).
    void resetForTesting();

    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

private:
    MainLoop();
    ~MainLoop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Foundation
