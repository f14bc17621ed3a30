/*
 * Keeps observers in registration order behind the centre's mutex. post() copies the matching ones
 * under that lock and calls them with no lock held, so handlers may add, remove or post. Removal
 * first takes observers off the list, then retire() waits until no other thread is inside their
 * handlers. Each delivery records its thread in callers, and a guard object takes that entry out
 * again even when the handler throws. A token carries only the id, so dropping it leaves the
 * registration in place.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Foundation {

namespace {

// One registration. Calls in progress are counted per thread so that removal can wait for the
// calls on other threads while a handler that removes itself does not wait for its own call.
struct Observer {
    // Drawn from one counter shared by all centres, so a token from another centre matches nothing
    // here.
    std::uint64_t id = 0;
    std::string name;
    const void* sender = nullptr;
    // Null for plain addObserver; removeObserver(owner) ignores a null owner, so those
    // registrations go only by token.
    const void* owner = nullptr;
    NotificationCenter::Handler handler;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    // A list, not a count, since a handler that posts can re-enter on the same thread; each
    // nesting adds one entry.
    std::vector<std::thread::id> callers; // one entry per call in progress

    bool matches(const Notification& n) const
    {
        return (name.empty() || name == n.name) && (sender == nullptr || sender == n.sender);
    }

    // Marks the observer removed and waits until no other thread is inside its handler.
    void retire()
    {
        std::unique_lock lock(mutex);
        removed = true;
        const auto self = std::this_thread::get_id();
        // Only entries from other threads block, so removing from inside the observer's own
        // handler does not wait on itself.
        idle.wait(lock, [&] {
            return std::all_of(callers.begin(), callers.end(), [&](auto id) { return id == self; });
        });
    }

    void deliver(const Notification& n)
    {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard lock(mutex);
            // Checked under the observer's mutex: once retire() sets removed, no new call starts,
            // even from a post that copied the observer earlier.
            if (removed) return;
            callers.push_back(self);
        }
        struct Done {
            Observer& o;
            std::thread::id self;
            ~Done()
            {
                std::lock_guard lock(o.mutex);
                // The find always succeeds because this call pushed the entry; erasing just one
                // keeps nested entries counted.
                o.callers.erase(std::find(o.callers.begin(), o.callers.end(), self));
                o.idle.notify_all();
            }
        } done{*this, self};
        handler(n);
    }
};

// What a token points at: the registration's id, unique across centres.
struct TokenData {
    std::uint64_t id;
};

std::atomic<std::uint64_t> nextObserverId{1};

} // namespace

struct NotificationCenter::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers; // registration order

    // Takes the observers selected by `pick` off the list, then waits for their calls elsewhere.
    template <class Pick> void remove(Pick pick)
    {
        std::vector<std::shared_ptr<Observer>> gone;
        {
            std::lock_guard lock(mutex);
            // Survivors keep their registration order at the front, and the selected observers
            // gather at the tail.
            auto split = std::stable_partition(observers.begin(), observers.end(),
                                               [&](const auto& o) { return !pick(*o); });
            gone.assign(std::make_move_iterator(split), std::make_move_iterator(observers.end()));
            observers.erase(split, observers.end());
        }
        // Waits outside the centre's mutex so other threads' posts can go on and finish the calls
        // being waited for.
        for (auto& o : gone) o->retire();
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter(); // lives as long as the process
    return *center;
}

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::ObserverToken NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                                  Handler handler)
{
    return addObserverFor(nullptr, name, sender, std::move(handler));
}

NotificationCenter::ObserverToken NotificationCenter::addObserverFor(const void* owner, const std::string& name,
                                                                     const void* sender, Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->id = nextObserverId.fetch_add(1);
    observer->name = name;
    observer->sender = sender;
    observer->owner = owner;
    observer->handler = std::move(handler);
    auto token = std::make_shared<TokenData>(TokenData{observer->id});
    {
        std::lock_guard lock(impl_->mutex);
        impl_->observers.push_back(std::move(observer));
    }
    return token;
}

void NotificationCenter::removeObserver(const ObserverToken& token)
{
    if (!token) return;
    // The token was made as a TokenData in addObserverFor, so casting it back is valid only for
    // tokens from a centre.
    const std::uint64_t id = static_cast<const TokenData*>(token.get())->id;
    impl_->remove([id](const Observer& o) { return o.id == id; });
}

void NotificationCenter::removeObserver(const void* owner)
{
    if (!owner) return;
    impl_->remove([owner](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name)
{
    if (!owner) return;
    impl_->remove([owner, &name](const Observer& o) { return o.owner == owner && o.name == name; });
}

void NotificationCenter::post(const std::string& name, std::any object, UserInfo userInfo, const void* sender)
{
    Notification n;
    n.name = name;
    n.object = std::move(object);
    n.userInfo = std::move(userInfo);
    n.sender = sender;
    post(n);
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& o : impl_->observers) {
            if (o->matches(notification)) targets.push_back(o);
        }
    }
    // Called in registration order with no centre lock held; an observer removed meanwhile is
    // skipped inside deliver().
    for (const auto& o : targets) o->deliver(notification);
}

std::size_t NotificationCenter::registrationCountForTesting(const void* owner, const std::string& name) const
{
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(std::count_if(impl_->observers.begin(), impl_->observers.end(), [&](const auto& o) {
        return o->owner == owner && o->name == name;
    }));
}

} // namespace Foundation
