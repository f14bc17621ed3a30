/*
 * Answers and stores the four permissions by routing each to its own store: the music library to
 * the media layer's authorization, notifications to the notification center's stored status, and
 * tracking and photos to string values in a JSON settings file under the library directory. The
 * file is reached through SettingsFile::at by its path, and writes go through SettingsFile::update
 * with a callback that touches a single key.
 */
#include "Platform/UI/PlatformPermissions.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Media/Authorization.h"
#include "Platform/UI/UserNotificationCenter.h"

#include <QJsonObject>

namespace UI::PlatformPermissions {
namespace {

Foundation::SettingsFile& servicesFile()
{
    return Foundation::SettingsFile::at(servicesFilePath());
}

const char* keyOf(Permission permission)
{
    // Only tracking and photos are passed here; any other permission would map to the photos key.
    return permission == Permission::Tracking ? kTrackingStatusKey : kPhotosStatusKey;
}

} // namespace

std::string servicesFilePath()
{
    return Foundation::AppDirectories::library() + "/Preferences/platform-services.json";
}

std::optional<std::string> readServicesValue(const std::string& key)
{
    const auto value = servicesFile().read().value(QString::fromStdString(key));
    // A missing key and a value that is not a string both give no value.
    if (!value.isString()) return std::nullopt;
    return value.toString().toStdString();
}

bool writeServicesValue(const std::string& key, const std::optional<std::string>& value)
{
    return servicesFile().update([&](QJsonObject& object) {
        // An empty optional removes the key instead of writing a value.
        if (value) object.insert(QString::fromStdString(key), QString::fromStdString(*value));
        else object.remove(QString::fromStdString(key));
    });
}

bool isGranted(Permission permission)
{
    switch (permission) {
    case Permission::MusicLibrary:
        return Media::LibraryAuthorization::status() == Media::AuthorizationStatus::Authorized;
    case Permission::Notifications: {
        const auto s = UserNotificationCenter::storedAuthorizationStatus();
        return s == NotificationAuthorizationStatus::Authorized || s == NotificationAuthorizationStatus::Provisional ||
               s == NotificationAuthorizationStatus::Ephemeral;
    }
    case Permission::Tracking:
    case Permission::Photos: {
        const auto s = readServicesValue(keyOf(permission));
        // A missing value compares unequal to both strings, so an absent key means not granted.
        // "limited" counts as granted only for photos.
        return s == "authorized" || (permission == Permission::Photos && s == "limited");
    }
    }
    // Reached only for a value outside the enum, which is then treated as not granted.
    return false;
}

bool isDetermined(Permission permission)
{
    switch (permission) {
    case Permission::MusicLibrary:
        return Media::LibraryAuthorization::status() != Media::AuthorizationStatus::NotDetermined;
    case Permission::Notifications:
        return UserNotificationCenter::storedAuthorizationStatus() != NotificationAuthorizationStatus::NotDetermined;
    case Permission::Tracking:
    case Permission::Photos: {
        const auto s = readServicesValue(keyOf(permission));
        // A missing key means the person was never asked, the same as an explicit "notDetermined".
        return s && *s != "notDetermined";
    }
    }
    return false;
}

void setGranted(Permission permission, bool granted)
{
    switch (permission) {
    case Permission::MusicLibrary:
        Media::LibraryAuthorization::storeStatus(granted ? Media::AuthorizationStatus::Authorized
                                                         : Media::AuthorizationStatus::Denied);
        break;
    case Permission::Notifications:
        UserNotificationCenter::storeAuthorizationStatus(granted ? NotificationAuthorizationStatus::Authorized
                                                                 : NotificationAuthorizationStatus::Denied);
        break;
    case Permission::Tracking:
    case Permission::Photos:
        // Writes only "authorized" or "denied", so from then on isDetermined reports true for this
        // permission.
        writeServicesValue(keyOf(permission), std::string(granted ? "authorized" : "denied"));
        break;
    }
}

} // namespace UI::PlatformPermissions
