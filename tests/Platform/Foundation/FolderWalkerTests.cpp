// The media folders' walk (order, hidden entries, links, entries that are not files, nesting) and
// the user folders the libraries default to.
#include "Platform/Foundation/FolderWalker.h"
#include "Platform/Foundation/UserFolders.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using Foundation::FolderWalker;
using Foundation::WalkedFile;

namespace {

// An emptied folder per test name, under walk-tests.
std::string scratch(const std::string& name) { return TestSupport::emptyFolder("walk-tests/" + name); }

// Every event of a walk as one line, in the order they came.
std::vector<std::string> events(const std::string& root, std::vector<WalkedFile>* files = nullptr)
{
    std::vector<std::string> out;
    FolderWalker::Handlers handlers;
    // Entries that are not regular files get a marker, and every file is also copied out when a
    // list is given.
    handlers.file = [&](const WalkedFile& file) {
        out.push_back("file " + file.relativePath + (file.regular ? "" : " (not regular)"));
        if (files) files->push_back(file);
    };
    // The root folder is reported with an empty name, shown here as ".".
    handlers.folderDone = [&](const std::string& folder) { out.push_back("done " + (folder.empty() ? "." : folder)); };
    handlers.enteringFolder = [&](const std::string& folder, std::size_t depth) {
        out.push_back("enter " + folder + " " + std::to_string(depth));
    };
    handlers.skip = [&](const std::string& path, const std::string& reason) { out.push_back("skip " + path + ": " + reason); };
    // The label passed here appears in skip reasons, as in "link leads outside the test folder".
    FolderWalker(root, "test folder").walk(handlers);
    return out;
}

} // namespace

TEST(FolderWalker, FilesBeforeSubfoldersInNameOrderWithLinksHiddenEntriesAndOddFiles)
{
    const std::string root = scratch("order");
    const std::string outside = scratch("order-outside");
    TestSupport::writeFile(root + "/song.mp3", "12345");
    TestSupport::writeFile(root + "/.hidden.mp3", "x");
    fs::create_directories(root + "/.hidden-folder");
    TestSupport::writeFile(root + "/.hidden-folder/inside.mp3", "x");
    fs::create_directories(root + "/b/deeper");
    TestSupport::writeFile(root + "/b/deeper/two.wav", "x");
    fs::create_directories(root + "/a");
    TestSupport::writeFile(root + "/a/one.wav", "x");
    TestSupport::writeFile(outside + "/away.mp3", "x");
    // One link leads to a file outside the root, and the next one leads to a file that does not
    // exist.
    fs::create_symlink(outside + "/away.mp3", root + "/escape.mp3");
    fs::create_symlink(root + "/missing.mp3", root + "/dangling.mp3");
    // A link back to folder a, which the walk must not enter a second time.
    fs::create_directory_symlink(root + "/a", root + "/c-again");
    // A FIFO named like audio, which is reported as a file that is not regular.
    ASSERT_EQ(::mkfifo((root + "/pipe.mp3").c_str(), 0600), 0);

    std::vector<WalkedFile> files;
    auto seen = events(root, &files);
    // The root's own entries come in the order the folder lists them: compare them as a set.
    const std::vector<std::string> rootEntries(seen.begin(), seen.begin() + 4);
    for (const char* expected : {"file song.mp3", "file pipe.mp3 (not regular)",
                                 "skip escape.mp3: link leads outside the test folder",
                                 "skip dangling.mp3: link leads nowhere"}) {
        EXPECT_NE(std::find(rootEntries.begin(), rootEntries.end(), expected), rootEntries.end()) << expected;
    }
    const std::vector<std::string> rest(seen.begin() + 4, seen.end());
    // The root ends before any subfolder is entered. Each folder ends after its own files and
    // before its subfolders, so "done b" comes before "enter b/deeper".
    EXPECT_EQ(rest, (std::vector<std::string>{"done .", "enter a 1", "file a/one.wav", "done a", "enter b 1", "done b",
                                              "enter b/deeper 2", "file b/deeper/two.wav", "done b/deeper"}))
        << "the link to a folder already walked is not walked again";

    auto song = std::find_if(files.begin(), files.end(), [](const WalkedFile& f) { return f.name == "song.mp3"; });
    ASSERT_NE(song, files.end());
    EXPECT_TRUE(song->regular);
    EXPECT_EQ(song->size, 5u);
    EXPECT_EQ(song->absolutePath, root + "/song.mp3");
    EXPECT_GT(song->modificationNanoseconds, 0);
}

