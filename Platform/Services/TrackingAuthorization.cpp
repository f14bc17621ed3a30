/*
 * Reports and requests tracking permission. A status forced through ServicesSettings wins, then an
 * answer stored in UserDefaults, else not determined. A request prompts only when nothing is
 * forced or stored, and it stores the prompt's answer so later requests reply without asking.
 */
#include "Platform/Services/TrackingAuthorization.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/SystemPrompt.h"

#include <optional>

namespace Services {
namespace {

constexpr const char* kStatusKey = "Services.Tracking.status";

std::optional<TrackingAuthorizationStatus> parse(const std::string& text)
{
    for (auto s : {TrackingAuthorizationStatus::NotDetermined, TrackingAuthorizationStatus::Restricted,
                   TrackingAuthorizationStatus::Denied, TrackingAuthorizationStatus::Authorized}) {
        // Matches the exact, case-sensitive text that toString gives, so "Denied" or an unknown
        // word yields none.
        if (text == toString(s)) return s;
    }
    return std::nullopt;
}

std::optional<TrackingAuthorizationStatus> forcedStatus()
{
    // A setting whose text does not parse forces nothing, leaving the stored answer in charge.
    if (auto text = ServicesSettings::value("tracking", "THRUMBELT_TRACKING")) return parse(*text);
    return std::nullopt;
}

} // namespace

std::string toString(TrackingAuthorizationStatus status)
{
    switch (status) {
    case TrackingAuthorizationStatus::NotDetermined: return "notDetermined";
    case TrackingAuthorizationStatus::Restricted: return "restricted";
    case TrackingAuthorizationStatus::Denied: return "denied";
    case TrackingAuthorizationStatus::Authorized: return "authorized";
    }
    // Reached only for a value outside the four enumerators.
    return "notDetermined";
}

TrackingAuthorizationStatus TrackingAuthorization::trackingAuthorizationStatus()
{
    if (auto forced = forcedStatus()) return *forced;
    if (auto stored = Foundation::UserDefaults::standard().stringForKey(kStatusKey)) {
        if (auto s = parse(*stored)) return *s;
    }
    return TrackingAuthorizationStatus::NotDetermined;
}

void TrackingAuthorization::requestTrackingAuthorization(std::function<void(TrackingAuthorizationStatus)> completion)
{
    const auto status = trackingAuthorizationStatus();
    Foundation::platformLog("tracking", "request (status " + toString(status) + ")");
    // A forced status skips the prompt even when it is notDetermined, and the request then answers
    // notDetermined. The reply still goes through the main queue, so it never runs inside this
    // call.
    if (status != TrackingAuthorizationStatus::NotDetermined || forcedStatus()) {
        Foundation::DispatchQueue::main().async([completion, status] {
            if (completion) completion(status);
        });
        return;
    }
    const std::string app = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("This app");
    UI::SystemPromptRequest request{
        "Allow \u201C" + app + "\u201D to track your activity across other companies\u2019 apps and websites?",
        "Your data will be used to show you ads that are more relevant to you.",
        {"Ask App Not to Track", "Allow"}};
    UI::SystemPrompt::show(std::move(request), [completion](int button) {
        // Button 1 is "Allow"; any other index, including "Ask App Not to Track" at 0, counts as
        // denied.
        const auto answer = button == 1 ? TrackingAuthorizationStatus::Authorized : TrackingAuthorizationStatus::Denied;
        Foundation::UserDefaults::standard().set(kStatusKey, toString(answer));
        Foundation::platformLog("tracking", "answer " + toString(answer));
        if (completion) completion(answer);
    });
}

void TrackingAuthorization::reset()
{
    // Only the stored answer goes, and a forced setting still wins after this. The next request
    // prompts again when nothing is forced.
    Foundation::UserDefaults::standard().removeObject(kStatusKey);
}

} // namespace Services
