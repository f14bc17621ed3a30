#pragma once
// Captures console lines for the lifetime of the object. Captures nest: the innermost one gets
// the lines, and destroying it gives them back to the one before.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"

namespace TestSupport {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;          // an exact line
    bool containsPrefix(const std::string& prefix) const;  // a line starting with prefix
    std::size_t count(const std::string& line) const;
    void clear();

private:
    // Shared with the installed sink, so a line logged by another thread while the capture
    // goes away never touches a destroyed object.
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Lines> state_;
    Foundation::LogSink previous_;
};

} // namespace TestSupport
