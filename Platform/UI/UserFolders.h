#pragma once
// The user's own folders on the desktop (outside the app's data root): home, music and
// downloads, as the XDG user directories name them. The share sheet saves into downloads; the
// document picker browses all three. Tests point them at folders of their own.
#include <optional>
#include <string>

namespace UI::UserFolders {

std::string home();
std::string music();
std::string downloads();

// The first name in `folder` that no file takes, for a file called `fileName`: the name itself,
// then "stem 2.ext", "stem 3.ext", ... Copies made with copyToFreeName never replace a file.
std::string freeDestination(const std::string& folder, const std::string& fileName);
// Copies `source` into `folder` under the first free name; the path written, or none (with
// `error` set) when the copy failed. A name taken meanwhile is skipped, never overwritten.
std::optional<std::string> copyToFreeName(const std::string& source, const std::string& folder, std::string* error);

// Test hook: these paths from now on (an empty path: back to the desktop's folder).
void setForTesting(const std::string& home, const std::string& music, const std::string& downloads);

} // namespace UI::UserFolders
