#include "Platform/Foundation/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace Foundation {

namespace {
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<LogSink>& currentSink()
{
    static std::shared_ptr<LogSink> sink;
    return sink;
}
} // namespace

void log(std::string_view line)
{
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(logMutex());
        sink = currentSink();
        if (!sink) {
            // One line per call, never interleaved with another thread's line.
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return;
        }
    }
    // Called outside the lock so a sink may log or swap sinks itself.
    (*sink)(std::string(line));
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(logMutex());
    std::shared_ptr<LogSink> previous = currentSink();
    currentSink() = sink ? std::make_shared<LogSink>(std::move(sink)) : nullptr;
    return previous ? *previous : LogSink{};
}

} // namespace Foundation
