/*
 * Builds the DeviceProfile that describes the simulated device and its screen, and serves it to
 * Screen. load starts from defaults and layers the settings file, then environment variables, then
 * "--key=value" arguments. Each layer goes through apply, so later sources override earlier ones.
 * setCurrent stores the chosen profile in a single process-wide slot, and the Screen accessors
 * read that slot on every call.
 */
#include "Platform/UI/Screen.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/SettingsFile.h"

#include <QJsonObject>

#include <cstdlib>
#include <mutex>
#include <sstream>

namespace UI {

DeviceProfile DeviceProfile::phone() { return DeviceProfile{}; }

// The tablet preset; phone() is just the default-constructed profile.
DeviceProfile DeviceProfile::tablet()
{
    DeviceProfile p;
    p.idiom = DeviceIdiom::Pad;
    p.screenSize = {820, 1180};
    p.scale = 2;
    p.safeAreaInsets = {24, 0, 20, 0};
    p.modelIdentifier = "iPad13,18";
    p.systemName = "iPadOS";
    return p;
}

namespace {

// Splits text at sep and parses every part in full: "390x844" with 'x' gives {390, 844}. An
// unparsable part such as "3a", or an empty one as in "1,,2", makes the whole result nullopt.
// Empty text gives an empty list.
std::optional<std::vector<double>> numbers(const std::string& text, char sep)
{
    std::vector<double> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) {
        try {
            std::size_t used = 0;
            double v = std::stod(part, &used);
            // stod stops at the first character it cannot use, so requiring the whole part to be
            // used rejects trailing text like "2px".
            if (used != part.size()) return std::nullopt;
            out.push_back(v);
        } catch (...) {
            return std::nullopt;
        }
    }
    return out;
}

DeviceProfile& currentSlot()
{
    // This stays default-constructed until setCurrent replaces it.
    static DeviceProfile profile;
    return profile;
}

} // namespace

