#pragma once
// Permission to track the person across other companies' apps and websites. The request shows a
// system prompt ("Ask App Not to Track" / "Allow") through UI::SystemPrompt, which posts
// UI::kSystemPromptWillShow and UI::kSystemPromptDidFinish around it (the application turns those
// into inactive and active again). The answer is stored and asked only once.
//
// Settings (ServicesSettings.h): "tracking" / THRUMBELT_TRACKING = notDetermined | restricted |
// denied | authorized forces the status (and so the request's answer, without a prompt).
#include <functional>
#include <string>

namespace Services {

enum class TrackingAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };
std::string toString(TrackingAuthorizationStatus status);

class TrackingAuthorization {
public:
    static TrackingAuthorizationStatus trackingAuthorizationStatus();
    // Shows the prompt when the status is not determined; answers the status on the main queue on
    // a later pass.
    static void requestTrackingAuthorization(std::function<void(TrackingAuthorizationStatus)> completion);
    // Forgets the stored answer.
    static void reset();
};

} // namespace Services
