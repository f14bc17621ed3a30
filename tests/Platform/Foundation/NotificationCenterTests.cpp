/*
 * Exercises NotificationCenter: observers picked by name (empty matches every post) and sender
 * (nullptr matches any) run synchronously on the posting thread in registration order. A post
 * carries an object and a userInfo map, each read back only as the exact stored type.
 * Registrations go by token, owner or owner and name; target-action observers are held weakly;
 * removal waits out a call running on another thread.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Foundation::Notification;
using Foundation::NotificationCenter;

namespace {

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> log;
    center.addObserver("progress", nullptr, [&](const Notification& n) { log.push_back("any:" + n.name); });
    center.addObserver("progress", &senderA, [&](const Notification&) { log.push_back("fromA"); });
    center.addObserver("", nullptr, [&](const Notification& n) { log.push_back("all:" + n.name); });
    center.addObserver("other", nullptr, [&](const Notification&) { log.push_back("other"); });

    // Sender A's post reaches the any-sender, from-A and all-names observers in registration
    // order; sender B's skips the from-A one, and "unknown" reaches only the empty-name observer.
    // The "other" observer never runs.
    center.post("progress", {}, {}, &senderA);
    center.post("progress", {}, {}, &senderB);
    center.post("unknown");
    EXPECT_EQ(log, (std::vector<std::string>{"any:progress", "fromA", "all:progress", "any:progress",
                                             "all:progress", "all:unknown"}));
}

TEST(NotificationCenter, CarriesAPayloadOfAnyTypeAndUserInfo)
{
    struct Song {
        std::string title;
    };
    NotificationCenter center;
    std::vector<std::string> seen;
    center.addObserver("n", nullptr, [&](const Notification& n) {
        if (auto d = n.objectAs<double>()) seen.push_back("double " + std::to_string(*d));
        if (auto b = n.objectAs<bool>()) seen.push_back(*b ? "true" : "false");
        if (auto s = n.objectAs<Song>()) seen.push_back("song " + s->title);
        if (!n.object.has_value()) seen.push_back("nothing");
        if (auto k = n.userInfoValue<int>("key")) seen.push_back("key " + std::to_string(*k));
        // No lookup converts: 0.5 and true are not read back as int, nor the userInfo int 7 as a
        // string, so each post adds one line, plus "key 7" for the third.
        if (n.objectAs<int>() || n.userInfoValue<std::string>("key")) seen.push_back("wrong type matched");
    });
    center.post("n", 0.5);
    center.post("n", true);
    center.post("n", Song{"Blue"}, {{"key", 7}});
    center.post("n");
    EXPECT_EQ(seen, (std::vector<std::string>{"double 0.500000", "true", "song Blue", "key 7", "nothing"}));
}

TEST(NotificationCenter, PostRunsOnThePostingThread)
{
    NotificationCenter center;
    std::thread::id deliveredOn;
    center.addObserver("n", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("n");
    });
    t.join();
    // Delivery is synchronous, so the observer has run on the worker before join returns.
    EXPECT_EQ(deliveredOn, poster);
}

TEST(NotificationCenter, RemovesByTokenByOwnerAndByOwnerAndName)
{
    NotificationCenter center;
    int owner = 0;
    int byToken = 0, ownedA = 0, ownedB = 0;
    auto token = center.addObserver("a", nullptr, [&](const Notification&) { ++byToken; });
    center.addObserverFor(&owner, "a", nullptr, [&](const Notification&) { ++ownedA; });
    center.addObserverFor(&owner, "b", nullptr, [&](const Notification&) { ++ownedB; });
    // registrationCountForTesting counts a given owner's registrations under a name; nullptr picks
    // out those made without an owner.
    EXPECT_EQ(center.registrationCountForTesting(&owner, "a"), 1u);
    EXPECT_EQ(center.registrationCountForTesting(&owner, "b"), 1u);
    EXPECT_EQ(center.registrationCountForTesting(nullptr, "a"), 1u) << "the token's registration has no owner";

    center.removeObserver(token);
    center.removeObserver(token); // twice: harmless
    center.post("a");
    center.post("b");
    // Removing by token stops only that registration; the owned ones still run.
    EXPECT_EQ(byToken, 0);
    EXPECT_EQ(ownedA, 1);

    center.removeObserver(&owner, "a");
    center.post("a");
    center.post("b");
    EXPECT_EQ(ownedA, 1);
    EXPECT_EQ(ownedB, 2);
    EXPECT_EQ(center.registrationCountForTesting(&owner, "a"), 0u);
    EXPECT_EQ(center.registrationCountForTesting(&owner, "b"), 1u);

    // Owner alone removes everything that owner registered, here the remaining "b" one.
    center.removeObserver(&owner);
    center.post("b");
    EXPECT_EQ(ownedB, 2);
    EXPECT_EQ(center.registrationCountForTesting(&owner, "b"), 0u);
}

TEST(NotificationCenter, DroppingTheTokenKeepsTheObserver)
{
    NotificationCenter center;
    int calls = 0;
    // Discarding the returned token does not remove the registration, so the post still reaches
    // it.
    center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    center.post("n");
    EXPECT_EQ(calls, 1);
}

struct Listener {
    std::vector<std::string> received;
    void onNote(const Notification& n) { received.push_back(n.name); }
};

TEST(NotificationCenter, TargetActionObserverIsHeldWeakly)
{
    NotificationCenter center;
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<Listener> watch = listener;
    // The center keeps only a weak reference to the target: resetting the caller's shared_ptr
    // destroys the Listener, as the expired watch shows, and the next post skips it.
    center.addObserver(listener, &Listener::onNote, "n");
    center.post("n");
    EXPECT_EQ(listener->received, (std::vector<std::string>{"n"}));
    listener.reset();
    EXPECT_TRUE(watch.expired());
    center.post("n"); // the destroyed observer is skipped
}

TEST(NotificationCenter, TargetActionObserverIsRemovedByItsPointer)
{
    NotificationCenter center;
    auto listener = std::make_shared<Listener>();
    center.addObserver(listener, &Listener::onNote, "n");
    center.removeObserver(listener.get());
    center.post("n");
    EXPECT_TRUE(listener->received.empty());
}

TEST(NotificationCenter, ObserverMayRemoveItselfOrOthersDuringAPost)
{
    NotificationCenter center;
    int first = 0, second = 0;
    // Declared first so the first observer can capture it by reference before the second
    // registration assigns it.
    NotificationCenter::ObserverToken secondToken;
    NotificationCenter::ObserverToken firstToken = center.addObserver("n", nullptr, [&](const Notification&) {
        ++first;
        center.removeObserver(firstToken);
        center.removeObserver(secondToken);
    });
    secondToken = center.addObserver("n", nullptr, [&](const Notification&) { ++second; });
    // The first observer removes itself and the second during this post, so the second never runs
    // and the next post calls nobody.
    center.post("n");
    center.post("n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0); // removed before its turn in the same post
}

TEST(NotificationCenter, ObserverAddedDuringAPostWaitsForTheNextOne)
{
    NotificationCenter center;
    int late = 0;
    center.addObserver("n", nullptr, [&](const Notification&) {
        center.addObserver("n", nullptr, [&](const Notification&) { ++late; });
    });
    // An observer added mid-post is not called by that post; the second post calls the one added
    // by the first, and adds another that it skips.
    center.post("n");
    EXPECT_EQ(late, 0);
    center.post("n");
    EXPECT_EQ(late, 1);
}

// An object that registers a block capturing its raw `this` and removes it in its destructor:
// the destructor must not finish while another thread is inside the block.
struct RawObserver {
    NotificationCenter& center;
    // Cleared only after removeObserver returns in the destructor, so the block seeing it false
    // would mean it ran past the removal.
    std::atomic<bool> alive{true};
    std::atomic<int> calls{0};
    std::atomic<bool> sawDead{false};
    std::mutex m;
    std::condition_variable cv;
    // inside and release, guarded by m and signalled through cv, let the test hold the block
    // mid-call.
    bool inside = false;
    bool release = false;

    explicit RawObserver(NotificationCenter& c) : center(c)
    {
        center.addObserverFor(this, "n", nullptr, [this](const Notification&) {
            if (!alive.load()) sawDead = true;
            {
                std::unique_lock lock(m);
                inside = true;
                cv.notify_all();
                cv.wait(lock, [&] { return release; });
            }
            if (!alive.load()) sawDead = true;
            ++calls;
        });
    }
    // Removes before marking dead, which is only enough if removeObserver waits for calls already
    // running on other threads.
    ~RawObserver()
    {
        center.removeObserver(this);
        alive = false;
    }
};

TEST(NotificationCenter, RemovalWaitsForACallInProgressOnAnotherThread)
{
    NotificationCenter center;
    auto observer = std::make_unique<RawObserver>(center);
    RawObserver* raw = observer.get();

    std::thread poster([&] { center.post("n"); });
    {
        std::unique_lock lock(raw->m);
        raw->cv.wait(lock, [&] { return raw->inside; });
    }
    // The poster is inside the handler. Start the removal on this thread's behalf from a
    // second thread, check that it is held back, then let the handler finish.
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        // Must block until the poster's call into the handler returns.
        center.removeObserver(raw);
        removed = true;
    });
    // The remover cannot finish while the handler is held; give it the chance to be wrong.
    for (int i = 0; i < 50 && !removed; ++i) std::this_thread::yield();
    EXPECT_FALSE(removed.load());
    {
        std::lock_guard lock(raw->m);
        raw->release = true;
        raw->cv.notify_all();
    }
    remover.join();
    poster.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(raw->calls.load(), 1);
    observer.reset();
    center.post("n"); // nothing left to call
}

TEST(NotificationCenter, ConcurrentPostsAndRemovalsNeverCallADestroyedObserver)
{
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::atomic<int> deadCalls{0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i) {
        posters.emplace_back([&] {
            while (!stop) center.post("tick");
        });
    }
    // Each round registers a block for a heap object while three threads post nonstop, removes it,
    // then marks it dead and frees it; any count in deadCalls would mean a post reached the block
    // after removal returned.
    for (int round = 0; round < 300; ++round) {
        struct Victim {
            std::atomic<bool> alive{true};
        };
        auto victim = std::make_unique<Victim>();
        Victim* raw = victim.get();
        center.addObserverFor(raw, "tick", nullptr, [raw, &deadCalls](const Notification&) {
            if (!raw->alive.load()) ++deadCalls;
        });
        std::this_thread::yield();
        center.removeObserver(raw);
        raw->alive = false;
        victim.reset();
    }
    stop = true;
    for (auto& t : posters) t.join();
    EXPECT_EQ(deadCalls.load(), 0);
}

TEST(NotificationCenter, DefaultCenterIsOneInstance)
{
    // defaultCenter is one shared instance, so the test removes its own observer before checking
    // that only the first post counted.
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("configFetch", nullptr,
                                                                 [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().post("configFetch");
    NotificationCenter::defaultCenter().removeObserver(token);
    NotificationCenter::defaultCenter().post("configFetch");
    EXPECT_EQ(calls, 1);
}

} // namespace
