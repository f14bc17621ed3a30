#pragma once
// Console logging: one line per call to standard output (the app's console texts are fixed).
#include <functional>
#include <string>
#include <string_view>

namespace Foundation {

void log(std::string_view line);

// Replaces where lines go (tests capture them); returns the previous sink. An empty sink
// restores standard output. Thread-safe.
using LogSink = std::function<void(const std::string&)>;
LogSink setLogSink(LogSink sink);

} // namespace Foundation
