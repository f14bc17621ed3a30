#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/DurableWrite.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/UTF8.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace Foundation {

// ---- The file format ----------------------------------------------------------------------
// A JSON object from key to typed value; every value is a one-member object naming its type:
//   {"bool": true} {"integer": "42"} {"real": 0.5} {"string": "x"} {"data": "<base64>"}
//   {"array": [<typed>...]} {"dictionary": {"key": <typed>...}}
// Integers are decimal strings so 64-bit values survive; non-finite reals are "nan"/"inf"/"-inf".

namespace {

QJsonValue encode(const PropertyValue& value)
{
    QJsonObject o;
    switch (value.type()) {
    case PropertyValue::Type::Bool: o.insert("bool", *value.asBool()); break;
    case PropertyValue::Type::Integer:
        o.insert("integer", QString::number(static_cast<qlonglong>(*value.asInteger())));
        break;
    case PropertyValue::Type::Double: {
        const double d = *value.asDouble();
        if (std::isnan(d)) o.insert("real", QStringLiteral("nan"));
        else if (std::isinf(d)) o.insert("real", d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        else o.insert("real", d);
        break;
    }
    case PropertyValue::Type::String: o.insert("string", QString::fromStdString(*value.asString())); break;
    case PropertyValue::Type::Data: {
        const Data& data = *value.asData();
        const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        o.insert("data", QString::fromLatin1(bytes.toBase64()));
        break;
    }
    case PropertyValue::Type::Array: {
        QJsonArray a;
        for (const auto& element : *value.asArray()) a.append(encode(element));
        o.insert("array", a);
        break;
    }
    case PropertyValue::Type::Dictionary: {
        QJsonObject d;
        for (const auto& [k, v] : *value.asDictionary()) d.insert(QString::fromStdString(k), encode(v));
        o.insert("dictionary", d);
        break;
    }
    }
    return o;
}

struct FormatError {};

PropertyDictionary decodeDictionary(const QJsonObject& object);

PropertyValue decode(const QJsonValue& json)
{
    if (!json.isObject()) throw FormatError{};
    const QJsonObject o = json.toObject();
    if (o.size() != 1) throw FormatError{};
    const QString type = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (type == "bool" && v.isBool()) return PropertyValue(v.toBool());
    if (type == "integer" && v.isString()) {
        bool ok = false;
        const qlonglong i = v.toString().toLongLong(&ok);
        if (!ok) throw FormatError{};
        return PropertyValue(static_cast<std::int64_t>(i));
    }
    if (type == "real") {
        if (v.isDouble()) return PropertyValue(v.toDouble());
        if (v.isString()) {
            const QString s = v.toString();
            if (s == "nan") return PropertyValue(std::nan(""));
            if (s == "inf") return PropertyValue(HUGE_VAL);
            if (s == "-inf") return PropertyValue(-HUGE_VAL);
        }
        throw FormatError{};
    }
    if (type == "string" && v.isString()) return PropertyValue(v.toString().toStdString());
    if (type == "data" && v.isString()) {
        auto result = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!result) throw FormatError{};
        return PropertyValue(Data(result.decoded.begin(), result.decoded.end()));
    }
    if (type == "array" && v.isArray()) {
        PropertyArray a;
        for (const auto& element : v.toArray()) a.push_back(decode(element));
        return PropertyValue(std::move(a));
    }
    if (type == "dictionary" && v.isObject()) return PropertyValue(decodeDictionary(v.toObject()));
    throw FormatError{};
}

PropertyDictionary decodeDictionary(const QJsonObject& object)
{
    PropertyDictionary d;
    for (auto it = object.begin(); it != object.end(); ++it) d.emplace(it.key().toStdString(), decode(it.value()));
    return d;
}

QJsonObject serialize(const PropertyDictionary& values)
{
    QJsonObject root;
    for (const auto& [k, v] : values) root.insert(QString::fromStdString(k), encode(v));
    return root;
}

constexpr auto kDebounce = std::chrono::milliseconds(200);
constexpr auto kRetry = std::chrono::seconds(5); // after a failed save, unless something changes

// Why `value` cannot be stored (empty when it can): strings and dictionary keys must be valid
// UTF-8 (the file is JSON text) and containers may not nest deeper than the reader takes back.
std::string refusal(const PropertyValue& value, int depth)
{
    switch (value.type()) {
    case PropertyValue::Type::String:
        return isValidUTF8(*value.asString()) ? std::string() : "a string is not valid UTF-8";
    case PropertyValue::Type::Array:
    case PropertyValue::Type::Dictionary:
        if (depth >= UserDefaults::kMaxNesting)
            return "arrays and dictionaries are nested deeper than " + std::to_string(UserDefaults::kMaxNesting) + " levels";
        if (const auto* a = value.asArray()) {
            for (const auto& element : *a)
                if (auto why = refusal(element, depth + 1); !why.empty()) return why;
        } else {
            for (const auto& [k, v] : *value.asDictionary()) {
                if (!isValidUTF8(k)) return "a dictionary key is not valid UTF-8";
                if (auto why = refusal(v, depth + 1); !why.empty()) return why;
            }
        }
        return {};
    default: return {};
    }
}

// What reading the file gave.
struct FileContents {
    enum class State { Missing, Unreadable, Damaged, Read } state = State::Missing;
    std::string problem;          // for Unreadable and Damaged
    QByteArray bytes;             // as read (Damaged, Read)
    PropertyDictionary values;    // Read: the entries that could be decoded
    QJsonObject rejected;         // Read: the entries that could not
};

FileContents readContents(const std::string& path)
{
    FileContents result;
    SettingsFileRead file = readSettingsFile(path);
    switch (file.state) {
    case SettingsFileRead::State::Missing: return result;
    case SettingsFileRead::State::Unreadable:
        result.state = FileContents::State::Unreadable;
        result.problem = file.problem;
        return result;
    case SettingsFileRead::State::Damaged:
        result.state = FileContents::State::Damaged;
        result.problem = "is not valid";
        result.bytes = QByteArray::fromStdString(file.bytes);
        return result;
    case SettingsFileRead::State::Read: break;
    }
    result.state = FileContents::State::Read;
    result.bytes = QByteArray::fromStdString(file.bytes);
    const QJsonObject& root = file.object;
    for (auto it = root.begin(); it != root.end(); ++it) {
        try {
            result.values.insert_or_assign(it.key().toStdString(), decode(it.value()));
        } catch (const FormatError&) {
            result.rejected.insert(it.key(), it.value());
        }
    }
    return result;
}

} // namespace

