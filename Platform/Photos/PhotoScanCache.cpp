/*
 * Keeps probe results per file path in a mutex-guarded ordered map and persists them as one
 * compact JSON object keyed by path. load replaces everything from the file, and lookup hits only
 * when size and modification time match exactly. store and pruneUnder mark the map changed, and
 * saveIfChanged writes only when that mark is set.
 */
#include "PhotoScanCache.h"

#include "Platform/Foundation/PlatformLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <filesystem>

namespace Photos::detail {

PhotoScanCache::PhotoScanCache(std::string filePath) : filePath_(std::move(filePath)) {}

void PhotoScanCache::load()
{
    std::lock_guard lock(mutex_);
    // The map is cleared first so a missing, unreadable or damaged file leaves an empty, unchanged
    // cache.
    entries_.clear();
    changed_ = false;
    QFile file(QString::fromStdString(filePath_));
    if (!file.open(QIODevice::ReadOnly)) return;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Foundation::platformLog("Photos", "scan cache " + filePath_ + " is damaged; starting afresh");
        return;
    }
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Entry entry;
        entry.stamp.size = static_cast<std::uint64_t>(o.value("size").toDouble());
        // The modification time is kept as text so all 64 bits survive; a JSON number is a double,
        // exact only up to 2^53.
        entry.stamp.modificationNanoseconds = o.value("mtime").toString().toLongLong();
        entry.probe.mediaType = static_cast<AssetMediaType>(o.value("type").toInt());
        entry.probe.failureReason = o.value("failure").toString().toStdString();
        entry.probe.pixelWidth = o.value("width").toInt();
        entry.probe.pixelHeight = o.value("height").toInt();
        entry.probe.duration = o.value("duration").toDouble();
        // Without the key, the creation date stays empty.
        if (o.contains("created")) entry.probe.creationDate = o.value("created").toDouble();
        entry.probe.isAnimated = o.value("animated").toBool();
        entries_[it.key().toStdString()] = std::move(entry);
    }
}

bool PhotoScanCache::saveIfChanged()
{
    std::lock_guard lock(mutex_);
    // When nothing changed, the file is left untouched and counts as saved.
    if (!changed_) return true;
    QJsonObject root;
    for (const auto& [path, entry] : entries_) {
        QJsonObject o;
        o["size"] = static_cast<double>(entry.stamp.size);
        o["mtime"] = QString::number(entry.stamp.modificationNanoseconds);
        o["type"] = static_cast<int>(entry.probe.mediaType);
        if (!entry.probe.failureReason.empty()) o["failure"] = QString::fromStdString(entry.probe.failureReason);
        o["width"] = entry.probe.pixelWidth;
        o["height"] = entry.probe.pixelHeight;
        o["duration"] = entry.probe.duration;
        if (entry.probe.creationDate) o["created"] = *entry.probe.creationDate;
        o["animated"] = entry.probe.isAnimated;
        root[QString::fromStdString(path)] = o;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(filePath_).parent_path(), ignored);
    QSaveFile file(QString::fromStdString(filePath_));
    // QSaveFile writes a temporary file and renames it on commit, so a failure leaves the previous
    // file intact. changed_ stays set, and the next call tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit()) {
        Foundation::platformLog("Photos", "scan cache " + filePath_ + " cannot be written");
        return false;
    }
    changed_ = false;
    return true;
}

std::optional<ProbedFile> PhotoScanCache::lookup(const std::string& path, const FileStamp& stamp) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    // A path whose size or modification time differs counts as a miss, so edited files are probed
    // again.
    if (it == entries_.end() || !(it->second.stamp == stamp)) return std::nullopt;
    return it->second.probe;
}

void PhotoScanCache::store(const std::string& path, const FileStamp& stamp, const ProbedFile& probe)
{
    std::lock_guard lock(mutex_);
    entries_[path] = Entry{stamp, probe};
    changed_ = true;
}

void PhotoScanCache::pruneUnder(const std::string& prefix, const std::map<std::string, bool>& seen)
{
    std::lock_guard lock(mutex_);
    // Keys sharing a prefix are contiguous in the ordered map, so the walk starts at lower_bound
    // and stops at the first key without the prefix. Only a key's presence in `seen` counts, not
    // its bool.
    for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.starts_with(prefix);) {
        if (!seen.contains(it->first)) {
            it = entries_.erase(it);
            changed_ = true;
        } else {
            ++it;
        }
    }
}

std::size_t PhotoScanCache::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace Photos::detail
