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
#include <vector>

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

// Members changed while the file's lock was held elsewhere: a value, or none for a removal.
using UnwrittenMembers = std::map<QString, std::optional<QJsonValue>>;

namespace {

void applyUnwritten(const UnwrittenMembers& unwritten, QJsonObject& object)
{
    for (const auto& [key, value] : unwritten) {
        if (value) object.insert(key, *value);
        else object.remove(key);
    }
}

// Records in `unwritten` every member that `after` changes from `before`.
void recordChanges(const QJsonObject& before, const QJsonObject& after, UnwrittenMembers& unwritten)
{
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value()) unwritten[it.key()] = it.value();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) unwritten[it.key()] = std::nullopt;
}

} // namespace

struct SettingsFile::Impl {
    std::mutex mutex; // one update at a time in this process
    std::optional<QJsonObject> memory; // the file cannot be read: what this run keeps instead
    std::atomic<std::uint64_t> revision{0};
    // Another process kept the lock through a whole wait: the changes since, merged into the next
    // write, which tries the lock without waiting until one gets it.
    UnwrittenMembers unwritten;
    bool lockTimedOut = false;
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
    UnwrittenMembers unwritten;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->memory) return *impl_->memory;
        unwritten = impl_->unwritten;
    }
    // Reading takes no lock: a write replaces the file whole, by a rename.
    SettingsFileRead contents = readSettingsFile(path_);
    QJsonObject object = contents.state == SettingsFileRead::State::Read ? contents.object : QJsonObject();
    applyUnwritten(unwritten, object);
    return object;
}

bool SettingsFile::update(const std::function<void(QJsonObject&)>& change)
{
    std::lock_guard lock(impl_->mutex);
    ++impl_->revision;
    return save(change, /*beforeQuit=*/false);
}

bool SettingsFile::save(const std::function<void(QJsonObject&)>& change, bool beforeQuit)
{
    Impl& d = *impl_;
    if (d.memory) {
        change(*d.memory);
        return false;
    }
    FileLock fileLock(path_, d.lockTimedOut && !beforeQuit ? 0.0 : kLockWaitSeconds);
    if (fileLock.timedOut()) {
        // The file stays as it is; the change is kept for the next write (and for reads meanwhile).
        const SettingsFileRead now = readSettingsFile(path_);
        QJsonObject before = now.state == SettingsFileRead::State::Read ? now.object : QJsonObject();
        applyUnwritten(d.unwritten, before);
        QJsonObject after = before;
        change(after);
        recordChanges(before, after, d.unwritten);
        if (beforeQuit)
            logSettings("could not write " + path_ + ": another process still holds " + path_ +
                        ".lock; the changes not written since are lost");
        else if (!d.lockTimedOut)
            logSettings("could not write " + path_ + ": another process has held " + path_ + ".lock for " +
                        std::to_string(static_cast<int>(kLockWaitSeconds)) +
                        " s; the file is kept as it is and the change goes into the next write");
        d.lockTimedOut = true;
        return false;
    }
    d.lockTimedOut = false;
    // The file is not written over this run: its values live in memory, with the changes not yet
    // written and this one.
    const auto keepInMemory = [&] {
        d.memory = QJsonObject();
        applyUnwritten(d.unwritten, *d.memory);
        d.unwritten.clear();
        change(*d.memory);
        return false;
    };
    SettingsFileRead contents = readSettingsFile(path_);
    switch (contents.state) {
    case SettingsFileRead::State::Unreadable:
        logSettings(path_ + " cannot be read (" + contents.problem +
                    "); it is not written over and changes are kept in memory for this run");
        return keepInMemory();
    case SettingsFileRead::State::Damaged: {
        std::string failure;
        const std::string aside = moveDamagedFileAside(path_, &failure);
        if (aside.empty()) {
            // Writing now would lose the only copy: keep the change for this run instead.
            logSettings(path_ + " is damaged and could not be moved aside (" + failure +
                        "); it is not written over and changes are kept in memory for this run");
            return keepInMemory();
        }
        logSettings(path_ + " is damaged (" + contents.problem + "); kept as " + aside);
        break;
    }
    case SettingsFileRead::State::Missing:
    case SettingsFileRead::State::Read: break;
    }
    QJsonObject object = std::move(contents.object);
    applyUnwritten(d.unwritten, object);
    change(object);
    std::string failure;
    const std::string text = settingsFileText(object, &failure);
    if (failure.empty()) failure = writeDurably(path_, text);
    if (!failure.empty()) {
        logSettings("could not write " + path_ + ": " + failure + "; the old file is kept");
        return false;
    }
    d.unwritten.clear();
    return true;
}

void SettingsFile::saveBeforeQuit()
{
    std::vector<SettingsFile*> files;
    {
        std::lock_guard lock(gInstancesMutex);
        for (auto& [path, file] : instances()) files.push_back(file);
    }
    for (SettingsFile* file : files) {
        std::lock_guard lock(file->impl_->mutex);
        if (file->impl_->unwritten.empty()) continue;
        file->save([](QJsonObject&) {}, /*beforeQuit=*/true);
    }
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
        file->impl_->unwritten.clear();
        file->impl_->lockTimedOut = false;
        ++file->impl_->revision; // a reader keeping a copy reads the file again
        forgetReport(path);
    }
}

} // namespace Foundation