struct UserDefaults::Impl {
    std::string filePath;

    // A change not yet saved: the new value, or none for a removal; `sequence` tells a later
    // change of the same key from the one a save took.
    struct Change {
        std::optional<PropertyValue> value;
        std::uint64_t sequence;
    };

    mutable std::mutex mutex; // guards the values, the changes and the writer's state
    std::condition_variable changed;
    PropertyDictionary values;
    std::map<std::string, Change> pending;
    std::uint64_t sequence = 0;
    bool fileUnreadable = false; // the file exists but cannot be read: never written over
    bool rewriteFile = false;    // entries were set aside: write the file without them
    bool stopping = false;

    std::mutex writeMutex; // one save at a time
    std::thread writer;
    std::string lastFailure; // the cause of the last failed save, logged once
    // Another process kept the file's lock through a whole wait: later saves try it without
    // waiting until one gets it, except the one made before the program quits.
    bool lockTimedOut = false;
    bool quitSaveWaited = false; // that save has waited once already
    QJsonObject alreadySetAside; // unreadable entries kept apart since the file was last written

    explicit Impl(std::string path) : filePath(std::move(path)) {}

    bool dirty() const { return !pending.empty() || rewriteFile; }

    // Moves the damaged file aside under a free name. Called with writeMutex held.
    void setDamagedFileAside(const std::string& problem)
    {
        std::string failure;
        const std::string aside = moveDamagedFileAside(filePath, &failure);
        if (!aside.empty()) {
            log("Defaults file " + filePath + " " + problem + "; moved to " + aside + ", starting empty");
            platformLog("settings", filePath + " is damaged; kept as " + aside);
        } else {
            log("Defaults file " + filePath + " " + problem + " and could not be moved aside (" + failure +
                "); starting empty");
        }
    }

    // Keeps the entries that could not be read in a file of their own (each once: the file still
    // holds them until it is next written). Called with writeMutex held.
    void setRejectedEntriesAside(QJsonObject rejected)
    {
        for (auto it = alreadySetAside.begin(); it != alreadySetAside.end(); ++it)
            if (rejected.value(it.key()) == it.value()) rejected.remove(it.key());
        if (rejected.isEmpty()) return;
        for (auto it = rejected.begin(); it != rejected.end(); ++it) alreadySetAside.insert(it.key(), it.value());
        const std::string aside = freeAsideName(filePath, ".rejected");
        const std::string failure =
            writeDurably(aside, QJsonDocument(rejected).toJson(QJsonDocument::Indented).toStdString());
        for (auto it = rejected.begin(); it != rejected.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (failure.empty())
                log("Defaults file " + filePath + ": the value of \"" + key + "\" cannot be read; set aside in " + aside);
            else
                log("Defaults file " + filePath + ": the value of \"" + key + "\" cannot be read and is dropped (" +
                    failure + ")");
        }
    }

