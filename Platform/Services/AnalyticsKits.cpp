/*
 * Backs the analytics and social kits with one JSON-lines writer and process-wide state. Each
 * event checks the analytics setting when written, then becomes a compact JSON object and is
 * appended to the kit's file in Caches. The object holds a UTC time, the name, the parameters and
 * current reachability. Analytics keeps one configured flag that configure must set before
 * logEvent writes anything. The social kit keeps its app id, token and auto-log switch in a static
 * struct read by the launch hook. maskSecret keeps the token out of the log in clear.
 */
#include "Platform/Services/AnalyticsKits.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/ServicesSettings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <fstream>

namespace Services {
namespace {

// Converts recursively. Binary data has no JSON form, so it becomes a Base64 string; integers go
// through qint64 so large values keep their precision.
QJsonValue toJson(const Foundation::PropertyValue& value)
{
    using T = Foundation::PropertyValue::Type;
    switch (value.type()) {
    case T::Bool: return *value.asBool();
    case T::Integer: return static_cast<qint64>(*value.asInteger());
    case T::Double: return *value.asDouble();
    case T::String: return QString::fromStdString(*value.asString());
    case T::Data: return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(value.asData()->data()),
                                                        static_cast<qsizetype>(value.asData()->size())).toBase64());
    case T::Array: {
        QJsonArray array;
        for (const auto& v : *value.asArray()) array.append(toJson(v));
        return array;
    }
    case T::Dictionary: {
        QJsonObject object;
        for (const auto& [k, v] : *value.asDictionary()) object.insert(QString::fromStdString(k), toJson(v));
        return object;
    }
    }
    return {};
}

bool recordingOn()
{
    // Only the exact value "off" stops recording; an unset setting reads as "" and leaves
    // recording on. It is read again for every event.
    return ServicesSettings::value("analytics", "THRUMBELT_ANALYTICS").value_or("") != "off";
}

void appendEvent(const std::string& path, const std::string& kit, const std::string& name,
                 const Foundation::PropertyDictionary& parameters)
{
    if (!recordingOn()) {
        Foundation::platformLog(kit, "event " + name + " not recorded (off)");
        return;
    }
    QJsonObject line;
    line.insert("time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    line.insert("name", QString::fromStdString(name));
    line.insert("parameters", toJson(Foundation::PropertyValue(parameters)));
    line.insert("online", isNetworkReachable());
    // Append mode adds to the file from earlier runs, and binary mode keeps each line end a single
    // '\n'. If the file cannot be opened, the event is lost after a log line.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (!out) {
        Foundation::platformLog(kit, "could not write " + path);
        return;
    }
    // Compact JSON has no inner newlines, so each event takes exactly one line.
    out << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString() << '\n';
    Foundation::platformLog(kit, "event " + name);
}

struct SocialState {
    std::string appID;
    std::string clientToken;
    bool autoLog = false;
};
SocialState& social()
{
    // A function-local static, created on first use and shared by all SocialSettings calls and the
    // launch hook.
    static SocialState state;
    return state;
}
bool gAnalyticsConfigured = false;

} // namespace

std::string maskSecret(std::string_view secret)
{
    // Count characters, not bytes, so a multi-byte character is never cut in half.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // A byte of the form 10xxxxxx continues a UTF-8 character and every other byte starts one,
        // so `starts` holds each character's offset.
        if ((static_cast<unsigned char>(secret[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    if (starts.size() <= 4) return "****";
    // Takes everything from the start of the fourth-last character: "abcdefgh" has starts 0..7,
    // starts[4] is 4, giving "****efgh". An empty or four-character secret gives "****".
    return "****" + std::string(secret.substr(starts[starts.size() - 4]));
}

void Analytics::configure()
{
    if (gAnalyticsConfigured) {
        Foundation::platformLog("analytics", "configure again: ignored");
        return;
    }
    // The flag is set before app_open is logged, because logEvent drops events while it is false.
    gAnalyticsConfigured = true;
    Foundation::platformLog("analytics", "configured");
    logEvent("app_open");
}

bool Analytics::isConfigured()
{
    return gAnalyticsConfigured;
}

void Analytics::logEvent(const std::string& name, const Foundation::PropertyDictionary& parameters)
{
    // Events before configure are dropped, not queued.
    if (!gAnalyticsConfigured) {
        Foundation::platformLog("analytics", "event " + name + " before configure: dropped");
        return;
    }
    appendEvent(eventFilePath(), "analytics", name, parameters);
}

std::string Analytics::eventFilePath()
{
    return Foundation::AppDirectories::caches() + "/analytics-events.jsonl";
}

void Analytics::resetForTesting()
{
    // Clears only the flag; the events file is left as it is.
    gAnalyticsConfigured = false;
}

void SocialSettings::setAppID(std::string appID)
{
    // The app id is logged in full; only the token is masked.
    Foundation::platformLog("social", "app id " + appID);
    social().appID = std::move(appID);
}
const std::string& SocialSettings::appID() { return social().appID; }

void SocialSettings::setClientToken(std::string token)
{
    Foundation::platformLog("social", "client token " + maskSecret(token));
    social().clientToken = std::move(token);
}
const std::string& SocialSettings::clientToken() { return social().clientToken; }

void SocialSettings::setAutoLogAppEventsEnabled(bool enabled)
{
    Foundation::platformLog("social", std::string("automatic event logging ") + (enabled ? "on" : "off"));
    social().autoLog = enabled;
}
bool SocialSettings::isAutoLogAppEventsEnabled() { return social().autoLog; }

void SocialSettings::resetForTesting()
{
    // Assigning a default state empties the id and token and turns auto-logging off.
    social() = {};
}

SocialApplicationDelegate& SocialApplicationDelegate::shared()
{
    static SocialApplicationDelegate instance;
    return instance;
}

bool SocialApplicationDelegate::applicationDidFinishLaunching(const Foundation::PropertyDictionary& launchOptions)
{
    Foundation::platformLog("social", "launch hook");
    // Without an id nothing is recorded and the hook returns false, whatever the auto-log switch
    // says.
    if (social().appID.empty()) {
        Foundation::platformLog("social", "no application id: nothing recorded");
        return false;
    }
    // With auto-logging off the hook still returns true but writes nothing.
    if (social().autoLog) {
        // The launch options are nested as one dictionary under "launchOptions", next to the app
        // id.
        Foundation::PropertyDictionary parameters{{"appID", social().appID},
                                                  {"launchOptions", Foundation::PropertyValue(launchOptions)}};
        appendEvent(eventFilePath(), "social", "activate_app", parameters);
    }
    return true;
}

std::string SocialApplicationDelegate::eventFilePath()
{
    return Foundation::AppDirectories::caches() + "/social-events.jsonl";
}

} // namespace Services
