/*
 * Gives the media libraries their default folders, either a path from an environment variable or
 * the desktop's Music or Pictures folder, each passed through normalizedFolderPath so every caller
 * holds one written form.
 */
#include "Platform/Foundation/UserFolders.h"

#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>

namespace Foundation {

namespace fs = std::filesystem;

std::string normalizedFolderPath(const std::string& path)
{
    if (path.empty()) return path;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    // If absolute() fails, the path is normalized as given; "/home/u/Music/" comes out
    // "/home/u/Music", while "/" stays "/".
    std::string text = (error ? fs::path(path) : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::optional<std::string> folderFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    if (!value || !*value) return std::nullopt;
    return normalizedFolderPath(value);
}

std::string userFolder(UserFolder kind)
{
    const bool music = kind == UserFolder::Music;
    QString folder = QStandardPaths::writableLocation(music ? QStandardPaths::MusicLocation
                                                            : QStandardPaths::PicturesLocation);
    if (!folder.isEmpty()) return normalizedFolderPath(folder.toStdString());
    const char* home = std::getenv("HOME");
    // With HOME unset this yields "/Music" or "/Pictures".
    return normalizedFolderPath(std::string(home ? home : "") + (music ? "/Music" : "/Pictures"));
}

} // namespace Foundation
