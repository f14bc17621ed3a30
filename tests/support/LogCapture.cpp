/*
 * Installs a log sink that appends each line to a mutex-guarded list shared with the capture, and
 * puts the previous sink back on destruction; queries lock the list and scan it or copy it out.
 */
#include "LogCapture.h"

#include <algorithm>

namespace TestSupport {

LogCapture::LogCapture() : state_(std::make_shared<Lines>())
{
    // The sink keeps its own shared_ptr to the lines, and the sink that setLogSink replaced is
    // kept for the destructor.
    previous_ = Foundation::setLogSink([state = state_](const std::string& line) {
        std::lock_guard lock(state->mutex);
        state->lines.push_back(line);
    });
}

LogCapture::~LogCapture()
{
    Foundation::setLogSink(std::move(previous_));
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(const std::string& line) const
{
    // Counts every exact match, so the whole list is scanned even after a hit.
    return count(line) > 0;
}

bool LogCapture::containsPrefix(const std::string& prefix) const
{
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->lines.begin(), state_->lines.end(),
                       [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
}

std::size_t LogCapture::count(const std::string& line) const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(std::count(state_->lines.begin(), state_->lines.end(), line));
}

void LogCapture::clear()
{
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

} // namespace TestSupport
