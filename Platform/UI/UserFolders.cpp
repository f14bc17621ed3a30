#include "Platform/UI/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace UI::UserFolders {

namespace {

struct Overrides {
    std::mutex mutex;
    std::string home, music, downloads;
};

Overrides& overrides()
{
    static Overrides o;
    return o;
}

std::string pick(std::string Overrides::*member, QStandardPaths::StandardLocation location)
{
    {
        auto& o = overrides();
        std::lock_guard lock(o.mutex);
        if (!(o.*member).empty()) return o.*member;
    }
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) path = QDir::homePath();
    return path.toStdString();
}

} // namespace

std::string home() { return pick(&Overrides::home, QStandardPaths::HomeLocation); }
std::string music() { return pick(&Overrides::music, QStandardPaths::MusicLocation); }
std::string downloads() { return pick(&Overrides::downloads, QStandardPaths::DownloadLocation); }

std::string freeDestination(const std::string& folder, const std::string& fileName)
{
    namespace fs = std::filesystem;
    fs::path name(fileName);
    std::string stem = name.stem().string();
    std::string ext = name.extension().string();
    std::error_code ec;
    fs::path candidate = fs::path(folder) / name;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
        candidate = fs::path(folder) / (stem + " " + std::to_string(n) + ext);
    }
    return candidate.string();
}

std::optional<std::string> copyToFreeName(const std::string& source, const std::string& folder, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string fileName = fs::path(source).filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string dest = freeDestination(folder, fileName);
        std::error_code copyError;
        // copy_options::none refuses an existing destination (exclusive create).
        if (fs::copy_file(source, dest, fs::copy_options::none, copyError)) return dest;
        if (copyError != std::errc::file_exists) {
            if (error) *error = copyError.message();
            return std::nullopt;
        }
    }
    if (error) *error = "no free name";
    return std::nullopt;
}

void setForTesting(const std::string& homePath, const std::string& musicPath, const std::string& downloadsPath)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.home = homePath;
    o.music = musicPath;
    o.downloads = downloadsPath;
}

} // namespace UI::UserFolders
