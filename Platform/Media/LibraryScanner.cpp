#include "LibraryScanner.h"

#include "PersistentID.h"
#include "TagReader.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

namespace Media {

namespace fs = std::filesystem;

namespace {

struct Candidate {
    std::string absolutePath;
    std::string relativePath;
    FileStamp stamp;
    std::string folderCover; // cover image beside the file, "" when none
    ProbeResult probe;
    std::optional<double> cachedDuration;
    bool fromCache = false;
};

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hasAudioExtension(const std::string& name)
{
    static const std::set<std::string> extensions = {
        "aac", "ac3", "aif", "aifc", "aiff", "amr", "ape", "au", "caf", "eac3", "flac", "m4a", "m4b",
        "mka", "mp2", "mp3", "oga", "ogg", "opus", "snd", "wav", "wave", "wma", "wv",
    };
    auto dot = name.rfind('.');
    return dot != std::string::npos && extensions.contains(lowercase(name.substr(dot + 1)));
}

bool isCoverImageName(const std::string& name)
{
    const std::string lower = lowercase(name);
    return lower == "cover.jpg" || lower == "folder.jpg";
}

std::string joinRelative(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

bool isInside(const fs::path& path, const fs::path& root)
{
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

class Walker {
public:
    Walker(std::string root, std::vector<std::string>& messages) : root_(std::move(root)), messages_(messages)
    {
        std::error_code error;
        canonicalRoot_ = fs::canonical(root_, error);
        if (error) {
            canonicalRoot_.clear();
        }
    }

    // Folders deeper than this under the music folder are left out (console line).
    static constexpr std::size_t maximumDepth = 32;

    // Depth first, in name order, with a list of folders still to visit (no recursion, so no
    // nesting can exhaust the stack).
    std::vector<Candidate> walk()
    {
        if (canonicalRoot_.empty()) {
            return std::move(candidates_);
        }
        visited_.insert(canonicalRoot_.string());
        std::vector<Folder> toVisit{{root_, "", 0}};
        while (!toVisit.empty()) {
            Folder folder = std::move(toVisit.back());
            toVisit.pop_back();
            if (!folder.relative.empty()) {
                std::error_code canonicalError;
                fs::path canonical = fs::canonical(folder.absolute, canonicalError);
                if (canonicalError || !visited_.insert(canonical.string()).second) {
                    continue; // a folder reached a second time through a link
                }
            }
            std::vector<Folder> subfolders = walkFolder(folder);
            // Visited in name order: the first is taken last from the end of the list.
            std::sort(subfolders.begin(), subfolders.end(),
                      [](const Folder& a, const Folder& b) { return a.absolute > b.absolute; });
            if (!subfolders.empty() && folder.depth >= maximumDepth) {
                skip(subfolders.back().relative,
                     "folders nested deeper than " + std::to_string(maximumDepth) + " levels are left out");
                continue;
            }
            for (auto& subfolder : subfolders) {
                toVisit.push_back(std::move(subfolder));
            }
        }
        return std::move(candidates_);
    }

    std::size_t skipped() const { return skipped_; }

private:
    void skip(const std::string& relativePath, const std::string& reason)
    {
        messages_.push_back("Media: skipped " + relativePath + ": " + reason);
        ++skipped_;
    }

    struct Folder {
        std::string absolute;
        std::string relative;
        std::size_t depth = 0; // 0: the music folder itself
    };

    // Lists the folder's audio files as candidates; returns its subfolders.
    std::vector<Folder> walkFolder(const Folder& current)
    {
        const std::string& folder = current.absolute;
        const std::string& relativeFolder = current.relative;
        std::vector<Folder> subfolders;
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            skip(relativeFolder.empty() ? "." : relativeFolder, "folder cannot be read (" + error.message() + ")");
            return subfolders;
        }
        std::vector<Candidate> files;
        std::string cover;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) {
                skip(relativeFolder.empty() ? "." : relativeFolder, "folder cannot be read (" + error.message() + ")");
                break;
            }
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.') {
                continue; // hidden files and folders are not part of the library
            }
            const std::string absolute = entry.path().string();
            const std::string relative = joinRelative(relativeFolder, name);

            struct stat info {};
            if (::lstat(absolute.c_str(), &info) != 0) {
                skip(relative, "cannot be read");
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                std::error_code linkError;
                fs::path target = fs::canonical(entry.path(), linkError);
                if (linkError) {
                    skip(relative, "link leads nowhere");
                    continue;
                }
                if (!isInside(target, canonicalRoot_)) {
                    skip(relative, "link leads outside the music folder");
                    continue;
                }
                if (::stat(absolute.c_str(), &info) != 0) {
                    skip(relative, "cannot be read");
                    continue;
                }
            }
            if (S_ISDIR(info.st_mode)) {
                subfolders.push_back({absolute, relative, current.depth + 1});
            } else if (S_ISREG(info.st_mode)) {
                if (isCoverImageName(name)) {
                    if (cover.empty() || name < fs::path(cover).filename().string()) {
                        cover = absolute;
                    }
                } else if (hasAudioExtension(name)) {
                    Candidate candidate;
                    candidate.absolutePath = absolute;
                    candidate.relativePath = relative;
                    candidate.stamp.size = static_cast<std::uint64_t>(info.st_size);
                    candidate.stamp.modificationNanoseconds =
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
                    files.push_back(std::move(candidate));
                } else {
                    skip(relative, "not an audio file");
                }
            } else {
                skip(relative, "not a regular file");
            }
        }
        for (auto& file : files) {
            file.folderCover = cover;
            candidates_.push_back(std::move(file));
        }
        return subfolders;
    }

