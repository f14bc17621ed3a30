/*
 * Resolves the app's data root and its named subfolders on each call, creating every folder it
 * returns. A path set through the test hook, guarded by one mutex, wins over the environment.
 * Otherwise the environment is read afresh at every call.
 */
#include "Platform/Foundation/AppDirectories.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace Foundation::AppDirectories {

namespace {

std::mutex& rootMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& testingRoot()
{
    static std::string root;
    return root;
}

std::string fromEnvironment()
{
    if (const char* home = std::getenv("THRUMBELT_HOME"); home && *home) return home;
    // XDG_DATA_HOME counts only when it is absolute; a relative value falls through to HOME. With
    // no HOME either, the system temporary folder is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
        return std::string(xdg) + "/thrumbelt";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/thrumbelt";
    return std::filesystem::temp_directory_path().string() + "/thrumbelt";
}

std::string ensured(std::string path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec); // a failure shows when the folder is used
    return path;
}

std::string child(const char* name)
{
    return ensured(dataRoot() + "/" + name);
}

} // namespace

std::string dataRoot()
{
    std::string root;
    {
        std::lock_guard lock(rootMutex());
        root = testingRoot();
    }
    if (root.empty()) root = fromEnvironment();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return ensured(std::move(root));
}

std::string documents() { return child("Documents"); }
std::string library() { return child("Library"); }
std::string caches() { return child("Caches"); }
std::string tmp() { return child("tmp"); }
std::string inbox() { return child("Inbox"); }

void setDataRootForTesting(const std::string& path)
{
    std::lock_guard lock(rootMutex());
    testingRoot() = path;
}

} // namespace Foundation::AppDirectories
