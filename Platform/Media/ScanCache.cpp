#include "ScanCache.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Media {

namespace {

constexpr char kMagic[8] = {'T', 'B', 'M', 'L', 'C', 'v', '1', '\n'};

enum Flags : std::uint8_t {
    IsAudio = 1 << 0,
    HasTitle = 1 << 1,
    HasArtist = 1 << 2,
    HasAlbum = 1 << 3,
    HasPicture = 1 << 4,
    HasDuration = 1 << 5,
};

class Writer {
public:
    template <class T> void put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    void putString(const std::string& text)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }
    const std::string& bytes() const { return out_; }
    void append(const char* data, std::size_t size) { out_.append(data, size); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    template <class T> bool get(T& value)
    {
        if (bytes_.size() - position_ < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + position_, sizeof(T));
        position_ += sizeof(T);
        return true;
    }
    bool getString(std::string& text)
    {
        std::uint32_t size = 0;
        if (!get(size) || bytes_.size() - position_ < size) {
            return false;
        }
        text.assign(bytes_.data() + position_, size);
        position_ += size;
        return true;
    }
    bool skipMagic()
    {
        if (bytes_.size() < sizeof kMagic || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) {
            return false;
        }
        position_ = sizeof kMagic;
        return true;
    }
    bool atEnd() const { return position_ == bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t position_ = 0;
};

bool readEntry(Reader& reader, std::string& path, CachedFile& entry)
{
    std::uint8_t flags = 0;
    if (!reader.getString(path) || !reader.get(entry.stamp.size) || !reader.get(entry.stamp.modificationNanoseconds) ||
        !reader.get(flags)) {
        return false;
    }
    entry.probe.isAudio = flags & IsAudio;
    entry.probe.tags.hasEmbeddedPicture = flags & HasPicture;
    auto optionalText = [&](Flags flag, std::optional<std::string>& into) {
        if (!(flags & flag)) {
            return true;
        }
        std::string text;
        if (!reader.getString(text)) {
            return false;
        }
        into = std::move(text);
        return true;
    };
    if (!optionalText(HasTitle, entry.probe.tags.title) || !optionalText(HasArtist, entry.probe.tags.artist) ||
        !optionalText(HasAlbum, entry.probe.tags.albumTitle)) {
        return false;
    }
    if (flags & HasDuration) {
        double seconds = 0;
        if (!reader.get(seconds)) {
            return false;
        }
        entry.playbackDuration = seconds;
    }
    return reader.getString(entry.probe.failureReason);
}

void writeEntry(Writer& writer, const std::string& path, const CachedFile& entry)
{
    const auto& tags = entry.probe.tags;
    std::uint8_t flags = (entry.probe.isAudio ? IsAudio : 0) | (tags.title ? HasTitle : 0) |
                         (tags.artist ? HasArtist : 0) | (tags.albumTitle ? HasAlbum : 0) |
                         (tags.hasEmbeddedPicture ? HasPicture : 0) | (entry.playbackDuration ? HasDuration : 0);
    writer.putString(path);
    writer.put(entry.stamp.size);
    writer.put(entry.stamp.modificationNanoseconds);
    writer.put(flags);
    if (tags.title) writer.putString(*tags.title);
    if (tags.artist) writer.putString(*tags.artist);
    if (tags.albumTitle) writer.putString(*tags.albumTitle);
    if (entry.playbackDuration) writer.put(*entry.playbackDuration);
    writer.putString(entry.probe.failureReason);
}

} // namespace

ScanCache::ScanCache(std::string filePath) : filePath_(std::move(filePath)) {}

void ScanCache::load()
{
    std::map<std::string, CachedFile> loaded;
    std::ifstream in(filePath_, std::ios::binary);
    if (in) {
        std::ostringstream contents;
        contents << in.rdbuf();
        const std::string bytes = contents.str();
        Reader reader(bytes);
        std::uint32_t count = 0;
        bool ok = reader.skipMagic() && reader.get(count);
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            std::string path;
            CachedFile entry;
            ok = readEntry(reader, path, entry);
            if (ok) {
                loaded.emplace(std::move(path), std::move(entry));
            }
        }
        if (!ok || !reader.atEnd()) {
            Foundation::log("Media: the music library cache is damaged; the library is read again");
            loaded.clear();
        }
    }
    std::lock_guard lock(mutex_);
    entries_ = std::move(loaded);
    changed_ = false;
}

bool ScanCache::saveIfChanged()
{
    Writer writer;
    {
        std::lock_guard lock(mutex_);
        if (!changed_) {
            return true;
        }
        writer.append(kMagic, sizeof kMagic);
        writer.put<std::uint32_t>(static_cast<std::uint32_t>(entries_.size()));
        for (const auto& [path, entry] : entries_) {
            writeEntry(writer, path, entry);
        }
        changed_ = false;
    }
    static std::atomic<unsigned> counter{0};
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(fs::path(filePath_).parent_path(), error);
    const std::string temporary =
        filePath_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(writer.bytes().data(), static_cast<std::streamsize>(writer.bytes().size()));
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            Foundation::log("Media: could not write the music library cache " + filePath_);
            std::lock_guard lock(mutex_);
            changed_ = true;
            return false;
        }
    }
    fs::rename(temporary, filePath_, error);
    if (error) {
        fs::remove(temporary, error);
        Foundation::log("Media: could not write the music library cache " + filePath_);
        std::lock_guard lock(mutex_);
        changed_ = true;
        return false;
    }
    return true;
}

void ScanCache::saveSoon()
{
    {
        std::lock_guard lock(mutex_);
        if (savePending_) {
            return;
        }
        savePending_ = true;
    }
    std::weak_ptr<ScanCache> weak = weak_from_this();
    Foundation::DispatchQueue::global(Foundation::QualityOfService::Background).async([weak] {
        if (auto self = weak.lock()) {
            {
                std::lock_guard lock(self->mutex_);
                self->savePending_ = false;
            }
            self->saveIfChanged();
        }
    });
}

std::optional<CachedFile> ScanCache::lookup(const std::string& path, const FileStamp& stamp) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !(it->second.stamp == stamp)) {
        return std::nullopt;
    }
    return it->second;
}

void ScanCache::store(const std::string& path, CachedFile entry)
{
    std::lock_guard lock(mutex_);
    entries_[path] = std::move(entry);
    changed_ = true;
}

void ScanCache::storeDuration(const std::string& path, const FileStamp& stamp, double seconds)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.stamp == stamp) {
        it->second.playbackDuration = seconds;
        changed_ = true;
    }
}

std::size_t ScanCache::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace Media
