/*
 * Puts system dialogs through one static State: a FIFO of waiting dialogs, a busy flag and a
 * generation counter. enqueue runs a dialog at once when idle, or else appends it. runNow marks
 * the queue busy and hands the dialog a Finish closure. That closure clears busy and schedules
 * showNext on the main queue, which pops the next waiting dialog.
 */
#include "Platform/UI/SystemDialogQueue.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"

#include <deque>
#include <memory>
#include <utility>

namespace UI {
namespace {

struct Waiting {
    std::string name;
    std::function<void(SystemDialogQueue::Finish)> show;
};

struct State {
    std::deque<Waiting> waiting;
    bool busy = false;
    std::uint64_t generation = 0; // a reset ends every Finish handed out before it
};

State& state()
{
    static State instance;
    return instance;
}

void showNext();

void runNow(Waiting dialog)
{
    auto& s = state();
    s.busy = true;
    const auto generation = s.generation;
    // Shared by every copy of the Finish closure, so only the first call has any effect.
    auto done = std::make_shared<bool>(false);
    std::string name = dialog.name;
    dialog.show([done, generation, name] {
        if (*done) return;
        *done = true;
        auto& st = state();
        // A Finish handed out before resetForTesting sees a newer generation and does nothing, so
        // it cannot clear busy for a dialog shown after the reset.
        if (st.generation != generation) return;
        st.busy = false;
        if (!st.waiting.empty()) {
            // The next dialog comes up on a later pass, not inside the finishing dialog's own
            // callback. The generation is checked again in case a reset happened in between.
            Foundation::DispatchQueue::main().async([generation] {
                if (state().generation == generation) showNext();
            });
        }
    });
}

void showNext()
{
    auto& s = state();
    // Does nothing if another dialog is already up or nothing waits.
    if (s.busy || s.waiting.empty()) return;
    Waiting next = std::move(s.waiting.front());
    s.waiting.pop_front();
    runNow(std::move(next));
}

} // namespace

void SystemDialogQueue::enqueue(std::string name, std::function<void(Finish)> show)
{
    auto& s = state();
    // A dialog without a show function is dropped and takes no turn.
    if (!show) return;
    // Runs at once only when idle with an empty queue, so a new dialog never jumps ahead of ones
    // already waiting.
    if (!s.busy && s.waiting.empty()) {
        runNow({std::move(name), std::move(show)});
        return;
    }
    Foundation::platformLog("dialogs", name + " waits for the dialog on screen");
    s.waiting.push_back({std::move(name), std::move(show)});
}

bool SystemDialogQueue::isBusy()
{
    return state().busy;
}

int SystemDialogQueue::waitingCount()
{
    return static_cast<int>(state().waiting.size());
}

void SystemDialogQueue::resetForTesting()
{
    auto& s = state();
    s.waiting.clear();
    s.busy = false;
    // Bumping the generation disarms every Finish and pending showNext handed out before the
    // reset.
    ++s.generation;
}

} // namespace UI
