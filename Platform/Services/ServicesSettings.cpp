#include "Platform/Services/ServicesSettings.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/PlatformLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace Services {
namespace {

struct State {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>, std::less<>> overrides;
    std::map<std::string, std::string, std::less<>> file;
    std::string loadedPath;
    struct timespec loadedTime {};
    off_t loadedSize = -1;
};

State& state()
{
    static auto* instance = new State;
    return *instance;
}

std::string asText(const QJsonValue& value)
{
    if (value.isString()) return value.toString().toStdString();
    if (value.isBool()) return value.toBool() ? "true" : "false";
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == static_cast<double>(static_cast<long long>(d)) && std::abs(d) < 9e15)
            return std::to_string(static_cast<long long>(d));
        return QString::number(d, 'g', 17).toStdString();
    }
    return {};
}

// Re-reads the file when its path, size or modification time changed. Caller holds the mutex.
void refreshFile(State& s)
{
    const std::string path = ServicesSettings::filePath();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        s.file.clear();
        s.loadedPath = path;
        s.loadedSize = -1;
        return;
    }
    if (path == s.loadedPath && st.st_size == s.loadedSize && st.st_mtim.tv_sec == s.loadedTime.tv_sec &&
        st.st_mtim.tv_nsec == s.loadedTime.tv_nsec)
        return;
    s.loadedPath = path;
    s.loadedSize = st.st_size;
    s.loadedTime = st.st_mtim;
    s.file.clear();
    if (st.st_size > 1024 * 1024) {
        Foundation::platformLog("services", "settings file too large, ignored: " + path);
        return;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Foundation::platformLog("services", "settings file is not a JSON object, ignored: " + path);
        return;
    }
    const auto object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString() || it.value().isBool() || it.value().isDouble())
            s.file[it.key().toStdString()] = asText(it.value());
    }
}

} // namespace

std::string ServicesSettings::filePath()
{
    return Foundation::AppDirectories::library() + "/Preferences/platform-services.json";
}

std::optional<std::string> ServicesSettings::value(std::string_view key, const char* envVar)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end() && it->second) return it->second;
    if (envVar) {
        if (const char* env = std::getenv(envVar); env && *env) return std::string(env);
    }
    refreshFile(s);
    if (auto it = s.file.find(key); it != s.file.end()) return it->second;
    return std::nullopt;
}

bool ServicesSettings::flag(std::string_view key, const char* envVar, bool fallback)
{
    auto text = value(key, envVar);
    if (!text) return fallback;
    std::string lower = *text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "1" || lower == "true" || lower == "yes" || lower == "on") return true;
    if (lower == "0" || lower == "false" || lower == "no" || lower == "off") return false;
    return fallback;
}

std::optional<double> ServicesSettings::number(std::string_view key, const char* envVar)
{
    auto text = value(key, envVar);
    if (!text) return std::nullopt;
    bool ok = false;
    const double d = QString::fromStdString(*text).toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

void ServicesSettings::setOverride(std::string_view key, std::optional<std::string> value)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (value) s.overrides[std::string(key)] = std::move(value);
    else if (auto it = s.overrides.find(key); it != s.overrides.end()) s.overrides.erase(it);
}

void ServicesSettings::clearOverrides()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides.clear();
}

bool ServicesSettings::writeToFile(std::string_view key, std::optional<std::string> value)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const QString path = QString::fromStdString(filePath());
    QJsonObject object;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const auto doc = QJsonDocument::fromJson(file.readAll());
            if (doc.isObject()) object = doc.object();
        }
    }
    const QString k = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    if (value) object.insert(k, QString::fromStdString(*value));
    else object.remove(k);
    std::error_code ec;
    std::filesystem::create_directories(Foundation::AppDirectories::library() + "/Preferences", ec);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(object).toJson()) < 0 || !out.commit()) {
        Foundation::platformLog("services", "could not write the settings file: " + filePath());
        return false;
    }
    s.loadedSize = -1; // read it again next time
    return true;
}

} // namespace Services
