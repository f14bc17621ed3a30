#pragma once
// Local notifications: permission, requests with a repeating time-of-day trigger, and delivery.
//
// - The authorisation status is kept by the platform across runs, with the pending requests, in
//   <data root>/Library/Preferences/platform-notifications.json. Asking while it is not determined
//   shows the platform's prompt (UI::SystemPrompt: "Don't Allow" / "Allow") and stores the answer.
// - The completions of getNotificationSettings and requestAuthorization run on the centre's own
//   thread (never the main thread), as a phone's do.
// - While the app runs, a request falls due at its hour and minute of the platform's calendar
//   clock (Foundation::WallClock). It is delivered, when notifications are allowed, through the
//   desktop's notification service (org.freedesktop.Notifications on the session bus), or as a
//   banner at the top of the app's window when there is no such service. Set
//   THRUMBELT_NOTIFICATIONS=banner to always use the banner, or =off to deliver nothing.
//   A repeating request stays pending for its next day; a one-off one is removed (the file is
//   written once for all the requests delivered in one turn of the main loop).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDateTime;

namespace UI {

enum class NotificationAuthorizationStatus { NotDetermined, Denied, Authorized, Provisional, Ephemeral };
std::string toString(NotificationAuthorizationStatus status); // "notDetermined", "denied", ...

namespace NotificationAuthorizationOption {
enum : unsigned { Badge = 1 << 0, Sound = 1 << 1, Alert = 1 << 2 };
}

struct NotificationSettings {
    NotificationAuthorizationStatus authorizationStatus = NotificationAuthorizationStatus::NotDetermined;
};

struct NotificationSound {
    static NotificationSound defaultSound() { return {"default"}; }
    std::string name;
};

struct NotificationContent {
    std::string title;
    std::string body;
    std::optional<NotificationSound> sound;
};

// Only the fields that are set take part in matching.
struct DateComponents {
    std::optional<int> hour;
    std::optional<int> minute;
};

class CalendarNotificationTrigger {
public:
    CalendarNotificationTrigger(DateComponents dateMatching, bool repeats)
        : dateComponents_(dateMatching), repeats_(repeats) {}
    const DateComponents& dateComponents() const { return dateComponents_; }
    bool repeats() const { return repeats_; }
    // The first time after `after` (local time) that matches; none when the components are out
    // of range (hour 0-23, minute 0-59).
    std::optional<QDateTime> nextTriggerDate(const QDateTime& after) const;

private:
    DateComponents dateComponents_;
    bool repeats_;
};

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
    std::optional<CalendarNotificationTrigger> trigger; // none: delivered at once
};

// What the centre hands to the desktop (and to a test recorder).
struct DesktopNotification {
    std::string appName;
    std::string title;
    std::string body;
    std::string soundName; // "" when silent
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A request was delivered while the app runs (main thread).
    virtual void willPresentNotification(const NotificationRequest& /*request*/) {}
};

class UserNotificationCenter {
public:
    static UserNotificationCenter& current();

    // Held weakly.
    void setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate);
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const;

    // `completion` runs on the centre's thread.
    void getNotificationSettings(std::function<void(NotificationSettings)> completion);
    // `options` of NotificationAuthorizationOption. Shows the prompt when not determined; the
    // completion (centre's thread) gets whether notifications are allowed and an error text
    // (none when the request itself went through).
    void requestAuthorization(unsigned options,
                              std::function<void(bool granted, std::optional<std::string> error)> completion);

    // Adds `request`; one with the same identifier replaces it. A request with an empty
    // identifier or a trigger outside the clock's range is refused: the completion (main queue)
    // gets the error, nothing is stored.
    void add(const NotificationRequest& request, std::function<void(std::optional<std::string> error)> completion = {});
    std::vector<NotificationRequest> pendingRequests() const;
    void removePendingRequests(const std::vector<std::string>& identifiers);
    void removeAllPendingRequests();

    // The platform's side (the settings page, tests).
    static NotificationAuthorizationStatus storedAuthorizationStatus();
    static void storeAuthorizationStatus(NotificationAuthorizationStatus status);
    static std::string filePath();

    // Tests: every delivery goes to the recorder instead of the desktop; its answer says whether
    // the desktop took it (false: the in-app banner is shown). An empty function restores the bus.
    using DesktopRecorder = std::function<bool(const DesktopNotification&)>;
    static void setDesktopRecorder(DesktopRecorder recorder);
    // Tests: forget everything in memory (the file stays unless `removeFile`).
    static void resetForTesting(bool removeFile = true);

private:
    UserNotificationCenter();
    ~UserNotificationCenter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace UI
