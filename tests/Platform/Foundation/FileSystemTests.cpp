/*
 * Exercises the app's data folders and file operations in per-test scratch folders under the
 * temporary root. The AppDirectories tests show that each named folder is created under the data
 * root when asked for, and how the root is chosen from environment variables when no test override
 * is set. The FileManager tests cover creating, listing, copying, moving and removing items and
 * reading their attributes, with each failure thrown as Error. readRegularFile is checked on a
 * file, a missing path, a folder and a pipe.
 */
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/RegularFile.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace AppDirectories = Foundation::AppDirectories;
namespace FileManager = Foundation::FileManager;
using TestSupport::writeFile;
using Foundation::Error;

namespace {

// An emptied folder per test name, under fs-tests.
std::string scratch(const std::string& name) { return TestSupport::emptyFolder("fs-tests/" + name); }

TEST(AppDirectories, FoldersLiveUnderTheDataRootAndExist)
{
    const std::string root = AppDirectories::dataRoot();
    EXPECT_EQ(root, TestSupport::temporaryRoot());
    // Each expected folder name is paired with the getter that should return it.
    const std::pair<std::string, std::function<std::string()>> folders[] = {
        {"Documents", AppDirectories::documents}, {"Library", AppDirectories::library},
        {"Caches", AppDirectories::caches},       {"tmp", AppDirectories::tmp},
        {"Inbox", AppDirectories::inbox},
    };
    for (const auto& [name, get] : folders) {
        SCOPED_TRACE(name);
        // The folder is removed first, so the getter has to create it again.
        std::filesystem::remove_all(root + "/" + name);
        const std::string path = get();
        EXPECT_EQ(path, root + "/" + name);
        bool isDirectory = false;
        EXPECT_TRUE(FileManager::fileExists(path, &isDirectory));
        EXPECT_TRUE(isDirectory);
    }
}

TEST(AppDirectories, EnvironmentChoosesTheRootWhenNotOverridden)
{
    const std::string home = scratch("home");
    const std::string xdg = scratch("xdg");
    // Clearing the override makes dataRoot consult the environment. THRUMBELT_HOME wins first,
    // then XDG_DATA_HOME/thrumbelt, then HOME/.local/share/thrumbelt.
    AppDirectories::setDataRootForTesting("");
    ::setenv("THRUMBELT_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    EXPECT_EQ(AppDirectories::dataRoot(), home);
    ::unsetenv("THRUMBELT_HOME");
    EXPECT_EQ(AppDirectories::dataRoot(), xdg + "/thrumbelt");
    // dataRoot creates the folder it chooses.
    EXPECT_TRUE(FileManager::fileExists(xdg + "/thrumbelt"));
    ::unsetenv("XDG_DATA_HOME");
    const char* userHome = std::getenv("HOME");
    if (userHome && *userHome) {
        const std::string expected = std::string(userHome) + "/.local/share/thrumbelt";
        // Remembers whether the folder already existed, so the test removes only a folder it made
        // itself in the user's home.
        const bool existed = std::filesystem::exists(expected);
        EXPECT_EQ(AppDirectories::dataRoot(), expected);
        if (!existed) std::filesystem::remove(expected);
    }
    // Restores the override that later tests expect.
    AppDirectories::setDataRootForTesting(TestSupport::temporaryRoot());
    EXPECT_EQ(AppDirectories::dataRoot(), TestSupport::temporaryRoot());
}

TEST(FileManager, CreatesFoldersWithAndWithoutIntermediates)
{
    const std::string base = scratch("create");
    const std::string deep = base + "/Documents/Thrumbelt/inner";

    // Without intermediates, a missing parent must throw an Error whose description names the
    // path.
    try {
        FileManager::createDirectory(deep, false);
        FAIL() << "created a folder whose parent is missing";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), "NSCocoaErrorDomain");
        EXPECT_NE(e.localizedDescription().find(deep), std::string::npos);
    }
    FileManager::createDirectory(deep, true);
    bool isDirectory = false;
    EXPECT_TRUE(FileManager::fileExists(deep, &isDirectory));
    EXPECT_TRUE(isDirectory);
    // An existing folder is accepted when intermediates are allowed, but the line after shows it
    // throws when they are not.
    EXPECT_NO_THROW(FileManager::createDirectory(deep, true)); // already there: fine
    EXPECT_THROW(FileManager::createDirectory(deep, false), Error);

    writeFile(base + "/file", "x");
    // A file in the way makes creation throw and is left a file.
    EXPECT_THROW(FileManager::createDirectory(base + "/file", true), Error);
    EXPECT_TRUE(FileManager::fileExists(base + "/file", &isDirectory));
    EXPECT_FALSE(isDirectory);
    // A missing path returns false and still sets isDirectory to false.
    EXPECT_FALSE(FileManager::fileExists(base + "/missing", &isDirectory));
    EXPECT_FALSE(isDirectory);
}

