#pragma once
// Captures console lines for the lifetime of the object.
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;          // an exact line
    bool containsPrefix(const std::string& prefix) const;  // a line starting with prefix
    std::size_t count(const std::string& line) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace TestSupport
