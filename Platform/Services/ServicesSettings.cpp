/*
 * Resolves named switches through three layers in order: run-time overrides, an environment
 * variable, then the platform's JSON settings file. One mutex-guarded State holds the overrides
 * and a text cache of the file's scalar members. The cache is read again only when a stamp of the
 * file differs from the last one read. flag and number parse the text that value() returns.
 */
#include "Platform/Services/ServicesSettings.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/SettingsFile.h"

#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

namespace Services {
namespace {

// What the file was when it was last read: read again when any of it changes.
struct FileStamp {
    std::string path;
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    std::uint64_t revision = 0; // changes made through Foundation::SettingsFile
    bool operator==(const FileStamp& o) const
    {
        return path == o.path && exists == o.exists && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               revision == o.revision;
    }
};

struct State {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>, std::less<>> overrides;
    std::map<std::string, std::string, std::less<>> file;
    std::optional<FileStamp> loaded;
};

State& state()
{
    // Allocated once and never deleted, so the state stays usable even from calls made while other
    // statics are being destroyed.
    static auto* instance = new State;
    return *instance;
}

std::string asText(const QJsonValue& value)
{
    if (value.isString()) return value.toString().toStdString();
    if (value.isBool()) return value.toBool() ? "true" : "false";
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers below 9e15 in magnitude print without a fraction, so 3.0 becomes "3";
        // other doubles use up to 17 significant digits, so 2.5 stays "2.5".
        if (d == static_cast<double>(static_cast<long long>(d)) && std::abs(d) < 9e15)
            return std::to_string(static_cast<long long>(d));
        return QString::number(d, 'g', 17).toStdString();
    }
    return {};
}

// Re-reads the file (through the platform's guarded settings reader) when its path, identity, size
// or modification time changed, or a change was made through it. Caller holds the mutex.
void refreshFile(State& s)
{
    FileStamp stamp;
    stamp.path = ServicesSettings::filePath();
    Foundation::SettingsFile& settings = Foundation::SettingsFile::at(stamp.path);
    stamp.revision = settings.revision();
    struct stat st {};
    if (::stat(stamp.path.c_str(), &st) == 0) {
        stamp.exists = true;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
    }
    // Same stamp as the last read: the cached members stay and the file is not read.
    if (s.loaded == stamp) return;
    s.loaded = stamp;
    // Cleared before reading so that members removed from the file also leave the cache.
    s.file.clear();
    const QJsonObject object = settings.read();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only string, Boolean and number members are kept; a key holding an array, object or null
        // is absent, so value() reports it unset.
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
    // setOverride never stores an empty optional, so any hit here is a set override, and it wins
    // over every other layer.
    if (auto it = s.overrides.find(key); it != s.overrides.end() && it->second) return it->second;
    if (envVar) {
        // An environment variable set to the empty string counts as unset and lets the file
        // answer.
        if (const char* env = std::getenv(envVar); env && *env) return std::string(env);
    }
    // The file is checked only when neither layer above answers, so an override or environment
    // value spares the stat call.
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
    // Matching ignores case, so "TRUE" and "On" count as true. A set text that matches neither
    // list, such as "2", gives the fallback and does not consult a lower layer.
    if (lower == "1" || lower == "true" || lower == "yes" || lower == "on") return true;
    if (lower == "0" || lower == "false" || lower == "no" || lower == "off") return false;
    return fallback;
}

std::optional<double> ServicesSettings::number(std::string_view key, const char* envVar)
{
    auto text = value(key, envVar);
    if (!text) return std::nullopt;
    bool ok = false;
    // Text that is not a number, such as a Boolean member read as "true", gives none; "1e3" gives
    // 1000.
    const double d = QString::fromStdString(*text).toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

void ServicesSettings::setOverride(std::string_view key, std::optional<std::string> value)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // None erases the key, so value() falls through to the environment and the file again.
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
    const QString k = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    return Foundation::SettingsFile::at(filePath()).update([&](QJsonObject& object) {
        // Stored as a JSON string even when it reads as a number or Boolean; value() returns the
        // same text either way, and refreshFile's stamp carries the reader's revision.
        if (value) object.insert(k, QString::fromStdString(*value));
        else object.remove(k);
    });
}

} // namespace Services
