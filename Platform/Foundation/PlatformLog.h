#pragma once
// The platform's own trace, kept apart from the app's console lines (Log.h): the stand-in kits
// record their calls and events here so tests can read them back. The last entries stay in memory;
// with THRUMBELT_PLATFORM_LOG=1 each entry is also written to standard error. Never log a secret.
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// Records "category: line". Thread-safe.
void platformLog(std::string_view category, std::string_view line);

// The entries kept (oldest first), each as "category: line"; only those of `category` when given.
std::vector<std::string> platformLogEntries(std::string_view category = {});

// Forgets every entry (the test main calls it between tests).
void clearPlatformLog();

} // namespace Foundation
