/*
 * Keeps scan results in a path-sorted map behind one mutex and mirrors them to one binary file.
 * load replaces the map with the file's entries, or with nothing when the file is missing, refused
 * or damaged. store, storeDuration and pruneUnder set a changed flag. saveIfChanged serialises the
 * map under the lock, then writes magic, checksum and body to a temporary file outside it and
 * renames that over the cache. saveSoon folds repeated requests into one background save.
 */
#include "ScanCache.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Media {

namespace {

// The file: this magic, the SHA-256 of everything after it, then the entry count and the entries.
constexpr char kMagic[8] = {'T', 'B', 'M', 'L', 'C', 'v', '2', '\n'};
// Length in bytes of the SHA-256 digest stored right after the magic.
constexpr std::size_t kChecksumSize = 32;
// Far more than any music library needs (a few hundred bytes per file); a larger file is damage.
constexpr std::int64_t kMaximumFileSize = 256 * 1024 * 1024;

QByteArray checksumOf(const char* data, std::size_t size)
{
    return QCryptographicHash::hash(QByteArrayView(data, static_cast<qsizetype>(size)), QCryptographicHash::Sha256);
}

enum class ReadOutcome { Read, Missing, Refused };

// Reads the whole cache file into `bytes` when it is a regular file of sane size; never blocks on
// a FIFO or a device put in its place. `problem` says why it was refused.
ReadOutcome readCacheFile(const std::string& path, std::string& bytes, std::string& problem)
{
    struct stat info {};
    // Checked by path before opening, so a FIFO or device is refused without calling open; a
    // missing file is no error but an empty cache.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return ReadOutcome::Missing;
        }
        problem = std::strerror(errno);
        return ReadOutcome::Refused;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "it is not a regular file";
        return ReadOutcome::Refused;
    }
    // O_NONBLOCK keeps open from waiting on a FIFO swapped in after the stat; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        problem = std::strerror(errno);
        return ReadOutcome::Refused;
    }
    ReadOutcome outcome = ReadOutcome::Read;
    // Checked again on the open descriptor, since the path may now name a different file from the
    // one stat saw.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "it is not a regular file";
        outcome = ReadOutcome::Refused;
    } else if (info.st_size > kMaximumFileSize) {
        problem = "it is too large";
        outcome = ReadOutcome::Refused;
    } else {
        // The size from fstat fixes how much is read; a file that shrinks meanwhile hits end of
        // file early and is refused.
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                problem = n < 0 ? std::strerror(errno) : "it changed while being read";
                outcome = ReadOutcome::Refused;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        char extra = 0;
        // Reading one more byte means the file grew after fstat; a read error here also refuses
        // it.
        if (outcome == ReadOutcome::Read && ::read(fd, &extra, 1) != 0) {
            problem = "it changed while being read";
            outcome = ReadOutcome::Refused;
        }
    }
    ::close(fd);
    return outcome;
}

