#pragma once
// A thread-safe list of callbacks in the order added. Adding one gives an opaque token that
// removes it again. Callers run a snapshot outside the lock, so a callback may add or remove
// callbacks; that counts from the next run on.
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Media {

template <class Callback>
class CallbackList {
public:
    using Token = std::shared_ptr<void>;

    Token add(Callback callback)
    {
        auto entry = std::make_shared<Callback>(std::move(callback));
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
        return entry;
    }

    void remove(const Token& token)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const std::shared_ptr<Callback>& entry) { return entry == token; });
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    bool empty() const
    {
        std::lock_guard lock(mutex_);
        return entries_.empty();
    }

    // The callbacks as they are now, to run without holding the lock.
    std::vector<std::shared_ptr<Callback>> snapshot() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Callback>> entries_;
};

} // namespace Media
