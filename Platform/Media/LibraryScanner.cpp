/*
 * Turns a music folder into a sorted list of media items. A Walker reads the folder tree and pairs
 * each audio-named file with the cover image of its folder. Each candidate is looked up in the
 * ScanCache by path and stamp, and only the rest are probed, spread over worker threads. Probe
 * results go back into the cache, files that are not audio are counted and logged as skipped, and
 * each item gets either its cached duration or a loader that measures it later. The cache is then
 * given the root and the set of paths seen in this scan, and all messages are logged only at the
 * end.
 */
#include "LibraryScanner.h"

#include "PersistentID.h"
#include "TagReader.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FolderWalker.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <unordered_set>

namespace Media {

namespace fs = std::filesystem;

namespace {

// One file found by the walk. When fromCache is true, probe and cachedDuration come from the
// cache; otherwise probe is filled by probeInParallel and cachedDuration stays empty.
struct Candidate {
    std::string absolutePath;
    std::string relativePath;
    FileStamp stamp;
    std::string folderCover; // cover image beside the file, "" when none
    ProbeResult probe;
    std::optional<double> cachedDuration;
    bool fromCache = false;
};

// The check is by lowercased extension only, so "Song.MP3" passes. Whether the content really is
// audio is decided later by the probe.
bool hasAudioExtension(const std::string& name)
{
    static const std::set<std::string> extensions = {
        "aac", "ac3", "aif", "aifc", "aiff", "amr", "ape", "au", "caf", "eac3", "flac", "m4a", "m4b",
        "mka", "mp2", "mp3", "oga", "ogg", "opus", "snd", "wav", "wave", "wma", "wv",
    };
    return extensions.contains(Foundation::lowercasedExtension(name));
}

bool isCoverImageName(const std::string& name)
{
    const std::string lower = Foundation::asciiLowercased(name);
    // Only these two names match, in any case, so "Folder.JPG" counts. Other images fall through
    // and are skipped as not audio.
    return lower == "cover.jpg" || lower == "folder.jpg";
}

// The music folder's audio files as candidates, each with the cover image of its folder; what is
// left out goes to `messages` (a console line each, written after the scan).
class Walker {
public:
    Walker(std::string root, std::vector<std::string>& messages) : walker_(std::move(root), "music folder"), messages_(messages) {}

    std::vector<Candidate> walk()
    {
        Foundation::FolderWalker::Handlers handlers;
        handlers.skip = [this](const std::string& relativePath, const std::string& reason) { skip(relativePath, reason); };
        handlers.file = [this](const Foundation::WalkedFile& file) { take(file); };
        // Files are held until the walker reports their folder done, so every file gets the cover
        // chosen from the whole folder whatever order it was listed in. Clearing cover_ keeps one
        // folder's cover from reaching the next.
        handlers.folderDone = [this](const std::string&) {
            for (auto& file : folderFiles_) {
                file.folderCover = cover_;
                candidates_.push_back(std::move(file));
            }
            folderFiles_.clear();
            cover_.clear();
        };
        walker_.walk(handlers);
        return std::move(candidates_);
    }

    std::size_t skipped() const { return skipped_; }

private:
    void skip(const std::string& relativePath, const std::string& reason)
    {
        messages_.push_back("Media: skipped " + relativePath + ": " + reason);
        ++skipped_;
    }

    void take(const Foundation::WalkedFile& file)
    {
        if (!file.regular) {
            skip(file.relativePath, "not a regular file");
        } else if (isCoverImageName(file.name)) {
            // When a folder has both names, the byte-wise smaller one wins. For example,
            // "Folder.jpg" beats "cover.jpg" because 'F' (70) sorts before 'c' (99).
            if (cover_.empty() || file.name < fs::path(cover_).filename().string()) cover_ = file.absolutePath;
        } else if (hasAudioExtension(file.name)) {
            Candidate candidate;
            candidate.absolutePath = file.absolutePath;
            candidate.relativePath = file.relativePath;
            candidate.stamp.size = file.size;
            candidate.stamp.modificationNanoseconds = file.modificationNanoseconds;
            folderFiles_.push_back(std::move(candidate));
        } else {
            skip(file.relativePath, "not an audio file");
        }
    }

