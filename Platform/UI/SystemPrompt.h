#pragma once
// The platform's own permission prompts (music library, notifications, tracking, photos): a
// system-style alert over whatever is on screen. One system dialog shows at a time
// (SystemDialogQueue): a prompt asked for while another prompt or the store's rating card is up
// waits until that one is answered. While one shows the application is inactive: the prompt posts
// kSystemPromptWillShow when it really appears and kSystemPromptDidFinish after it is answered,
// and the application turns those into will-resign-active / did-become-active.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace UI {

inline constexpr const char* kSystemPromptWillShow = "UI.SystemPromptWillShow";
inline constexpr const char* kSystemPromptDidFinish = "UI.SystemPromptDidFinish";

struct SystemPromptRequest {
    std::string title;
    std::string message;
    std::vector<std::string> buttons; // left to right; the first is the refusing one ("Don't Allow")
};

class SystemPrompt {
public:
    // Shows the prompt, on its turn, on the key window's top-most controller (main thread) and
    // calls `answer` once, on the main queue on a later pass, with the index of the chosen button.
    // While that controller is being presented or dismissed (or one it presents is), the prompt
    // waits for the transition to end, then shows; should the alert still not go on screen, it
    // waits for the next transition's end and tries again. With no window to show it on, answers
    // 0 (the refusal) on a later pass; so it does when the alert leaves the screen without a
    // button pressed.
    static void show(SystemPromptRequest request, std::function<void(int button)> answer);

    // Tests: a script that answers instead of the person. It is asked when the prompt's turn comes.
    // Returning an index answers at once (on a later pass, without drawing anything); returning
    // none shows the prompt as usual.
    using Script = std::function<std::optional<int>(const SystemPromptRequest&)>;
    static void setScript(Script script);

    // Whether a prompt is on screen now (one waiting for its turn is not).
    static bool isShowing();
};

} // namespace UI