// One byte per entry says which optional fields follow; an absent field takes no bytes.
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
    // Copies the value's bytes in host byte order and layout, so only a build with the same byte
    // order and type sizes reads the file back.
    template <class T> void put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    void putString(const std::string& text)
    {
        // A string is a 32-bit length followed by its raw bytes, with no terminator.
        put<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }
    const std::string& bytes() const { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    template <class T> bool get(T& value)
    {
        // position_ never passes the size, so this subtraction cannot wrap; a short tail fails the
        // read instead of running past the end.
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
        // A length larger than the bytes left, as in a truncated file, fails instead of copying
        // beyond the buffer.
        if (!get(size) || bytes_.size() - position_ < size) {
            return false;
        }
        text.assign(bytes_.data() + position_, size);
        position_ += size;
        return true;
    }
    // The magic and a checksum that matches the rest.
    bool skipHeader()
    {
        // 8 bytes of magic plus 32 of checksum put the entry count at offset 40; the checksum
        // covers offset 40 to the end.
        const std::size_t header = sizeof kMagic + kChecksumSize;
        if (bytes_.size() < header || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) {
            return false;
        }
        const QByteArray checksum = checksumOf(bytes_.data() + header, bytes_.size() - header);
        if (std::memcmp(checksum.constData(), bytes_.data() + sizeof kMagic, kChecksumSize) != 0) {
            return false;
        }
        position_ = header;
        return true;
    }
    bool atEnd() const { return position_ == bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t position_ = 0;
};

// Field order must match writeEntry exactly: path, size, modification time, flags, then title,
// artist and album when flagged, duration when flagged, and the failure reason last, which is
// always present.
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
    std::string bytes;
    std::string problem;
    bool damaged = false;
    switch (readCacheFile(filePath_, bytes, problem)) {
    case ReadOutcome::Missing:
        break;
    case ReadOutcome::Refused:
        Foundation::logEscaped("Media: the music library cache " + filePath_ + " cannot be used (" + problem +
                               "); the library is read again");
        damaged = true;
        break;
    case ReadOutcome::Read: {
        Reader reader(bytes);
        std::uint32_t count = 0;
        bool ok = reader.skipHeader() && reader.get(count);
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            std::string path;
            CachedFile entry;
            ok = readEntry(reader, path, entry);
            if (ok) {
                // failureFromContent is not stored in the file; it is rebuilt here as the reverse
                // of isAudio.
                entry.probe.failureFromContent = !entry.probe.isAudio;
                loaded.emplace(std::move(path), std::move(entry));
            }
        }
        // A bad entry, a count larger than the entries present or bytes left after the last entry
        // all drop the whole file, never keeping part of it.
        if (!ok || !reader.atEnd()) {
            Foundation::log("Media: the music library cache is damaged; the library is read again");
            loaded.clear();
            damaged = true;
        }
        break;
    }
    }
    std::lock_guard lock(mutex_);
    entries_ = std::move(loaded);
    // A damaged cache is written anew at the next save, even when the scan finds nothing new.
    changed_ = damaged;
}

bool ScanCache::saveIfChanged()
{
    Writer writer;
    {
        std::lock_guard lock(mutex_);
        if (!changed_) {
            return true;
        }
        // The count goes first so the reader knows how many entries follow, and the body is built
        // under the lock so it is one consistent snapshot.
        writer.put<std::uint32_t>(static_cast<std::uint32_t>(entries_.size()));
        for (const auto& [path, entry] : entries_) {
            writeEntry(writer, path, entry);
        }
        // Cleared before the unlocked write, so changes made meanwhile set it again for the next
        // save, and a failed write below sets it back.
        changed_ = false;
    }
    const QByteArray checksum = checksumOf(writer.bytes().data(), writer.bytes().size());
    // The process id and a per-process counter give each save its own temporary name, so
    // concurrent saves, here or in another process, never share one file.
    static std::atomic<unsigned> counter{0};
    namespace fs = std::filesystem;
    std::error_code error;
    // Any error is ignored here; a missing folder then shows up as a failed write below.
    fs::create_directories(fs::path(filePath_).parent_path(), error);
    const std::string temporary =
        filePath_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(kMagic, sizeof kMagic);
        out.write(checksum.constData(), static_cast<std::streamsize>(kChecksumSize));
        out.write(writer.bytes().data(), static_cast<std::streamsize>(writer.bytes().size()));
        out.close();
        // close flushes the stream, so this check also catches a write that failed at flush time.
        if (!out) {
            fs::remove(temporary, error);
            Foundation::logEscaped("Media: could not write the music library cache " + filePath_);
            std::lock_guard lock(mutex_);
            changed_ = true;
            return false;
        }
    }
    // rename replaces the old cache in one step, so a reader sees the whole old file or the whole
    // new one.
    fs::rename(temporary, filePath_, error);
    if (error) {
        fs::remove(temporary, error);
        Foundation::logEscaped("Media: could not write the music library cache " + filePath_);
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
        // A save already queued reads the map when it runs, so it picks up this change as well.
        if (savePending_) {
            return;
        }
        savePending_ = true;
    }
    // The weak pointer lets the cache be destroyed before the block runs, which then does nothing;
    // the same happens if the cache is not owned by a shared_ptr.
    std::weak_ptr<ScanCache> weak = weak_from_this();
    Foundation::DispatchQueue::global(Foundation::QualityOfService::Background).async([weak] {
        if (auto self = weak.lock()) {
            {
                std::lock_guard lock(self->mutex_);
                // Cleared before saving, so a store during the save queues another save instead of
                // being folded into one that has already copied the map.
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
    // A changed size or modification time makes the entry stale; it is ignored here but not
    // removed.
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
    // Ignored when the entry is gone or its stamp changed, so a duration measured on an old
    // version is never attached to a newer one.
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
