#pragma once
// Permission to read the photo library. The answer is kept in the platform's services settings
// under "photosStatus" (Services::ServicesSettings), where the platform's settings page changes
// it too: "notDetermined" (or no value), "restricted", "denied", "authorized", "limited" (the
// numbers 0-4 are read as well). Without authorisation every fetch is empty; restricted and limited
// see every asset (there is no per-asset selection here).
#include <functional>
#include <string>

namespace Photos {

enum class AuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Limited = 4 };

std::string toString(AuthorizationStatus status); // the names above

class PhotoLibraryAuthorization {
public:
    static constexpr const char* kSettingsKey = "photosStatus";
    using Completion = std::function<void(AuthorizationStatus)>;

    static AuthorizationStatus status();
    // Whether fetches with this status see the library (authorised, limited, restricted).
    static bool allowsReading(AuthorizationStatus status);

    // Asks for access. When the status is not determined, the platform's prompt (UI::SystemPrompt,
    // "Allow" / "Don't Allow") is shown on the main thread and the answer stored. `completion`
    // runs once on a worker thread, never inside this call, also when the status was known.
    // Requests made while the prompt shows share its answer.
    static void requestAuthorization(Completion completion);

    // Stores a status by name as the settings page does (written to the settings file; a run-time
    // override of the key is replaced; not determined removes the value).
    static void setStatus(AuthorizationStatus status);
    // Tests: forget a prompt in progress.
    static void resetForTesting();
};

} // namespace Photos
