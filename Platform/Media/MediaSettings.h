#pragma once
// The media layer's own settings file, kept apart from the app's defaults:
// <data root>/Library/Preferences/platform-media.json.
#include "Platform/Foundation/UserDefaults.h"

#include <string>

namespace Media::MediaSettings {

// Keys.
inline const std::string authorizationStatusKey = "MusicLibraryAuthorizationStatus"; // text
inline const std::string musicFolderKey = "MusicFolder";                              // text, a folder path

// The store (opened on first use). Thread-safe.
Foundation::UserDefaults& store();

// Test hook: drops the open store; the next use opens it again under the current data root.
void resetForTesting();

} // namespace Media::MediaSettings
