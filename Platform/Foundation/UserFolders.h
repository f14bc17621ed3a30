#pragma once
// Where the media libraries look by default: a folder named in the environment, or the user's own
// folder of that kind from the desktop (XDG user folders), and the one written form of a folder
// path they all keep.
#include <optional>
#include <string>

namespace Foundation {

// `path` made absolute and lexically normal, without a trailing '/'; "" stays "".
std::string normalizedFolderPath(const std::string& path);

// The folder the environment variable `name` names (normalized); none when it is unset or empty.
std::optional<std::string> folderFromEnvironment(const char* name);

enum class UserFolder { Music, Pictures };

// The user's folder of that kind as the desktop names it (normalized); ~/Music or ~/Pictures when
// it names none.
std::string userFolder(UserFolder kind);

} // namespace Foundation
