/*
 * Keeps the photo library authorisation in the services settings and runs a single permission
 * prompt at a time. requestAuthorization answers at once when a status is already stored.
 * Otherwise it queues the completion and, for the first waiter only, schedules the prompt on the
 * main loop. finishPrompt stores the answer and hands every queued completion to the global queue.
 * The prompt flag and queue live in one mutex-guarded State.
 */
#include "Authorization.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/SystemPrompt.h"

#include <mutex>
#include <vector>

namespace Photos {

namespace {

struct State {
    std::mutex mutex;
    bool promptShowing = false;
    std::vector<PhotoLibraryAuthorization::Completion> waiting;
};

State& state()
{
    // Allocated and never deleted, so it stays usable during static destruction.
    static State* instance = new State();
    return *instance;
}

AuthorizationStatus parse(const std::optional<std::string>& text)
{
    // Accepts a name or its index, e.g. "authorized" or "3"; anything else, or no value, counts as
    // not determined.
    if (!text) return AuthorizationStatus::NotDetermined;
    static const char* names[] = {"notDetermined", "restricted", "denied", "authorized", "limited"};
    for (int i = 0; i < 5; ++i) {
        if (*text == names[i] || *text == std::to_string(i)) return static_cast<AuthorizationStatus>(i);
    }
    return AuthorizationStatus::NotDetermined;
}

void answerOnWorker(std::vector<PhotoLibraryAuthorization::Completion> completions, AuthorizationStatus status)
{
    for (auto& completion : completions) {
        // Empty completions are skipped. Each one runs on the global queue, not on the caller's
        // thread.
        if (completion) Foundation::DispatchQueue::global().async([completion = std::move(completion), status] { completion(status); });
    }
}

void finishPrompt(int button)
{
    // Button 1 is the second of the prompt's two buttons; any other answer denies.
    AuthorizationStatus answer = button == 1 ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    std::vector<PhotoLibraryAuthorization::Completion> completions;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // Ignores an answer when no prompt is pending, e.g. after resetForTesting.
        if (!s.promptShowing) return;
        s.promptShowing = false;
        // The queue is taken under the lock and answered outside it, so completions never run with
        // the mutex held.
        completions.swap(s.waiting);
    }
    PhotoLibraryAuthorization::setStatus(answer);
    Foundation::platformLog("Photos", "authorisation answered: " + toString(answer));
    answerOnWorker(std::move(completions), answer);
}

} // namespace

std::string toString(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::NotDetermined: return "notDetermined";
    case AuthorizationStatus::Restricted: return "restricted";
    case AuthorizationStatus::Denied: return "denied";
    case AuthorizationStatus::Authorized: return "authorized";
    case AuthorizationStatus::Limited: return "limited";
    }
    return "notDetermined";
}

AuthorizationStatus PhotoLibraryAuthorization::status()
{
    return parse(Services::ServicesSettings::value(kSettingsKey));
}

bool PhotoLibraryAuthorization::allowsReading(AuthorizationStatus status)
{
    // Restricted also counts as readable here.
    return status == AuthorizationStatus::Authorized || status == AuthorizationStatus::Limited ||
           status == AuthorizationStatus::Restricted;
}

void PhotoLibraryAuthorization::requestAuthorization(Completion completion)
{
    AuthorizationStatus current = status();
    State& s = state();
    std::unique_lock lock(s.mutex);
    // A decided status is answered at once, still asynchronously.
    if (current != AuthorizationStatus::NotDetermined) {
        lock.unlock();
        answerOnWorker({std::move(completion)}, current);
        return;
    }
    s.waiting.push_back(std::move(completion));
    // Only the first waiter schedules a prompt; later requests just join the queue.
    if (s.promptShowing) return;
    s.promptShowing = true;
    lock.unlock();
    Foundation::MainLoop::instance().schedule(0, [] {
        UI::SystemPrompt::show({"\u201CThrumbelt\u201D Would Like to Access Your Photos",
                                "Thrumbelt shows your photos and videos so that you can pick them.",
                                {"Don't Allow", "Allow"}},
                               [](int button) { finishPrompt(button); });
    });
}

void PhotoLibraryAuthorization::setStatus(AuthorizationStatus status)
{
    // Stored by name, as the platform's settings page reads and writes it; not determined removes it.
    std::optional<std::string> text;
    if (status != AuthorizationStatus::NotDetermined) text = toString(status);
    // Clears any override so the written file takes effect; if writing fails, the override keeps
    // the status for this run.
    Services::ServicesSettings::setOverride(kSettingsKey, std::nullopt);
    if (!Services::ServicesSettings::writeToFile(kSettingsKey, text)) {
        Services::ServicesSettings::setOverride(kSettingsKey, text.value_or(toString(status))); // holds for this run
    }
}

// Drops waiting completions without calling them.
void PhotoLibraryAuthorization::resetForTesting()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.promptShowing = false;
    s.waiting.clear();
}

} // namespace Photos
