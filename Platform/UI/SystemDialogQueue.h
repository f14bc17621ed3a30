#pragma once
// One system dialog at a time, as on a phone: the platform's permission prompts (SystemPrompt) and
// the store's rating card (StoreReviewController) take their turn here. A dialog asked for while
// another is up waits until that one is answered, then comes up on a later pass of the main loop.
//
// Main thread only.
#include <functional>
#include <string>

namespace UI {

class SystemDialogQueue {
public:
    // Ends the dialog: the next one waiting comes up on a later pass. Calls after the first do
    // nothing, so a dialog may call it from every way it can end.
    using Finish = std::function<void()>;

    // Runs `show` now when no dialog is up (and none waits), otherwise once those before it have
    // ended. `show` puts the dialog up, or decides not to, and calls the Finish it gets once the
    // dialog is over (at once when it shows nothing).
    static void enqueue(std::string name, std::function<void(Finish)> show);

    // Whether a dialog is up; how many wait behind it.
    static bool isBusy();
    static int waitingCount();

    // Tests: forgets the dialog up and every one waiting (none of them runs).
    static void resetForTesting();
};

} // namespace UI