    void load()
    {
        std::lock_guard writeLock(writeMutex);
        FileContents contents = readContents(filePath);
        switch (contents.state) {
        case FileContents::State::Missing: return;
        case FileContents::State::Unreadable: {
            log("Defaults file " + filePath + " cannot be read (" + contents.problem +
                "); it is left in place and settings are kept in memory only");
            std::lock_guard lock(mutex);
            fileUnreadable = true;
            return;
        }
        case FileContents::State::Damaged: setDamagedFileAside(contents.problem); return;
        case FileContents::State::Read: break;
        }
        std::lock_guard lock(mutex);
        values = std::move(contents.values);
        if (!contents.rejected.isEmpty()) {
            setRejectedEntriesAside(contents.rejected);
            rewriteFile = true;
            changed.notify_all();
        }
    }

    void reportFailure(const std::string& failure, bool always)
    {
        if (always || failure != lastFailure) log("Could not write defaults file " + filePath + ": " + failure);
        lastFailure = failure;
    }

    // Saves this store's changes, merged into what the file holds now. Returns false on failure.
    // `beforeQuit`: the last save of this store, which waits for a held lock even after a time-out.
    bool flush(bool explicitRequest, bool beforeQuit = false)
    {
        std::lock_guard writeLock(writeMutex);
        std::map<std::string, Change> taken;
        {
            std::lock_guard lock(mutex);
            if (!dirty()) return true;
            if (fileUnreadable) {
                reportFailure("the existing file cannot be read and is not written over", explicitRequest);
                return false;
            }
            taken = pending;
        }
        bool wait = !lockTimedOut;
        if (beforeQuit && !quitSaveWaited) {
            wait = true;
            quitSaveWaited = true;
        }
        FileLock fileLock(filePath, wait ? kLockWaitSeconds : 0.0);
        if (fileLock.timedOut()) {
            // The file stays as it is; the changes stay pending (and readable) for the next save.
            // A line for each wait given up, and for a save asked for that did not wait (but not
            // for the second save before quitting, which does not wait).
            const bool firstTimeOut = !lockTimedOut;
            lockTimedOut = true;
            reportFailure("another process holds " + filePath + ".lock; the file is kept as it is and the changes " +
                              "stay pending",
                          firstTimeOut || (beforeQuit ? wait : explicitRequest));
            return false;
        }
        lockTimedOut = false;
        quitSaveWaited = false;
        FileContents contents = readContents(filePath);
        if (contents.state == FileContents::State::Unreadable) {
            reportFailure("the existing file cannot be read (" + contents.problem + ") and is not written over",
                          explicitRequest);
            return false;
        }
        if (contents.state == FileContents::State::Damaged) setDamagedFileAside(contents.problem);
        if (!contents.rejected.isEmpty()) setRejectedEntriesAside(contents.rejected);
        PropertyDictionary merged = std::move(contents.values);
        for (const auto& [key, change] : taken) {
            if (change.value) merged.insert_or_assign(key, *change.value);
            else merged.erase(key);
        }
        std::string failure;
        const std::string text = settingsFileText(serialize(merged), &failure);
        if (failure.empty()) failure = writeDurably(filePath, text);
        if (!failure.empty()) {
            reportFailure(failure, explicitRequest);
            return false;
        }
        lastFailure.clear();
        alreadySetAside = {};
        std::lock_guard lock(mutex);
        for (const auto& [key, change] : taken) {
            auto it = pending.find(key);
            if (it != pending.end() && it->second.sequence == change.sequence) pending.erase(it);
        }
        rewriteFile = false;
        // What the file holds now, with the changes made while it was written on top.
        values = std::move(merged);
        for (const auto& [key, change] : pending) {
            if (change.value) values.insert_or_assign(key, *change.value);
            else values.erase(key);
        }
        return true;
    }

