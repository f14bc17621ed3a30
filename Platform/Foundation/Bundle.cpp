/*
 * Locates the resources folder once, when the main bundle is built, and answers lookups of files
 * in it and of information values. A name is first tried directly under the folder. Failing that,
 * a shared index of every name in the tree answers it; the index is guarded by its own mutex and
 * rebuilt when the root changes or any indexed folder's write time differs. Image lookups send
 * many candidate names through the same path. Information values come from test overrides first,
 * then from built-in constants.
 */
#include "Platform/Foundation/Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#ifndef THRUMBELT_SOURCE_RESOURCES
// Empty when the build defines no source-tree folder. The last fallback in findResources() is then
// an empty path, which isDirectory() treats as missing, so every lookup gives none.
#define THRUMBELT_SOURCE_RESOURCES ""
#endif
#ifndef THRUMBELT_VERSION
#define THRUMBELT_VERSION "0.0.0"
#endif

namespace Foundation {

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

fs::path programFolder()
{
    std::error_code ec;
    // Reads the running program's link under /proc. Any error gives an empty path, which skips the
    // program-relative candidates.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

std::string findResources()
{
    // The environment value is taken as given, without checking that it is a folder.
    if (const char* env = std::getenv("THRUMBELT_RESOURCES"); env && *env) return env;
    const fs::path folder = programFolder();
    if (!folder.empty()) {
        if (isDirectory(folder / "Resources")) return (folder / "Resources").string();
        const fs::path installed = folder.parent_path() / "share" / "thrumbelt" / "Resources";
        if (isDirectory(installed)) return installed.string();
    }
    return THRUMBELT_SOURCE_RESOURCES;
}

// The names in the resources folder and its subfolders, each with the first path the walk meets
// it at. Looking an image up tries several names that are not there, so the folder is walked once
// rather than once a name; the index is made again when the folder or any folder in it changed.
struct ResourceIndex {
    fs::path root;
    std::vector<std::pair<fs::path, fs::file_time_type>> folders;
    std::map<std::string, std::string> names;
};

std::mutex gIndexMutex;

ResourceIndex& resourceIndex()
{
    static ResourceIndex index;
    return index;
}

bool isCurrent(const ResourceIndex& index, const fs::path& root)
{
    // An empty folder list means the index was never built; after a rebuild the root is always its
    // first entry.
    if (index.root != root || index.folders.empty()) return false;
    for (const auto& [folder, written] : index.folders) {
        std::error_code ec;
        // A folder whose write time can no longer be read counts as changed, forcing a rebuild.
        if (fs::last_write_time(folder, ec) != written || ec) return false;
    }
    return true;
}

void rebuild(ResourceIndex& index, const fs::path& root)
{
    // Starting from empty keeps names from an earlier root from surviving.
    index = ResourceIndex{};
    index.root = root;
    std::error_code ec;
    index.folders.emplace_back(root, fs::last_write_time(root, ec));
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // emplace keeps the first path met for a name, so a same-named entry in another subfolder
        // is not reachable by name. Which one comes first follows the directory iteration order.
        // Folders are indexed by name too.
        index.names.emplace(it->path().filename().string(), it->path().string());
        std::error_code dirError;
        // Only folders are recorded, since adding or removing an entry changes the write time of
        // the folder holding it.
        if (it->is_directory(dirError)) index.folders.emplace_back(it->path(), fs::last_write_time(it->path(), dirError));
    }
}

std::optional<std::string> findFile(const fs::path& root, const std::string& fileName)
{
    std::error_code ec;
    if (!isDirectory(root)) return std::nullopt;
    const fs::path direct = root / fileName;
    // A direct hit skips the index and its lock, and it may be a folder as well as a file.
    if (fs::is_regular_file(direct, ec) || fs::is_directory(direct, ec)) return direct.string();
    std::lock_guard lock(gIndexMutex);
    ResourceIndex& index = resourceIndex();
    // The check and the rebuild happen under the same lock, so two lookups never rebuild at once.
    if (!isCurrent(index, root)) rebuild(index, root);
    const auto found = index.names.find(fileName);
    if (found == index.names.end()) return std::nullopt;
    return found->second;
}

} // namespace

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

Bundle::Bundle() : resourcePath_(findResources()) {}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& ext) const
{
    if (name.empty()) return std::nullopt;
    // An empty ext uses the name as given; ("icon", "png") looks for "icon.png".
    return findFile(resourcePath_, ext.empty() ? name : name + "." + ext);
}

std::optional<std::string> Bundle::pathForImage(const std::string& name) const
{
    if (name.empty()) return std::nullopt;
    // A name with an extension is tried as is first. On a miss it still goes on to the generated
    // names, e.g. "logo.v2" next tries "logo.v2.png".
    if (fs::path(name).has_extension()) {
        if (auto found = pathForResource(name)) return found;
    }
    static const char* const kExtensions[] = {"png", "jpg", "jpeg", "gif", "webp", "svg"};
    for (const char* suffix : {"", "@2x", "@3x"}) {
        for (const char* ext : kExtensions) {
            if (auto found = pathForResource(name + suffix, ext)) return found;
        }
    }
    return std::nullopt;
}

namespace {
std::mutex gInfoMutex;
std::map<std::string, std::optional<std::string>>& infoOverrides()
{
    static std::map<std::string, std::optional<std::string>> instance;
    return instance;
}
} // namespace

void Bundle::setInfoValueOverride(const std::string& key, std::optional<std::string> value)
{
    std::lock_guard lock(gInfoMutex);
    // Storing none makes the key absent, unlike clearing, which brings the built-in value back.
    infoOverrides()[key] = std::move(value);
}

void Bundle::clearInfoValueOverrides()
{
    std::lock_guard lock(gInfoMutex);
    infoOverrides().clear();
}

std::optional<std::string> Bundle::infoValue(const std::string& key) const
{
    {
        std::lock_guard lock(gInfoMutex);
        // An override is returned even when it holds none, hiding the built-in value.
        if (auto it = infoOverrides().find(key); it != infoOverrides().end()) return it->second;
    }
    if (key == "CFBundleShortVersionString" || key == "CFBundleVersion") return std::string(THRUMBELT_VERSION);
    if (key == "CFBundleDisplayName" || key == "CFBundleName") return std::string("Thrumbelt");
    if (key == "CFBundleIdentifier") return std::string("org.thrumbelt.Thrumbelt");
    if (key == "CFBundleIconName") return std::string("AppIcon");
    return std::nullopt;
}

} // namespace Foundation
