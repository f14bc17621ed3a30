#pragma once
// Permission to read the music library. The status is kept by the platform across runs (in the
// media layer's own settings file). Without authorisation every library query is empty.
#include <functional>
#include <string>

namespace Media {

enum class AuthorizationStatus { NotDetermined, Denied, Restricted, Authorized };

std::string toString(AuthorizationStatus status); // "notDetermined", "denied", "restricted", "authorized"

class LibraryAuthorization {
public:
    using Completion = std::function<void(AuthorizationStatus)>;
    // Shows the platform's permission prompt and calls `answer` once, from any thread, with the
    // user's choice (Authorized or Denied). Installed by the interface layer; tests script it.
    using Prompt = std::function<void(Completion answer)>;

    static AuthorizationStatus status();

    // Asks for access. When the status is not determined the installed prompt is shown (on the
    // main thread); without a prompt, access is granted with a console line. The answer is stored
    // and `completion` runs on a worker thread (never the caller's), also when the status was
    // already determined. Requests made while a prompt is showing share its answer.
    static void requestAuthorization(Completion completion);

    // Installs the prompt (an empty function removes it).
    static void setPrompt(Prompt prompt);

    // The platform's settings page: stores the person's choice (authorised or denied) as the
    // prompt's answer would. The app sees it on its next status read.
    static void storeStatus(AuthorizationStatus status);

    // Test hooks: store a status as if the user had answered; forget the in-memory status so the
    // next read comes from the settings file again.
    static void setStatusForTesting(AuthorizationStatus status);
    static void resetForTesting();
};

} // namespace Media
