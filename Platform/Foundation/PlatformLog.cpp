/*
 * Keeps the platform trace as one process-wide, mutex-guarded deque of (category, line) pairs.
 * platformLog appends to it and trims it, platformLogEntries copies out a filtered, formatted
 * snapshot, and clearPlatformLog empties it.
 */
#include "Platform/Foundation/PlatformLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace Foundation {
namespace {

constexpr std::size_t kKeptEntries = 4096;

struct Trace {
    std::mutex mutex;
    std::deque<std::pair<std::string, std::string>> entries;
};

Trace& trace()
{
    static auto* instance = new Trace; // lives for the whole process, like the other shared instances
    return *instance;
}

bool echoToStderr()
{
    // Read once, on the first log call, so setting the variable later has no effect.
    static const bool echo = [] {
        const char* value = std::getenv("THRUMBELT_PLATFORM_LOG");
        return value && std::strcmp(value, "1") == 0;
    }();
    return echo;
}

} // namespace

void platformLog(std::string_view category, std::string_view line)
{
    auto& t = trace();
    {
        std::lock_guard lock(t.mutex);
        t.entries.emplace_back(std::string(category), std::string(line));
        // At most one entry goes per append, so once full the deque stays at 4096 entries: the
        // 4097th evicts the oldest.
        if (t.entries.size() > kKeptEntries) t.entries.pop_front();
    }
    // Done after the lock is released, so a slow standard error does not hold the trace's mutex.
    if (echoToStderr()) {
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(category.size()), category.data(),
                     static_cast<int>(line.size()), line.data());
    }
}

std::vector<std::string> platformLogEntries(std::string_view category)
{
    auto& t = trace();
    std::lock_guard lock(t.mutex);
    std::vector<std::string> out;
    for (const auto& [cat, line] : t.entries) {
        // An empty category keeps every entry.
        if (category.empty() || cat == category) out.push_back(cat + ": " + line);
    }
    return out;
}

void clearPlatformLog()
{
    auto& t = trace();
    std::lock_guard lock(t.mutex);
    t.entries.clear();
}

} // namespace Foundation
