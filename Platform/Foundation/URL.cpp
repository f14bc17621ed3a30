/*
 * Builds and edits URLs held as separate parts with the path decoded. fileURL makes an absolute
 * file path, parse runs outside text through QUrl in strict mode and keeps its parts, and
 * absoluteString puts the parts back together through QUrl with full encoding. The path calls work
 * only on the stored path string, through two helpers that find the last component (trailing
 * slashes ignored) and the extension dot inside it.
 */
#include "Platform/Foundation/URL.h"

#include <QUrl>

#include <filesystem>
#include <system_error>

namespace Foundation {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The last component's range in `path`, trailing slashes ignored.
std::pair<std::size_t, std::size_t> lastComponentRange(const std::string& path)
{
    // Trailing slashes are trimmed but one leading slash is kept. "/a/b/" gives end 4, the slash
    // at 2, so {3, 4} ("b"). An empty path gives {0, 0}.
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    // The root (also "///") is its own last component, so lastPathComponent() of "/" is "/".
    if (end == 1 && path[0] == '/') return {0, 1};
    const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t begin = (slash == std::string::npos) ? 0 : slash + 1;
    return {begin, end};
}

// Position of the extension's dot in the last component, or npos.
std::size_t extensionDot(const std::string& path)
{
    auto [begin, end] = lastComponentRange(path);
    if (end <= begin) return std::string::npos;
    const std::size_t dot = path.rfind('.', end - 1);
    // A dot that starts the name (".profile") or ends it ("a.") is no extension. In "/x/a.tar.gz"
    // only "gz" counts.
    if (dot == std::string::npos || dot <= begin || dot + 1 >= end) return std::string::npos;
    return dot;
}

} // namespace

URL URL::fileURL(const std::string& path, bool isDirectory)
{
    URL url;
    url.scheme_ = "file";
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        // A relative path is joined to the current folder; when that cannot be read, the root
        // takes its place.
        absolute = (ec ? std::string("/") : cwd.string()) + "/" + absolute;
    }
    // Safe to read back(): absolute is never empty here, because it starts with '/'.
    if (isDirectory && absolute.back() != '/') absolute += '/';
    url.path_ = absolute;
    return url;
}

std::optional<URL> URL::parse(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    const QUrl parsed(q(text), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.scheme().isEmpty()) return std::nullopt;
    URL url;
    // Lowercased so that "FILE:" and "File:" are also file URLs for isFileURL().
    url.scheme_ = parsed.scheme().toLower().toStdString();
    url.host_ = parsed.host(QUrl::FullyDecoded).toStdString();
    // QUrl gives -1 when there is no port, the same as port_'s default.
    url.port_ = parsed.port();
    url.user_ = parsed.userInfo(QUrl::FullyEncoded).toStdString();
    url.path_ = parsed.path(QUrl::FullyDecoded).toStdString();
    // Query and fragment stay encoded and keep their "?"/"#". That is how a present but empty
    // query differs from none; absoluteString strips that first character again.
    if (parsed.hasQuery()) url.query_ = "?" + parsed.query(QUrl::FullyEncoded).toStdString();
    if (parsed.hasFragment()) url.fragment_ = "#" + parsed.fragment(QUrl::FullyEncoded).toStdString();
    if (url.isFileURL()) {
        if (url.path_.empty() || url.path_[0] != '/') return std::nullopt;
    } else if ((url.scheme_ == "http" || url.scheme_ == "https") && url.host_.empty()) {
        return std::nullopt;
    }
    return url;
}

std::string URL::lastPathComponent() const
{
    auto [begin, end] = lastComponentRange(path_);
    return path_.substr(begin, end - begin);
}

std::string URL::pathExtension() const
{
    const std::size_t dot = extensionDot(path_);
    if (dot == std::string::npos) return "";
    const std::size_t end = lastComponentRange(path_).second;
    return path_.substr(dot + 1, end - dot - 1);
}

std::string URL::deletingLastPathComponent() const
{
    if (path_.empty()) return "";
    const std::size_t begin = lastComponentRange(path_).first;
    // A component starting at 0 or 1 has no folder before it. "/a" gives "/" and "a" gives "".
    // Otherwise "/a//b/" becomes "/a//", then "/a".
    if (begin <= 1) return path_[0] == '/' ? "/" : "";
    std::string parent = path_.substr(0, begin);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    return parent;
}

URL URL::appendingPathComponent(const std::string& component) const
{
    URL url = *this;
    if (component.empty()) return url;
    std::string base = path_;
    // Exactly one slash joins the two: "/x" with "//y" gives "/x/y".
    if (base.empty() || base.back() != '/') base += '/';
    std::size_t skip = 0;
    while (skip < component.size() && component[skip] == '/') ++skip;
    url.path_ = base + component.substr(skip);
    return url;
}

URL URL::appendingPathExtension(const std::string& extension) const
{
    URL url = *this;
    if (extension.empty() || path_.empty() || path_ == "/") return url;
    const std::size_t end = lastComponentRange(path_).second;
    // The extension goes before any trailing slash: "/d/" with "txt" gives "/d.txt/".
    url.path_ = path_.substr(0, end) + "." + extension + path_.substr(end);
    return url;
}

URL URL::deletingPathExtension() const
{
    URL url = *this;
    const std::size_t dot = extensionDot(path_);
    if (dot == std::string::npos) return url;
    const std::size_t end = lastComponentRange(path_).second;
    // The part after the last component is kept: "/a/b.txt/" gives "/a/b/".
    url.path_ = path_.substr(0, dot) + path_.substr(end);
    return url;
}

std::string URL::absoluteString() const
{
    if (!isValid()) return "";
    QUrl url;
    url.setScheme(q(scheme_));
    if (!user_.empty()) url.setUserInfo(q(user_), QUrl::StrictMode);
    // A file URL gets a host even when it is empty, so its authority part is written.
    if (!host_.empty() || isFileURL()) url.setHost(q(host_), QUrl::DecodedMode);
    if (port_ >= 0) url.setPort(port_);
    url.setPath(q(path_), QUrl::DecodedMode);
    if (!query_.empty()) url.setQuery(q(query_.substr(1)), QUrl::StrictMode);
    if (!fragment_.empty()) url.setFragment(q(fragment_.substr(1)), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace Foundation
