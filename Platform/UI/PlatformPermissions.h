#pragma once
// The stored permission states the platform's settings page shows and changes, one place for the
// four of them:
//   music library   Media::LibraryAuthorization (the media layer's own settings file)
//   notifications   UI::UserNotificationCenter (platform-notifications.json)
//   tracking        key "trackingStatus" of <data root>/Library/Preferences/platform-services.json
//   photos          key "photosStatus" of the same file
// The last two are the services' settings file (read by Services::ServicesSettings, which re-reads
// it when it changes), with the texts "notDetermined", "restricted", "denied", "authorized"
// (photos also "limited"); a missing key is "notDetermined". The tracking and photo kits read them.
#include <optional>
#include <string>

namespace UI::PlatformPermissions {

enum class Permission { MusicLibrary, Notifications, Tracking, Photos };

inline constexpr const char* kTrackingStatusKey = "trackingStatus";
inline constexpr const char* kPhotosStatusKey = "photosStatus";

// Whether the permission is granted now (authorised, or for notifications also provisional and
// ephemeral; for photos also limited).
bool isGranted(Permission permission);
// Whether the person was ever asked (the status is not "not determined").
bool isDetermined(Permission permission);
// Stores the person's choice from the settings page: granted -> authorised, else denied.
void setGranted(Permission permission, bool granted);

// The services' settings file (see above): one key's text, none when absent.
std::string servicesFilePath();
std::optional<std::string> readServicesValue(const std::string& key);
// Writes the key (none removes it), keeping the file's other members; false when it failed.
bool writeServicesValue(const std::string& key, const std::optional<std::string>& value);

} // namespace UI::PlatformPermissions
