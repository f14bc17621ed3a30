/*
 * Checks Foundation::URL in its file and web forms: building file URLs from paths, reading text
 * back with URL::parse, and the helpers that edit a path. path() always gives decoded text while
 * absoluteString percent-encodes characters such as space, percent, question mark and hash, and
 * parse must reverse that so a URL equals the parse of its own string. parse gives an empty
 * optional for text it refuses, and a default-constructed URL is invalid and prints as an empty
 * string.
 */
#include "Platform/Foundation/URL.h"

#include <gtest/gtest.h>

#include <filesystem>

using Foundation::URL;

namespace {

// One row per file path: the input, the expected absolute string, last component and extension.
struct FileCase {
    const char* path;
    const char* absolute;
    const char* last;
    const char* extension;
};

TEST(URL, FileURLsRoundTripThroughTheirStringForm)
{
    // Rows cover a literal percent, reserved characters, a non-ASCII name, a double extension
    // where only the last part counts, a leading-dot name that has no extension, a name with no
    // dot, and the root, whose last component is "/" itself.
    const FileCase cases[] = {
        {"/tmp/song.m4a", "file:///tmp/song.m4a", "song.m4a", "m4a"},
        {"/tmp/My Song.MP3", "file:///tmp/My%20Song.MP3", "My Song.MP3", "MP3"},
        {"/tmp/100% loud.m4a", "file:///tmp/100%25%20loud.m4a", "100% loud.m4a", "m4a"},
        {"/tmp/boosted_Blue500%.m4a", "file:///tmp/boosted_Blue500%25.m4a", "boosted_Blue500%.m4a", "m4a"},
        {"/tmp/what?#.m4a", "file:///tmp/what%3F%23.m4a", "what?#.m4a", "m4a"},
        {"/tmp/ünï.wav", "file:///tmp/%C3%BCn%C3%AF.wav", "ünï.wav", "wav"},
        {"/tmp/archive.tar.gz", "file:///tmp/archive.tar.gz", "archive.tar.gz", "gz"},
        {"/tmp/.hidden", "file:///tmp/.hidden", ".hidden", ""},
        {"/tmp/noext", "file:///tmp/noext", "noext", ""},
        {"/", "file:///", "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const URL url = URL::fileURL(c.path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), c.path); // never percent-encoded
        EXPECT_EQ(url.absoluteString(), c.absolute);
        EXPECT_EQ(url.lastPathComponent(), c.last);
        EXPECT_EQ(url.pathExtension(), c.extension);
        // Parsing the printed form must give back an equal URL with the same decoded path.
        const auto parsed = URL::parse(url.absoluteString());
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, url);
        EXPECT_EQ(parsed->path(), c.path);
    }
}

TEST(URL, RelativeFilePathsAreMadeAbsolute)
{
    const URL url = URL::fileURL("relative/x.m4a");
    // A relative path is resolved against the process's current directory at the time the URL is
    // made.
    EXPECT_EQ(url.path(), std::filesystem::current_path().string() + "/relative/x.m4a");
}

TEST(URL, AppendsComponentsAndReplacesExtensions)
{
    // The true argument marks a directory: the absolute string gains a trailing slash, yet
    // lastPathComponent still gives the bare name.
    const URL docs = URL::fileURL("/data/Documents", true);
    EXPECT_EQ(docs.absoluteString(), "file:///data/Documents/");
    EXPECT_EQ(docs.lastPathComponent(), "Documents");
    const URL folder = docs.appendingPathComponent("Thrumbelt");
    EXPECT_EQ(folder.path(), "/data/Documents/Thrumbelt");
    const URL file = folder.appendingPathComponent("boosted_Song 150%.m4a");
    EXPECT_EQ(file.path(), "/data/Documents/Thrumbelt/boosted_Song 150%.m4a");
    EXPECT_EQ(file.deletingLastPathComponent(), "/data/Documents/Thrumbelt");
    EXPECT_EQ(file.deletingPathExtension().path(), "/data/Documents/Thrumbelt/boosted_Song 150%");
    EXPECT_EQ(file.deletingPathExtension().appendingPathExtension("wav").lastPathComponent(),
              "boosted_Song 150%.wav");
    // A leading slash on the appended component does not produce a doubled slash.
    EXPECT_EQ(URL::fileURL("/a/b").appendingPathComponent("/c").path(), "/a/b/c");
    // Removing an extension from a name that has none leaves the path as it was.
    EXPECT_EQ(URL::fileURL("/a/noext").deletingPathExtension().path(), "/a/noext");
    // The parent of a top-level entry is the root.
    EXPECT_EQ(URL::fileURL("/x").deletingLastPathComponent(), "/");
}

TEST(URL, WebURLsKeepHostQueryAndFragment)
{
    // The host is lowercased, the port kept, the path decoded, while the query keeps its escape
    // "%2F" as written.
    const auto url = URL::parse("https://Example.com:8443/path/a%20b.html?q=1&r=%2F#top");
    ASSERT_TRUE(url.has_value());
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->path(), "/path/a b.html");
    EXPECT_EQ(url->pathExtension(), "html");
    EXPECT_EQ(url->absoluteString(), "https://example.com:8443/path/a%20b.html?q=1&r=%2F#top");
    // Both sides are optionals, so this also checks the reparse succeeds.
    EXPECT_EQ(URL::parse(url->absoluteString()), url);
}

TEST(URL, OutsideTextIsValidatedNotAssumed)
{
    // Refused: empty text, text with no scheme, a scheme with no host or an empty host, a space in
    // the host, a malformed percent escape, and a file URL with a relative path.
    const char* bad[] = {
        "",
        "not a url",
        "/just/a/path",
        "relative/path.m4a",
        "http://",
        "https:///nohost",
        "http://exa mple.com/",
        "http://example.com/%zz",
        "file:relative",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URL::parse(text).has_value());
    }
    EXPECT_FALSE(URL().isValid());
    EXPECT_EQ(URL().absoluteString(), "");
    // A scheme without "//" such as mailto is accepted, so the refusal of "file:relative" is not
    // merely about the missing "//".
    EXPECT_TRUE(URL::parse("mailto:someone@example.com").has_value());
}

} // namespace
