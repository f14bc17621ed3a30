#pragma once
// A settings file's lock held as another process holds it, and a clock for the writer's wait on
// it that moves on at each pause instead of sleeping.
#include "Platform/Foundation/DurableWrite.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TestSupport {

// "<path>.lock" held exclusively through an open file description of its own, which conflicts
// with every other one as another process's would. It is let go after `giveUpSeconds` of real
// time at the latest, so a writer that blocks on it makes the test fail instead of hanging it.
class HeldLock {
public:
    explicit HeldLock(const std::string& path, double giveUpSeconds = 10.0)
        : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        valve_ = std::thread([this, giveUpSeconds] {
            std::unique_lock lock(mutex_);
            if (!released_.wait_for(lock, std::chrono::duration<double>(giveUpSeconds), [this] { return fd_ < 0; }))
                closeLocked();
        });
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const
    {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            closeLocked();
        }
        released_.notify_all();
        if (valve_.joinable()) valve_.join();
    }

private:
    void closeLocked()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        held_ = false;
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;
    int fd_ = -1;
    bool held_ = false;
    std::thread valve_;
};

// Lock waits run on this clock while it lives: a pause moves it on at once. Thread-safe (a store's
// writer thread may wait too).
class VirtualLockClock {
public:
    VirtualLockClock()
    {
        Foundation::setLockWaitClockForTesting({[this] { return now(); },
                                                [this](double seconds) {
                                                    std::lock_guard lock(mutex_);
                                                    now_ += seconds;
                                                    ++pauses_;
                                                }});
    }
    ~VirtualLockClock() { Foundation::setLockWaitClockForTesting({}); }
    VirtualLockClock(const VirtualLockClock&) = delete;
    VirtualLockClock& operator=(const VirtualLockClock&) = delete;

    double now() const
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    int pauses() const
    {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

private:
    mutable std::mutex mutex_;
    double now_ = 0;
    int pauses_ = 0;
};

} // namespace TestSupport