    Foundation::FolderWalker walker_;
    std::vector<std::string>& messages_;
    std::vector<Candidate> candidates_;
    std::vector<Candidate> folderFiles_; // of the folder being read
    std::string cover_;                   // cover image beside them, "" when none yet
    std::size_t skipped_ = 0;
};

void probeInParallel(std::vector<Candidate*>& pending, const std::atomic<bool>* cancelled)
{
    if (pending.empty()) {
        return;
    }
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    // Uses one worker per 8 pending files, rounded up, capped at the hardware thread count (at
    // least 1). For 20 pending files on 8 cores that is (20+7)/8 = 3 workers; for 1000 files it is
    // min(8, 125) = 8.
    const std::size_t workers = std::min(hardware, (pending.size() + 7) / 8);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each index is claimed atomically, so every candidate is probed by exactly one thread.
        // Each thread writes only its own Candidate.
        for (std::size_t i = next.fetch_add(1); i < pending.size(); i = next.fetch_add(1)) {
            // After a cancel, workers stop claiming files. Unreached candidates keep a default
            // probe, and scanFolder then returns an empty outcome.
            if (cancelled && cancelled->load(std::memory_order_relaxed)) return;
            pending[i]->probe = probeAudioFile(pending[i]->absolutePath);
        }
    };
    std::vector<std::thread> threads;
    // The calling thread is itself a worker, so only workers - 1 threads start. With 5 pending
    // files, workers is 1 and no thread is created.
    for (std::size_t i = 1; i < workers; ++i) {
        threads.emplace_back(work);
    }
    work();
    for (auto& thread : threads) {
        thread.join();
    }
}

MediaItem::DurationLoader durationLoader(const std::string& path, FileStamp stamp, const std::shared_ptr<ScanCache>& cache)
{
    // The loader holds the cache weakly. If the cache is gone when it runs, the duration is still
    // returned but not stored.
    std::weak_ptr<ScanCache> weakCache = cache;
    return [path, stamp, weakCache]() -> double {
        try {
            Audio::AudioFile file(Foundation::URL::fileURL(path));
            const double rate = file.processingFormat().sampleRate();
            // The duration is frames divided by sample rate, so 441000 frames at 44100 Hz gives 10
            // seconds. A rate of 0 gives 0.
            const double seconds = rate > 0 ? static_cast<double>(file.length()) / rate : 0.0;
            if (auto cache = weakCache.lock()) {
                cache->storeDuration(path, stamp, seconds);
                cache->saveSoon();
            }
            return seconds;
        } catch (const Foundation::Error& error) {
            Foundation::logEscaped("Media: no playback duration for " + path + ": " + error.localizedDescription());
        } catch (const std::exception& error) {
            Foundation::logEscaped("Media: no playback duration for " + path + ": " + error.what());
        }
        // Any failure is logged and yields 0, and nothing is cached, so a later load tries the
        // file again.
        return 0.0;
    };
}

MediaItemPtr makeItem(const Candidate& candidate, const std::shared_ptr<ScanCache>& cache)
{
    const TagInfo& tags = candidate.probe.tags;
    MediaItem::Properties properties;
    properties[MediaItemProperty::persistentID] = persistentIDForRelativePath(candidate.relativePath);
    // With no title tag, the file name without its extension is used, so "Rock/01 Intro.flac"
    // becomes "01 Intro".
    properties[MediaItemProperty::title] = tags.title ? *tags.title : fs::path(candidate.relativePath).stem().string();
    if (tags.artist) {
        properties[MediaItemProperty::artist] = *tags.artist;
    }
    if (tags.albumTitle) {
        properties[MediaItemProperty::albumTitle] = *tags.albumTitle;
    }
    properties[MediaItemProperty::assetURL] = Foundation::URL::fileURL(candidate.absolutePath);
    // An embedded picture takes precedence over the folder's cover image.
    if (tags.hasEmbeddedPicture) {
        properties[MediaItemProperty::artwork] = MediaItemArtwork::embeddedIn(candidate.absolutePath);
    } else if (!candidate.folderCover.empty()) {
        properties[MediaItemProperty::artwork] = MediaItemArtwork::fromImageFile(candidate.folderCover);
    }
    // An item with a cached duration gets no loader, so that file is never opened again for its
    // length.
    if (candidate.cachedDuration) {
        properties[MediaItemProperty::playbackDuration] = *candidate.cachedDuration;
        return std::make_shared<const MediaItem>(std::move(properties));
    }
    return std::make_shared<const MediaItem>(std::move(properties),
                                             durationLoader(candidate.absolutePath, candidate.stamp, cache));
}

} // namespace

