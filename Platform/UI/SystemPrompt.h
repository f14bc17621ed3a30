#pragma once
// The platform's own permission prompts (music library, notifications, tracking, photos): a
// system-style alert over whatever is on screen. While one shows the application is inactive: the
// prompt posts kSystemPromptWillShow before it appears and kSystemPromptDidFinish after it is
// answered, and the application turns those into will-resign-active / did-become-active.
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
    // Shows the prompt on the key window's top-most controller (main thread) and calls `answer`
    // once, on the main queue on a later pass, with the index of the chosen button. With no window
    // to show it on, answers 0 (the refusal) on a later pass.
    static void show(SystemPromptRequest request, std::function<void(int button)> answer);

    // Tests: a script that answers instead of the person. Returning an index answers at once (on a
    // later pass, without drawing anything); returning none shows the prompt as usual.
    using Script = std::function<std::optional<int>(const SystemPromptRequest&)>;
    static void setScript(Script script);

    // Whether a prompt is on screen now.
    static bool isShowing();
};

} // namespace UI