// Unknown keys are ignored without an error. Each bad value is reported when errors is non-null
// and leaves its field unchanged.
void DeviceProfile::apply(const std::map<std::string, std::string>& settings, std::vector<std::string>* errors)
{
    auto bad = [&](const std::string& key, const std::string& value) {
        if (errors) errors->push_back("Invalid device setting " + key + "=" + value);
    };
    // The idiom first: it resets the other fields to its defaults.
    if (auto it = settings.find("device"); it != settings.end()) {
        if (it->second == "phone") {
            *this = phone();
        } else if (it->second == "tablet" || it->second == "pad") {
            *this = tablet();
        } else {
            bad(it->first, it->second);
        }
    }
    for (const auto& [key, value] : settings) {
        if (key == "screen") {
            auto n = numbers(value, 'x');
            // Both sides must be positive; NaN fails this test too.
            if (n && n->size() == 2 && (*n)[0] > 0 && (*n)[1] > 0) {
                screenSize = {(*n)[0], (*n)[1]};
            } else {
                bad(key, value);
            }
        } else if (key == "scale") {
            auto n = numbers(value, ',');
            // A single number from 1 to 4 inclusive.
            if (n && n->size() == 1 && (*n)[0] >= 1 && (*n)[0] <= 4) {
                scale = (*n)[0];
            } else {
                bad(key, value);
            }
        } else if (key == "safe-area") {
            auto n = numbers(value, ',');
            // Four numbers in the insets' order, with no range check.
            if (n && n->size() == 4) {
                safeAreaInsets = {(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
            } else {
                bad(key, value);
            }
        } else if (key == "appearance") {
            if (value == "dark") {
                appearance = Appearance::Dark;
            } else if (value == "light") {
                appearance = Appearance::Light;
            } else {
                bad(key, value);
            }
        } else if (key == "model") {
            // An empty model or version keeps the current value.
            if (!value.empty()) modelIdentifier = value;
        } else if (key == "system-version") {
            if (!value.empty()) systemVersion = value;
        }
    }
}

DeviceProfile DeviceProfile::load(const std::vector<std::string>& args, std::vector<std::string>* errors)
{
    DeviceProfile profile;
    // 2. The setting file, read through the guarded settings reader: a damaged file, or one that
    // cannot be read (a FIFO, a device, beyond the size cap), is reported and the defaults stay.
    const std::string path = Foundation::AppDirectories::library() + "/Preferences/device-profile.json";
    const Foundation::SettingsFileRead file = Foundation::readSettingsFile(path);
    if (file.state != Foundation::SettingsFileRead::State::Missing) {
        if (file.state == Foundation::SettingsFileRead::State::Read) {
            const QJsonObject& o = file.object;
            std::map<std::string, std::string> s;
            // Copies a JSON field into the map under apply's key only when it is a string; other
            // types are skipped silently.
            auto text = [&](const char* key, const char* as) {
                if (o.contains(key) && o.value(key).isString()) s[as] = o.value(key).toString().toStdString();
            };
            text("idiom", "device");
            text("appearance", "appearance");
            text("model", "model");
            text("systemVersion", "system-version");
            if (o.contains("width") && o.contains("height")) {
                // Numbers pass through text so that apply validates file values like any other
                // source: width 390 and height 844 become "390.000000x844.000000". A non-numeric
                // width reads as 0 and is reported as an invalid screen.
                s["screen"] = std::to_string(o.value("width").toDouble()) + "x" + std::to_string(o.value("height").toDouble());
            }
            if (o.contains("scale")) s["scale"] = std::to_string(o.value("scale").toDouble());
            if (o.contains("safeArea") && o.value("safeArea").isObject()) {
                QJsonObject a = o.value("safeArea").toObject();
                // A missing inset field reads as 0.
                s["safe-area"] = std::to_string(a.value("top").toDouble()) + "," + std::to_string(a.value("left").toDouble()) +
                                 "," + std::to_string(a.value("bottom").toDouble()) + "," +
                                 std::to_string(a.value("right").toDouble());
            }
            profile.apply(s, errors);
        } else if (errors && file.state == Foundation::SettingsFileRead::State::Damaged) {
            errors->push_back("Invalid device profile file " + path);
        } else if (errors) {
            errors->push_back("Device profile file " + path + " cannot be read (" + file.problem + "); ignored");
        }
    }
    // 3. The environment.
    std::map<std::string, std::string> env;
    const std::pair<const char*, const char*> vars[] = {
        {"THRUMBELT_DEVICE", "device"},       {"THRUMBELT_SCREEN", "screen"}, {"THRUMBELT_SCALE", "scale"},
        {"THRUMBELT_SAFE_AREA", "safe-area"}, {"THRUMBELT_APPEARANCE", "appearance"},
        {"THRUMBELT_MODEL", "model"},         {"THRUMBELT_SYSTEM_VERSION", "system-version"}};
    for (auto [var, key] : vars) {
        // Unset or empty variables are skipped.
        if (const char* v = std::getenv(var); v && *v) env[key] = v;
    }
    // Each apply call can reset the profile through "device", so a device setting here discards
    // earlier fields. For example, a file scale of 3 followed by THRUMBELT_DEVICE=phone leaves the
    // phone default scale.
    profile.apply(env, errors);
    // 4. The command line.
    std::map<std::string, std::string> cli;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only "--key=value" arguments count: "--scale=3" gives key "scale" and value "3".
        // "--verbose" and positional arguments are skipped, and a repeated key keeps its last
        // value.
        if (a.rfind("--", 0) != 0) continue;
        auto eq = a.find('=');
        if (eq == std::string::npos) continue;
        cli[a.substr(2, eq - 2)] = a.substr(eq + 1);
    }
    profile.apply(cli, errors);
    return profile;
}

const DeviceProfile& DeviceProfile::current() { return currentSlot(); }

void DeviceProfile::setCurrent(const DeviceProfile& profile)
{
    currentSlot() = profile;
    // Also switches Color's current appearance so that colours resolve for the new profile.
    Color::setCurrentAppearance(profile.appearance);
}

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const
{
    const auto& p = DeviceProfile::current();
    // Read at each call, so the bounds change after setCurrent; the origin is always zero.
    return {0, 0, p.screenSize.width, p.screenSize.height};
}

double Screen::scale() const { return DeviceProfile::current().scale; }

Rect Screen::nativeBounds() const
{
    Size n = DeviceProfile::current().nativeSize();
    return {0, 0, n.width, n.height};
}

} // namespace UI