    std::string root_;
    fs::path canonicalRoot_;
    std::vector<std::string>& messages_;
    std::vector<Candidate> candidates_;
    std::unordered_set<std::string> visited_;
    std::size_t skipped_ = 0;
};

void probeInParallel(std::vector<Candidate*>& pending)
{
    if (pending.empty()) {
        return;
    }
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min(hardware, (pending.size() + 7) / 8);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < pending.size(); i = next.fetch_add(1)) {
            pending[i]->probe = probeAudioFile(pending[i]->absolutePath);
        }
    };
    std::vector<std::thread> threads;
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
    std::weak_ptr<ScanCache> weakCache = cache;
    return [path, stamp, weakCache]() -> double {
        try {
            Audio::AudioFile file(Foundation::URL::fileURL(path));
            const double rate = file.processingFormat().sampleRate();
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
        return 0.0;
    };
}

MediaItemPtr makeItem(const Candidate& candidate, const std::shared_ptr<ScanCache>& cache)
{
    const TagInfo& tags = candidate.probe.tags;
    MediaItem::Properties properties;
    properties[MediaItemProperty::persistentID] = persistentIDForRelativePath(candidate.relativePath);
    properties[MediaItemProperty::title] = tags.title ? *tags.title : fs::path(candidate.relativePath).stem().string();
    if (tags.artist) {
        properties[MediaItemProperty::artist] = *tags.artist;
    }
    if (tags.albumTitle) {
        properties[MediaItemProperty::albumTitle] = *tags.albumTitle;
    }
    properties[MediaItemProperty::assetURL] = Foundation::URL::fileURL(candidate.absolutePath);
    if (tags.hasEmbeddedPicture) {
        properties[MediaItemProperty::artwork] = MediaItemArtwork::embeddedIn(candidate.absolutePath);
    } else if (!candidate.folderCover.empty()) {
        properties[MediaItemProperty::artwork] = MediaItemArtwork::fromImageFile(candidate.folderCover);
    }
    if (candidate.cachedDuration) {
        properties[MediaItemProperty::playbackDuration] = *candidate.cachedDuration;
        return std::make_shared<const MediaItem>(std::move(properties));
    }
    return std::make_shared<const MediaItem>(std::move(properties),
                                             durationLoader(candidate.absolutePath, candidate.stamp, cache));
}

} // namespace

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

ScanOutcome scanFolder(const std::string& root, const std::shared_ptr<ScanCache>& cache)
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
        if (auto cached = cache->lookup(candidate.absolutePath, candidate.stamp)) {
            candidate.probe = std::move(cached->probe);
            candidate.cachedDuration = cached->playbackDuration;
            candidate.fromCache = true;
        } else {
            pending.push_back(&candidate);
        }
    }
    probeInParallel(pending);
    outcome.statistics.filesRead = pending.size();
    outcome.statistics.filesFromCache = candidates.size() - pending.size();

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
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    cache->pruneUnder(prefix, seen);

    sortInLibraryOrder(outcome.items);
    outcome.statistics.items = outcome.items.size();
    for (const auto& message : messages) {
        Foundation::logEscaped(message);
    }
    outcome.statistics.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

} // namespace Media
