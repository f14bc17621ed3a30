#pragma once
// The app's folders under one data root: $THRUMBELT_HOME, else $XDG_DATA_HOME/thrumbelt,
// else ~/.local/share/thrumbelt. Each folder is created on first use.
#include <string>

namespace Foundation::AppDirectories {

std::string dataRoot();
std::string documents();
std::string library();
std::string caches();
std::string tmp();
std::string inbox();

// Test hook: uses `path` as the data root from now on (empty: back to the environment).
void setDataRootForTesting(const std::string& path);

} // namespace Foundation::AppDirectories
