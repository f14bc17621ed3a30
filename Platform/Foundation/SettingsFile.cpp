#include "Platform/Foundation/SettingsFile.h"

#include "Platform/Foundation/DurableWrite.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/RegularFile.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace Foundation {
namespace {

constexpr std::size_t kDefaultCap = 1024 * 1024;
std::atomic<std::size_t> gCap{kDefaultCap};

void logSettings(const std::string& line)
{
    platformLog("settings", line);
}

// The problem last logged for each file, so a file read again and again is reported once.
std::mutex gReportedMutex;
std::map<std::string, std::string>& reported()
{
    static auto* map = new std::map<std::string, std::string>;
    return *map;
}

void reportOnce(const std::string& path, const std::string& problem, const std::string& line)
{
    {
        std::lock_guard lock(gReportedMutex);
        auto& last = reported()[path];
        if (last == problem) return;
        last = problem;
    }
    logSettings(line);
}

void forgetReport(const std::string& path)
{
    std::lock_guard lock(gReportedMutex);
    reported().erase(path);
}

} // namespace

std::size_t settingsFileSizeCap()
{
    return gCap.load();
}

void setSettingsFileSizeCapForTesting(std::size_t bytes)
{
    gCap = bytes ? bytes : kDefaultCap;
}

SettingsFileRead readSettingsFile(const std::string& path)
{
    SettingsFileRead result;
    const std::size_t cap = settingsFileSizeCap();
    RegularFileContents file = readRegularFile(path, cap);
    if (file.error == ENOENT) {
        forgetReport(path);
        return result;
    }
    if (!file.read()) {
        result.state = SettingsFileRead::State::Unreadable;
        if (file.notRegular) result.problem = "it is not a regular file";
        else if (file.tooLarge) result.problem = "it is larger than " + std::to_string(cap) + " bytes";
        else result.problem = std::strerror(file.error);
        reportOnce(path, result.problem,
                   path + " cannot be read (" + result.problem + "); it is left in place and its defaults are used");
        return result;
    }
    result.bytes = std::move(file.bytes);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(result.bytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        result.state = SettingsFileRead::State::Damaged;
        if (parseError.error != QJsonParseError::NoError)
            result.problem = parseError.errorString().toStdString() + " at offset " + std::to_string(parseError.offset);
        else
            result.problem = "it is not a JSON object";
        reportOnce(path, "damaged " + std::to_string(std::hash<std::string>{}(result.bytes)),
                   path + " is damaged (" + result.problem + "); its defaults are used");
        return result;
    }
    forgetReport(path);
    result.state = SettingsFileRead::State::Read;
    result.object = doc.object();
    return result;
}

std::string settingsFileText(const QJsonObject& object, std::string* failure)
{
    const std::size_t cap = settingsFileSizeCap();
    const QJsonDocument doc(object);
    QByteArray text = doc.toJson(QJsonDocument::Indented);
    if (static_cast<std::size_t>(text.size()) > cap) text = doc.toJson(QJsonDocument::Compact);
    if (static_cast<std::size_t>(text.size()) > cap) {
        if (failure)
            *failure = "the settings take " + std::to_string(text.size()) + " bytes, more than the " +
                       std::to_string(cap) + " a settings file may hold";
        return {};
    }
    return text.toStdString();
}

struct SettingsFile::Impl {
    std::mutex mutex; // one update at a time in this process
    std::optional<QJsonObject> memory; // the file cannot be read: what this run keeps instead
    std::atomic<std::uint64_t> revision{0};
};

namespace {
std::mutex gInstancesMutex;
std::map<std::string, SettingsFile*>& instances()
{
    static auto* map = new std::map<std::string, SettingsFile*>;
    return *map;
}
} // namespace

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {}

SettingsFile& SettingsFile::at(const std::string& path)
{
    std::lock_guard lock(gInstancesMutex);
    auto& slot = instances()[path];
    // Never destroyed: callers keep the reference, and there are only a handful of files.
    if (!slot) slot = new SettingsFile(path);
    return *slot;
}

QJsonObject SettingsFile::read()
{
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->memory) return *impl_->memory;
    }
    SettingsFileRead contents = readSettingsFile(path_);
    return contents.state == SettingsFileRead::State::Read ? contents.object : QJsonObject();
}

bool SettingsFile::update(const std::function<void(QJsonObject&)>& change)
{
    std::lock_guard lock(impl_->mutex);
    ++impl_->revision;
    if (impl_->memory) {
        change(*impl_->memory);
        return false;
    }
    FileLock fileLock(path_);
    SettingsFileRead contents = readSettingsFile(path_);
    switch (contents.state) {
    case SettingsFileRead::State::Unreadable:
        logSettings(path_ + " cannot be read (" + contents.problem +
                    "); it is not written over and changes are kept in memory for this run");
        impl_->memory = QJsonObject();
        change(*impl_->memory);
        return false;
    case SettingsFileRead::State::Damaged: {
        std::string failure;
        const std::string aside = moveDamagedFileAside(path_, &failure);
        if (aside.empty()) {
            // Writing now would lose the only copy: keep the change for this run instead.
            logSettings(path_ + " is damaged and could not be moved aside (" + failure +
                        "); it is not written over and changes are kept in memory for this run");
            impl_->memory = QJsonObject();
            change(*impl_->memory);
            return false;
        }
        logSettings(path_ + " is damaged (" + contents.problem + "); kept as " + aside);
        break;
    }
    case SettingsFileRead::State::Missing:
    case SettingsFileRead::State::Read: break;
    }
    QJsonObject object = std::move(contents.object);
    change(object);
    std::string failure;
    const std::string text = settingsFileText(object, &failure);
    if (failure.empty()) failure = writeDurably(path_, text);
    if (!failure.empty()) {
        logSettings("could not write " + path_ + ": " + failure + "; the old file is kept");
        return false;
    }
    return true;
}

std::uint64_t SettingsFile::revision() const
{
    return impl_->revision.load();
}

void SettingsFile::resetForTesting()
{
    std::lock_guard lock(gInstancesMutex);
    for (auto& [path, file] : instances()) {
        std::lock_guard fileLock(file->impl_->mutex);
        file->impl_->memory.reset();
        ++file->impl_->revision; // a reader keeping a copy reads the file again
        forgetReport(path);
    }
}

} // namespace Foundation
