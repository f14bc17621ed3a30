#pragma once
// Named notifications with a payload of any type, delivered synchronously on the posting thread.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Foundation {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    std::any object;            // the payload: a media item, a double, a bool, or nothing
    UserInfo userInfo;
    const void* sender = nullptr; // who posted it, for observers that filter by sender

    template <class T> const T* objectAs() const { return std::any_cast<T>(&object); }
    template <class T> const T* userInfoValue(const std::string& key) const
    {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    // Opaque registration; keep it to remove the observer. Dropping it does not remove it.
    using ObserverToken = std::shared_ptr<void>;

    static NotificationCenter& defaultCenter();

    // Block observer for `name` (empty: every name), only from `sender` when it is not null.
    ObserverToken addObserver(const std::string& name, const void* sender, Handler handler);

    // Target/action observer: held weakly; a destroyed observer is never called.
    // removeObserver(observer.get()) removes it.
    template <class T>
    ObserverToken addObserver(const std::shared_ptr<T>& observer, void (T::*action)(const Notification&),
                              const std::string& name, const void* sender = nullptr)
    {
        std::weak_ptr<T> weak = observer;
        return addObserverFor(observer.get(), name, sender, [weak, action](const Notification& n) {
            if (auto o = weak.lock()) ((*o).*action)(n);
        });
    }
    // Block observer that belongs to `owner` (for removeObserver(owner)).
    ObserverToken addObserverFor(const void* owner, const std::string& name, const void* sender, Handler handler);

    // Removal waits for a call of that observer in progress on another thread, so once it returns
    // the observer is never called again. Safe from inside the observer's own handler.
    void removeObserver(const ObserverToken& token);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);

    void post(const std::string& name, std::any object = {}, UserInfo userInfo = {}, const void* sender = nullptr);
    void post(const Notification& notification);

    // Tests: how many registrations `owner` holds for `name` (an observer of every name is
    // registered under the empty name), to check that an observer let go of them.
    std::size_t registrationCountForTesting(const void* owner, const std::string& name) const;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Foundation