TEST(FolderWalker, DeepNestingIsCutAtTheLimitAndAMissingFolderGivesNothing)
{
    const std::string root = scratch("deep");
    fs::path folder = root;
    // Builds kMaximumDepth + 8 nested "d" folders, each holding one f.wav.
    for (std::size_t depth = 1; depth <= FolderWalker::kMaximumDepth + 8; ++depth) {
        folder /= "d";
        fs::create_directories(folder);
        TestSupport::writeFile((folder / "f.wav").string(), "x");
    }
    std::size_t filesSeen = 0;
    std::vector<std::string> skipped;
    FolderWalker::Handlers handlers;
    handlers.file = [&](const WalkedFile&) { ++filesSeen; };
    handlers.skip = [&](const std::string& path, const std::string& reason) { skipped.push_back(path + ": " + reason); };
    FolderWalker(root, "test folder").walk(handlers);
    // Only the folders at depths 1 through kMaximumDepth are walked, and each holds one file.
    EXPECT_EQ(filesSeen, FolderWalker::kMaximumDepth);
    std::string cut;
    // Builds the relative path of the folder at depth kMaximumDepth + 1, which is the only skip
    // reported; nothing below it is reported.
    for (std::size_t depth = 0; depth <= FolderWalker::kMaximumDepth; ++depth) cut += depth ? "/d" : "d";
    EXPECT_EQ(skipped, std::vector<std::string>{cut + ": folders nested deeper than 32 levels are left out"});

    // A missing root gives no events, not even a "done".
    EXPECT_TRUE(events(root + "/no such folder").empty());
}

TEST(FolderWalker, LowercasedExtensionTable)
{
    // Only the last dot counts, so "a.b.WaV" gives "wav". A trailing dot gives an empty extension,
    // and a leading-dot name such as ".hidden" gives "hidden".
    const std::pair<std::string, std::string> table[] = {
        {"Song.MP3", "mp3"}, {"a.b.WaV", "wav"}, {"none", ""}, {"trailing.", ""}, {".hidden", "hidden"},
    };
    for (const auto& [name, extension] : table) EXPECT_EQ(Foundation::lowercasedExtension(name), extension) << name;
}

TEST(UserFolders, PathsAreAbsoluteNormalAndWithoutATrailingSlash)
{
    // The empty path stays empty and "/" stays "/". Dots and doubled slashes collapse, so
    // "/a/./b/../c//" becomes "/a/c".
    const std::pair<std::string, std::string> table[] = {
        {"", ""}, {"/", "/"}, {"/music/", "/music"}, {"/a/./b/../c//", "/a/c"},
    };
    for (const auto& [path, normal] : table) EXPECT_EQ(Foundation::normalizedFolderPath(path), normal) << path;
    // A relative path is resolved against the current directory.
    EXPECT_EQ(Foundation::normalizedFolderPath("relative/x/"), (fs::current_path() / "relative/x").string());
}

TEST(UserFolders, FolderFromTheEnvironmentOnlyWhenSetAndNotEmpty)
{
    ::unsetenv("THRUMBELT_WALK_TEST_DIR");
    // Both an unset variable and an empty one give nullopt, and a set value comes back normalized
    // without its trailing slash.
    EXPECT_EQ(Foundation::folderFromEnvironment("THRUMBELT_WALK_TEST_DIR"), std::nullopt);
    ::setenv("THRUMBELT_WALK_TEST_DIR", "", 1);
    EXPECT_EQ(Foundation::folderFromEnvironment("THRUMBELT_WALK_TEST_DIR"), std::nullopt);
    ::setenv("THRUMBELT_WALK_TEST_DIR", "/srv/music/", 1);
    EXPECT_EQ(Foundation::folderFromEnvironment("THRUMBELT_WALK_TEST_DIR"), std::optional<std::string>("/srv/music"));
    ::unsetenv("THRUMBELT_WALK_TEST_DIR");

    // The user folders for Music and Pictures are absolute and have no trailing slash.
    for (auto kind : {Foundation::UserFolder::Music, Foundation::UserFolder::Pictures}) {
        const std::string folder = Foundation::userFolder(kind);
        EXPECT_TRUE(fs::path(folder).is_absolute()) << folder;
        EXPECT_NE(folder.back(), '/');
    }
}