    // The writer thread: after a change, waits for the debounce interval, then saves.
    void writeLoop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || dirty(); });
            if (stopping) return;
            changed.wait_for(lock, kDebounce, [&] { return stopping; });
            if (stopping) return; // the destructor writes what is left
            const std::uint64_t before = sequence;
            lock.unlock();
            const bool ok = flush(false);
            lock.lock();
            if (!ok) {
                // Do not spin on a failing disk: try again after a while, or after the next change.
                changed.wait_for(lock, kRetry, [&] { return stopping || sequence != before; });
            }
        }
    }

    void startWriter()
    {
        writer = std::thread([this] { writeLoop(); });
    }

    void stopWriter()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (writer.joinable()) writer.join();
        std::lock_guard lock(mutex);
        stopping = false;
    }

    // Records a change; called with `mutex` held.
    void recordChange(const std::string& key, std::optional<PropertyValue> value)
    {
        if (value) values.insert_or_assign(key, *value);
        else values.erase(key);
        pending.insert_or_assign(key, Change{std::move(value), ++sequence});
        changed.notify_all();
    }

    void reset()
    {
        values.clear();
        pending.clear();
        fileUnreadable = false;
        rewriteFile = false;
        lastFailure.clear();
        alreadySetAside = {};
        lockTimedOut = false;
        quitSaveWaited = false;
    }

    // A copy of the value at `key` when `get` finds one of its type there, else none.
    template <class T>
    std::optional<T> typedValue(const std::string& key, const T* (PropertyValue::*get)() const) const
    {
        std::lock_guard lock(mutex);
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        const T* value = (it->second.*get)();
        if (!value) return std::nullopt;
        return *value;
    }
};

namespace {
std::string standardPath()
{
    return AppDirectories::library() + "/Preferences/defaults.json";
}
} // namespace

UserDefaults& UserDefaults::standard()
{
    // Process-wide and never destroyed (threads may still use it while the process exits);
    // what is pending is written at normal exit.
    static UserDefaults* store = [] {
        auto* s = new UserDefaults(standardPath());
        std::atexit([] { standard().synchronizeBeforeQuit(); });
        return s;
    }();
    return *store;
}

void UserDefaults::resetStandardForTesting()
{
    UserDefaults& store = standard();
    Impl& d = *store.impl_;
    d.stopWriter();
    {
        std::lock_guard writeLock(d.writeMutex);
        std::lock_guard lock(d.mutex);
        d.reset();
        d.filePath = standardPath();
    }
    d.load();
    d.startWriter();
}

void UserDefaults::clearForTesting()
{
    impl_->stopWriter();
    {
        std::lock_guard writeLock(impl_->writeMutex);
        std::lock_guard lock(impl_->mutex);
        impl_->reset();
        QFile::remove(QString::fromStdString(impl_->filePath));
    }
    impl_->startWriter();
}

UserDefaults::UserDefaults(std::string filePath) : impl_(std::make_unique<Impl>(std::move(filePath)))
{
    impl_->load();
    impl_->startWriter();
}

UserDefaults::~UserDefaults()
{
    impl_->stopWriter();
    impl_->flush(false, /*beforeQuit=*/true);
}

const std::string& UserDefaults::filePath() const
{
    return impl_->filePath;
}

std::optional<PropertyValue> UserDefaults::object(const std::string& key) const
{
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    auto v = object(key);
    return v ? v->boolValue().value_or(false) : false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const
{
    auto v = object(key);
    return v ? v->integerValue().value_or(0) : 0;
}

float UserDefaults::floatForKey(const std::string& key) const
{
    return static_cast<float>(doubleForKey(key));
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    auto v = object(key);
    return v ? v->numberValue().value_or(0.0) : 0.0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    auto v = object(key);
    if (!v) return std::nullopt;
    switch (v->type()) {
    case PropertyValue::Type::String: return *v->asString();
    case PropertyValue::Type::Bool: return std::string(*v->asBool() ? "1" : "0");
    case PropertyValue::Type::Integer: return std::to_string(*v->asInteger());
    case PropertyValue::Type::Double: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", *v->asDouble());
        return std::string(buffer);
    }
    default: return std::nullopt;
    }
}

std::optional<PropertyArray> UserDefaults::arrayForKey(const std::string& key) const
{
    return impl_->typedValue(key, &PropertyValue::asArray);
}

std::optional<PropertyDictionary> UserDefaults::dictionaryForKey(const std::string& key) const
{
    return impl_->typedValue(key, &PropertyValue::asDictionary);
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const
{
    return impl_->typedValue(key, &PropertyValue::asData);
}

bool UserDefaults::set(const std::string& key, PropertyValue value)
{
    std::string why = isValidUTF8(key) ? refusal(value, 0) : "the key is not valid UTF-8";
    if (!why.empty()) {
        const std::string shown = isValidUTF8(key) ? "\"" + key + "\"" : "a key";
        log("Defaults: value for " + shown + " not stored: " + why);
        return false;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->recordChange(key, std::move(value));
    return true;
}

void UserDefaults::removeObject(const std::string& key)
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->values.contains(key) || impl_->pending.contains(key)) impl_->recordChange(key, std::nullopt);
}

bool UserDefaults::synchronize()
{
    return impl_->flush(true);
}

bool UserDefaults::synchronizeBeforeQuit()
{
    return impl_->flush(true, /*beforeQuit=*/true);
}

} // namespace Foundation
