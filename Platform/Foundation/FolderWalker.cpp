/*
 * walk keeps a stack of Folder entries. It pops one, skips it if its canonical path was already
 * visited, reports entering it, and hands it to walkFolder. walkFolder lists the folder's entries,
 * passes non-folders to the file handler and returns the subfolders. The subfolders are sorted in
 * reverse name order, so popping from the back visits them in name order, depth first.
 * canonicalRoot_, fixed in the constructor, bounds where links may lead and seeds the visited set.
 */
#include "Platform/Foundation/FolderWalker.h"

#include "Platform/Foundation/UTF8.h"

#include <algorithm>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace Foundation {

namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& path, const fs::path& root)
{
    // The paths are compared part by part, so "/music2/x" is not inside "/music". A path equal to
    // the root counts as inside.
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

void report(const FolderWalker::Handlers& handlers, const std::string& relativePath, const std::string& reason)
{
    if (handlers.skip) handlers.skip(relativePath, reason);
}

} // namespace

std::string lowercasedExtension(const std::string& name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    // "Song.MP3" gives "mp3", "a.tar.gz" gives "gz", and ".hidden" gives "hidden".
    return asciiLowercased(name.substr(dot + 1));
}

FolderWalker::FolderWalker(std::string root, std::string folderNoun)
    : root_(std::move(root)), folderNoun_(std::move(folderNoun))
{
    std::error_code error;
    canonicalRoot_ = fs::canonical(root_, error);
    // An empty root makes walk return without reporting anything.
    if (error) canonicalRoot_.clear();
}

void FolderWalker::walk(const Handlers& handlers)
{
    if (canonicalRoot_.empty()) return;
    // The root is visited in advance, so a link back to it is skipped.
    std::unordered_set<std::string> visited{canonicalRoot_.string()};
    std::vector<Folder> toVisit{{root_, "", 0}};
    while (!toVisit.empty()) {
        Folder folder = std::move(toVisit.back());
        toVisit.pop_back();
        // The root skips the canonical check and gets no enteringFolder call.
        if (!folder.relative.empty()) {
            std::error_code canonicalError;
            fs::path canonical = fs::canonical(folder.absolute, canonicalError);
            // A folder whose canonical path cannot be found is dropped without a report.
            if (canonicalError || !visited.insert(canonical.string()).second) {
                continue; // a folder reached a second time through a link
            }
            if (handlers.enteringFolder) handlers.enteringFolder(folder.relative, folder.depth);
        }
        std::vector<Folder> subfolders = walkFolder(folder, handlers);
        // Visited in name order: the first is taken last from the end of the list.
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const Folder& a, const Folder& b) { return a.absolute > b.absolute; });
        // Files of a folder at depth 32 are still reported, but all of its subfolders are dropped,
        // with one report naming the first of them by name.
        if (!subfolders.empty() && folder.depth >= kMaximumDepth) {
            report(handlers, subfolders.back().relative,
                   "folders nested deeper than " + std::to_string(kMaximumDepth) + " levels are left out");
            continue;
        }
        for (auto& subfolder : subfolders) toVisit.push_back(std::move(subfolder));
    }
}

std::vector<FolderWalker::Folder> FolderWalker::walkFolder(const Folder& current, const Handlers& handlers)
{
    const std::string& relativeFolder = current.relative;
    const std::string shownFolder = relativeFolder.empty() ? "." : relativeFolder;
    std::vector<Folder> subfolders;
    std::error_code error;
    fs::directory_iterator it(current.absolute, error);
    // An unreadable folder returns before folderDone; an error partway through the listing breaks
    // out and still gets folderDone.
    if (error) {
        report(handlers, shownFolder, "folder cannot be read (" + error.message() + ")");
        return subfolders;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            report(handlers, shownFolder, "folder cannot be read (" + error.message() + ")");
            break;
        }
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue; // hidden files and folders are not part of a library
        const std::string absolute = entry.path().string();
        const std::string relative = relativeFolder.empty() ? name : relativeFolder + "/" + name;

        struct stat info {};
        // lstat does not follow links, so a link is recognized here before its target is checked.
        if (::lstat(absolute.c_str(), &info) != 0) {
            report(handlers, relative, "cannot be read");
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            std::error_code linkError;
            // canonical resolves the whole chain, so a link that leads to another link is judged
            // by where the chain ends.
            fs::path target = fs::canonical(entry.path(), linkError);
            if (linkError) {
                report(handlers, relative, "link leads nowhere");
                continue;
            }
            if (!isInside(target, canonicalRoot_)) {
                report(handlers, relative, "link leads outside the " + folderNoun_);
                continue;
            }
            // stat follows the link, so the type and size reported are those of what it leads to.
            if (::stat(absolute.c_str(), &info) != 0) {
                report(handlers, relative, "cannot be read");
                continue;
            }
        }
        if (S_ISDIR(info.st_mode)) {
            // A folder reached through a link is queued like any other; a second visit is caught
            // by the visited set when it is popped.
            subfolders.push_back({absolute, relative, current.depth + 1});
            continue;
        }
        if (!handlers.file) continue;
        WalkedFile file;
        file.absolutePath = absolute;
        file.relativePath = relative;
        file.name = name;
        file.regular = S_ISREG(info.st_mode);
        file.size = static_cast<std::uint64_t>(info.st_size);
        file.modificationNanoseconds =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        handlers.file(file);
    }
    if (handlers.folderDone) handlers.folderDone(relativeFolder);
    return subfolders;
}

} // namespace Foundation