TEST(FileManager, ListsFullPathsIncludingHiddenFiles)
{
    const std::string base = scratch("list");
    writeFile(base + "/a.m4a", "a");
    writeFile(base + "/.hidden", "h");
    std::filesystem::create_directory(base + "/sub");
    auto entries = FileManager::contentsOfDirectory(base);
    // Sorted because the listing's order is not part of what is checked.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{base + "/.hidden", base + "/a.m4a", base + "/sub"}));
    EXPECT_TRUE(FileManager::contentsOfDirectory(base + "/sub").empty());
    EXPECT_THROW(FileManager::contentsOfDirectory(base + "/none"), Error);
}

TEST(FileManager, CopiesMovesAndRemoves)
{
    const std::string base = scratch("ops");
    writeFile(base + "/song.m4a", "audio");
    std::filesystem::create_directories(base + "/folder/inner");
    writeFile(base + "/folder/inner/x", "x");

    FileManager::copyItem(base + "/song.m4a", base + "/copy.m4a");
    FileManager::copyItem(base + "/folder", base + "/folder2");
    EXPECT_TRUE(FileManager::fileExists(base + "/song.m4a"));
    EXPECT_TRUE(FileManager::fileExists(base + "/folder2/inner/x"));
    // An existing destination makes the copy throw.
    EXPECT_THROW(FileManager::copyItem(base + "/song.m4a", base + "/copy.m4a"), Error); // never overwrites
    EXPECT_THROW(FileManager::copyItem(base + "/nothing", base + "/other"), Error);

    FileManager::moveItem(base + "/copy.m4a", base + "/moved.m4a");
    EXPECT_FALSE(FileManager::fileExists(base + "/copy.m4a"));
    EXPECT_EQ(FileManager::attributesOfItem(base + "/moved.m4a").size, 5u);
    // Moving onto an existing file throws.
    EXPECT_THROW(FileManager::moveItem(base + "/moved.m4a", base + "/song.m4a"), Error);
    EXPECT_TRUE(FileManager::fileExists(base + "/moved.m4a")); // a failed move loses nothing

    FileManager::removeItem(base + "/folder2");
    FileManager::removeItem(base + "/moved.m4a");
    EXPECT_FALSE(FileManager::fileExists(base + "/folder2"));
    EXPECT_FALSE(FileManager::fileExists(base + "/moved.m4a"));
    try {
        FileManager::removeItem(base + "/moved.m4a");
        FAIL() << "removed a missing file";
    } catch (const Error& e) {
        // Removing a missing item throws with code 4.
        EXPECT_EQ(e.code(), 4);
    }
}

TEST(FileManager, AttributesGiveSizeAndDates)
{
    const std::string base = scratch("attributes");
    // Two seconds of slack, so file timestamps just before now still pass.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    writeFile(base + "/f", std::string(1234, 'z'));
    const auto a = FileManager::attributesOfItem(base + "/f");
    EXPECT_EQ(a.size, 1234u);
    EXPECT_FALSE(a.isDirectory);
    EXPECT_GE(a.modificationDate, before);
    EXPECT_GE(a.creationDate, before);
    // Creation may not be more than a second after modification.
    EXPECT_LE(a.creationDate, a.modificationDate + std::chrono::seconds(1));
    EXPECT_TRUE(FileManager::attributesOfItem(base).isDirectory);
    EXPECT_THROW(FileManager::attributesOfItem(base + "/none"), Error);
}

} // namespace

TEST(RegularFile, ReadsRegularFilesAndRefusesTheRestWithoutWaiting)
{
    const std::string dir = scratch("regular");
    writeFile(dir + "/text.txt", "hello");
    const auto read = Foundation::readRegularFile(dir + "/text.txt");
    EXPECT_TRUE(read.read());
    EXPECT_EQ(read.bytes, "hello");

    const auto missing = Foundation::readRegularFile(dir + "/missing.txt");
    EXPECT_FALSE(missing.read());
    // A failed read carries the errno value, here ENOENT.
    EXPECT_EQ(missing.error, ENOENT);

    // A folder and a pipe (which would wait for a writer if it were opened to read) are refused.
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    // An empty name gives the scratch folder itself, and "/pipe" gives the FIFO made above.
    for (const std::string name : {"", "/pipe"}) {
        const auto other = Foundation::readRegularFile(dir + name);
        EXPECT_FALSE(other.read()) << name;
        EXPECT_TRUE(other.notRegular) << name;
        EXPECT_TRUE(other.bytes.empty()) << name;
    }
}
