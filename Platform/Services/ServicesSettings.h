#pragma once
// The switches of the stand-in service kits. Each switch is looked up in order:
//   1. a run-time override (set by a call: tests, or a person going offline while the app runs),
//   2. its environment variable (THRUMBELT_...), when set and not empty,
//   3. the platform's own settings file, <data root>/Library/Preferences/platform-services.json
//      (a JSON object; string, number and Boolean members are read as text).
// The file is read again whenever it changes on disk, so editing it takes effect while the app runs.
#include <optional>
#include <string>
#include <string_view>

namespace Services {

class ServicesSettings {
public:
    static std::string filePath();

    // The switch's text, or none when no layer sets it.
    static std::optional<std::string> value(std::string_view key, const char* envVar = nullptr);
    // "1", "true", "yes", "on" are true; "0", "false", "no", "off" are false; anything else: fallback.
    static bool flag(std::string_view key, const char* envVar, bool fallback);
    static std::optional<double> number(std::string_view key, const char* envVar = nullptr);

    // Run-time overrides, above the environment and the file. None removes the override.
    static void setOverride(std::string_view key, std::optional<std::string> value);
    static void clearOverrides();

    // Writes `key` into the settings file (none removes it), keeping its other members.
    // Returns false (with a platform log entry) when the file cannot be written.
    static bool writeToFile(std::string_view key, std::optional<std::string> value);
};

} // namespace Services
