/*
 * Keeps the music library permission in one process-wide state behind a mutex, loaded lazily from
 * the media settings store and written back on every change. A request with an undetermined status
 * queues its completion and shows the installed prompt on the main loop. The prompt's answer,
 * through finishPrompt, stores the status, tells MusicLibrary and runs every queued completion on
 * the global worker queue. Without a prompt, access is granted at once. Completions run after the
 * lock is released.
 */
#include "Authorization.h"

#include "MediaSettings.h"
#include "MusicLibrary.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"

#include <mutex>
#include <optional>
#include <vector>

namespace Media {

namespace {

struct State {
    std::mutex mutex;
    std::optional<AuthorizationStatus> status; // read from the settings file on first use
    LibraryAuthorization::Prompt prompt;
    bool promptShowing = false;
    std::vector<LibraryAuthorization::Completion> waiting;
};

State& state()
{
    // Allocated once and never deleted, so the state stays usable from any thread until the
    // process ends.
    static State* instance = new State();
    return *instance;
}

AuthorizationStatus parse(const std::optional<std::string>& text)
{
    if (text == "authorized") return AuthorizationStatus::Authorized;
    if (text == "denied") return AuthorizationStatus::Denied;
    if (text == "restricted") return AuthorizationStatus::Restricted;
    // An absent or unrecognized stored value counts as not determined.
    return AuthorizationStatus::NotDetermined;
}

// Caller holds the state's mutex.
AuthorizationStatus loadedStatus(State& s)
{
    if (!s.status) {
        s.status = parse(MediaSettings::store().stringForKey(MediaSettings::authorizationStatusKey));
    }
    return *s.status;
}

// Caller holds the state's mutex.
void saveStatus(State& s, AuthorizationStatus status)
{
    s.status = status;
    auto& store = MediaSettings::store();
    // NotDetermined is kept as no key at all, which parse reads back as NotDetermined.
    if (status == AuthorizationStatus::NotDetermined) {
        store.removeObject(MediaSettings::authorizationStatusKey);
    } else {
        store.set(MediaSettings::authorizationStatusKey, toString(status));
    }
    store.synchronize();
}

void answerOnWorker(std::vector<LibraryAuthorization::Completion> completions, AuthorizationStatus status)
{
    for (auto& completion : completions) {
        if (completion) {
            // Each completion gets its own task on the global queue, never the caller's thread;
            // empty functions are dropped.
            Foundation::DispatchQueue::global().async([completion = std::move(completion), status] { completion(status); });
        }
    }
}

void finishPrompt(AuthorizationStatus answer)
{
    // The prompt answers only yes or no: Restricted or NotDetermined from it is stored as Denied.
    if (answer != AuthorizationStatus::Authorized) {
        answer = AuthorizationStatus::Denied;
    }
    std::vector<LibraryAuthorization::Completion> completions;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // Only the first answer to a prompt counts; a repeated call, or one after resetForTesting,
        // changes nothing.
        if (!s.promptShowing) {
            return; // answered already
        }
        s.promptShowing = false;
        saveStatus(s, answer);
        completions.swap(s.waiting);
    }
    MusicLibrary::accessAnswered(answer);
    answerOnWorker(std::move(completions), answer);
}

} // namespace

std::string toString(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::NotDetermined: return "notDetermined";
    case AuthorizationStatus::Denied: return "denied";
    case AuthorizationStatus::Restricted: return "restricted";
    case AuthorizationStatus::Authorized: return "authorized";
    }
    return "notDetermined";
}

AuthorizationStatus LibraryAuthorization::status()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return loadedStatus(s);
}

void LibraryAuthorization::requestAuthorization(Completion completion)
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    AuthorizationStatus current = loadedStatus(s);
    if (current != AuthorizationStatus::NotDetermined) {
        lock.unlock();
        answerOnWorker({std::move(completion)}, current);
        return;
    }
    // Queued before the promptShowing check, so a request arriving while a prompt is up gets that
    // prompt's answer.
    s.waiting.push_back(std::move(completion));
    if (s.promptShowing) {
        return;
    }
    if (!s.prompt) {
        saveStatus(s, AuthorizationStatus::Authorized);
        std::vector<Completion> completions;
        completions.swap(s.waiting);
        lock.unlock();
        Foundation::log("Media: no permission prompt is installed; music library access granted");
        MusicLibrary::accessAnswered(AuthorizationStatus::Authorized);
        answerOnWorker(std::move(completions), AuthorizationStatus::Authorized);
        return;
    }
    s.promptShowing = true;
    // Copied under the lock and run after unlocking from the main loop, so the prompt can call
    // finishPrompt, which takes the mutex, from any thread.
    Prompt prompt = s.prompt;
    lock.unlock();
    Foundation::MainLoop::instance().schedule(0, [prompt] {
        prompt([](AuthorizationStatus answer) { finishPrompt(answer); });
    });
}

void LibraryAuthorization::setPrompt(Prompt prompt)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.prompt = std::move(prompt);
}

void LibraryAuthorization::storeStatus(AuthorizationStatus status)
{
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        saveStatus(s, status);
    }
    MusicLibrary::accessAnswered(status);
}

void LibraryAuthorization::setStatusForTesting(AuthorizationStatus status)
{
    storeStatus(status);
}

void LibraryAuthorization::resetForTesting()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.status.reset();
    s.promptShowing = false;
    s.waiting.clear();
}

} // namespace Media
