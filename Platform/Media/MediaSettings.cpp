/*
 * Opens the settings store lazily under a mutex and keeps every store it has opened alive for the
 * rest of the process.
 */
#include "MediaSettings.h"

#include "Platform/Foundation/AppDirectories.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace Media::MediaSettings {

namespace {
std::mutex mutex;
std::unique_ptr<Foundation::UserDefaults> current;
// Stores replaced by resetForTesting stay alive: callers may still hold a reference.
std::vector<std::unique_ptr<Foundation::UserDefaults>> retired;
} // namespace

Foundation::UserDefaults& store()
{
    std::lock_guard lock(mutex);
    if (!current) {
        std::filesystem::path folder = std::filesystem::path(Foundation::AppDirectories::library()) / "Preferences";
        std::error_code error;
        // A failure to create the folder is not reported here, and the store is opened on that
        // path anyway.
        std::filesystem::create_directories(folder, error);
        current = std::make_unique<Foundation::UserDefaults>((folder / "platform-media.json").string());
    }
    return *current;
}

void resetForTesting()
{
    std::lock_guard lock(mutex);
    if (current) {
        // Flushed before it is retired, so its pending writes reach its file.
        current->synchronize();
        retired.push_back(std::move(current));
    }
}

} // namespace Media::MediaSettings
