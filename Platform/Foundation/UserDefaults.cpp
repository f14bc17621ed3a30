#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

QByteArray serialize(const PropertyDictionary& values)
{
    QJsonObject root;
    for (const auto& [k, v] : values) root.insert(QString::fromStdString(k), encode(v));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

constexpr auto kDebounce = std::chrono::milliseconds(200);

} // namespace

struct UserDefaults::Impl {
    std::string filePath;

    mutable std::mutex mutex; // guards the values and the writer's state
    std::condition_variable changed;
    PropertyDictionary values;
    std::uint64_t generation = 0; // bumped by every change
    std::uint64_t written = 0;    // generation last on disk
    bool stopping = false;

    std::mutex writeMutex; // one writer of the file at a time, snapshots in order
    std::thread writer;

    explicit Impl(std::string path) : filePath(std::move(path)) {}

    void load()
    {
        QFile file(QString::fromStdString(filePath));
        if (!file.exists()) return;
        std::string problem;
        if (!file.open(QIODevice::ReadOnly)) {
            problem = "cannot be read";
        } else {
            const QByteArray bytes = file.readAll();
            file.close();
            QJsonParseError parseError{};
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
            if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
                problem = "is not valid";
            } else {
                try {
                    values = decodeDictionary(doc.object());
                    return;
                } catch (const FormatError&) {
                    problem = "holds a value of unknown type";
                }
            }
        }
        values.clear();
        const std::string aside = filePath + ".corrupt";
        QFile::remove(QString::fromStdString(aside));
        if (QFile::rename(QString::fromStdString(filePath), QString::fromStdString(aside))) {
            log("Defaults file " + filePath + " " + problem + "; moved to " + aside + ", starting empty");
        } else {
            log("Defaults file " + filePath + " " + problem + " and could not be moved aside; starting empty");
        }
    }

    // Writes the current values if they changed since the last write. Returns false on failure.
    bool flush()
    {
        std::lock_guard writeLock(writeMutex);
        QByteArray bytes;
        std::uint64_t snapshot;
        {
            std::lock_guard lock(mutex);
            if (written == generation) return true;
            snapshot = generation;
            bytes = serialize(values);
        }
        const QString path = QString::fromStdString(filePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path); // a temporary file renamed over the old one on commit
        bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        if (ok) {
            ok = file.commit();
        } else {
            file.cancelWriting();
        }
        if (!ok) {
            log("Could not write defaults file " + filePath + ": " + file.errorString().toStdString());
            return false;
        }
        std::lock_guard lock(mutex);
        if (snapshot > written) written = snapshot;
        return true;
    }

    // The writer thread: after a change, waits for the debounce interval, then writes.
    void writeLoop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || written != generation; });
            if (stopping) return;
            changed.wait_for(lock, kDebounce, [&] { return stopping; });
            if (stopping) return; // the destructor writes what is left
            lock.unlock();
            flush();
            lock.lock();
            if (written != generation) {
                // The write failed or more changed meanwhile; do not spin on a failing disk.
                changed.wait_for(lock, kDebounce, [&] { return stopping; });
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

    void markChanged()
    {
        ++generation;
        changed.notify_all();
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
        std::atexit([] { standard().synchronize(); });
        return s;
    }();
    return *store;
}

void UserDefaults::resetStandardForTesting()
{
    UserDefaults& store = standard();
    Impl& d = *store.impl_;
    d.stopWriter();
    std::lock_guard writeLock(d.writeMutex);
    {
        std::lock_guard lock(d.mutex);
        d.values.clear();
        d.generation = d.written = 0;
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
        impl_->values.clear();
        impl_->written = impl_->generation;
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
    impl_->flush();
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

void UserDefaults::set(const std::string& key, PropertyValue value)
{
    std::lock_guard lock(impl_->mutex);
    impl_->values.insert_or_assign(key, std::move(value));
    impl_->markChanged();
}

void UserDefaults::removeObject(const std::string& key)
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->values.erase(key) > 0) impl_->markChanged();
}

bool UserDefaults::synchronize()
{
    return impl_->flush();
}

} // namespace Foundation
