#pragma once
// File and web URLs. The path is kept decoded; absoluteString() percent-encodes ("%" -> "%25")
// and parse() decodes again, so parse(u.absoluteString()) == u. A directory URL's path ends in
// "/"; lastPathComponent() and the extension calls look past that slash.
#include <optional>
#include <string>
#include <utility>

namespace Foundation {

class URL {
public:
    URL() = default;
    // A file URL for an absolute path (a relative path is made absolute against the current folder).
    static URL fileURL(const std::string& path, bool isDirectory = false);
    // Parses outside text. Returns none unless it is a well-formed absolute URL with a scheme.
    static std::optional<URL> parse(const std::string& text);

    bool isValid() const { return !scheme_.empty(); }
    bool isFileURL() const { return scheme_ == "file"; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    const std::string& path() const { return path_; } // decoded
    std::string lastPathComponent() const;
    std::string pathExtension() const; // as written, without the dot; "" when none
    std::string deletingLastPathComponent() const; // the parent folder's path ("/" for the root)

    URL appendingPathComponent(const std::string& component) const;
    URL appendingPathExtension(const std::string& extension) const;
    URL deletingPathExtension() const;

    std::string absoluteString() const;

    bool operator==(const URL& other) const = default;

private:
    std::string scheme_;
    std::string host_;
    int port_ = -1;
    std::string path_;
    std::string query_;
    std::string fragment_;
    std::string user_;
};

} // namespace Foundation
