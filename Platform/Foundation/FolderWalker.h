#pragma once
// Walks a media folder for the libraries that read one (music, photos): depth first, subfolders in
// name order, with a list of folders still to visit rather than recursion, so no nesting can
// exhaust the stack. Hidden files and folders are passed over; a link is followed only when it
// leads inside the folder; a folder reached a second time through a link is visited once; folders
// nested deeper than kMaximumDepth are left out. What is left out is reported with its reason.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Foundation {

// One entry of a folder that is not a folder (a link stands for what it leads to).
struct WalkedFile {
    std::string absolutePath;
    std::string relativePath; // from the folder walked, '/' between the names
    std::string name;
    bool regular = false;     // a regular file (else a device, FIFO, socket...)
    std::uint64_t size = 0;
    std::int64_t modificationNanoseconds = 0;
};

class FolderWalker {
public:
    static constexpr std::size_t kMaximumDepth = 32;

    struct Handlers {
        // Each entry that is not a folder, in the order its folder lists them.
        std::function<void(const WalkedFile&)> file;
        // After the entries of a folder ("" for the folder walked), before its subfolders.
        std::function<void(const std::string& relativeFolder)> folderDone;
        // A subfolder about to be visited; depth 1 for one directly in the folder walked.
        std::function<void(const std::string& relativeFolder, std::size_t depth)> enteringFolder;
        // An entry or a folder left out ("." for the folder walked), with the reason.
        std::function<void(const std::string& relativePath, const std::string& reason)> skip;
    };

    // `folderNoun` names the folder in the reasons ("link leads outside the <folderNoun>").
    FolderWalker(std::string root, std::string folderNoun);

    // Nothing is reported when the folder itself does not exist.
    void walk(const Handlers& handlers);

private:
    struct Folder {
        std::string absolute;
        std::string relative;
        std::size_t depth = 0; // 0: the folder walked
    };
    std::vector<Folder> walkFolder(const Folder& folder, const Handlers& handlers);

    std::string root_;
    std::string folderNoun_;
    std::filesystem::path canonicalRoot_;
};

// The part of `name` after its last '.', in lower case ("" when there is none).
std::string lowercasedExtension(const std::string& name);

} // namespace Foundation