// Keys are case-folded titles, and an item with no title sorts as "", ahead of all others. Equal
// titles fall back to the persistent ID, so the order repeats from scan to scan. Each key is built
// once, not on every comparison.
void sortInLibraryOrder(std::vector<MediaItemPtr>& items)
{
    struct Keyed {
        QString folded;
        PersistentID id;
        MediaItemPtr item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        keyed.push_back({QString::fromStdString(item->title().value_or("")).toCaseFolded(), item->persistentID(), item});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        int order = a.folded.compare(b.folded);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = std::move(keyed[i].item);
    }
}

ScanOutcome scanFolder(const std::string& root, const std::shared_ptr<ScanCache>& cache, const std::atomic<bool>* cancelled)
{
    const auto started = std::chrono::steady_clock::now();
    ScanOutcome outcome;
    std::vector<std::string> messages;
    Walker walker(root, messages);
    std::vector<Candidate> candidates = walker.walk();
    outcome.statistics.skipped = walker.skipped();
    outcome.statistics.audioFiles = candidates.size();

    std::vector<Candidate*> pending;
    for (auto& candidate : candidates) {
        // Only files the cache has no entry for at their current stamp are added to pending.
        if (auto cached = cache->lookup(candidate.absolutePath, candidate.stamp)) {
            candidate.probe = std::move(cached->probe);
            candidate.cachedDuration = cached->playbackDuration;
            candidate.fromCache = true;
        } else {
            pending.push_back(&candidate);
        }
    }
    probeInParallel(pending, cancelled);
    // A cancelled scan returns an empty outcome before anything is stored or pruned in the cache,
    // and its messages are never logged.
    if (cancelled && cancelled->load()) return {};
    outcome.statistics.filesRead = pending.size();
    // Every candidate not in pending was filled from the cache. For example, 100 audio files with
    // 30 probed gives 70 from cache.
    outcome.statistics.filesFromCache = candidates.size() - pending.size();

    // Collects every walked path, audio or not, so their cache entries count as seen.
    std::unordered_set<std::string> seen;
    for (auto& candidate : candidates) {
        seen.insert(candidate.absolutePath);
        // A failure for a passing reason (permission denied, an I/O error) is not remembered: the
        // next scan tries the file again.
        if (!candidate.fromCache && (candidate.probe.isAudio || candidate.probe.failureFromContent)) {
            cache->store(candidate.absolutePath, CachedFile{candidate.stamp, candidate.probe, std::nullopt});
        }
        if (!candidate.probe.isAudio) {
            messages.push_back("Media: skipped " + candidate.relativePath + ": " + candidate.probe.failureReason);
            ++outcome.statistics.skipped;
            continue;
        }
        outcome.items.push_back(makeItem(candidate, cache));
    }
    std::string prefix = root;
    // The trailing slash keeps a sibling folder such as "/Music2" from sharing the prefix
    // "/Music".
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    cache->pruneUnder(prefix, seen);

    sortInLibraryOrder(outcome.items);
    outcome.statistics.items = outcome.items.size();
    // Messages are logged only after sorting, so the walk and the probes do no logging of their
    // own.
    for (const auto& message : messages) {
        Foundation::logEscaped(message);
    }
    // The time covers the whole scan, including the walk, the cache work and the sort.
    outcome.statistics.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

} // namespace Media
