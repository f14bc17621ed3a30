// The copying helper the import and Save to Folder share: numbered names that fit in one file
// name, copies with the mode of a new file of the user that never replace anything, and a copy
// that fails (a full disk) leaving nothing behind, on one file system and across two, also where
// the folder's file system refuses unnamed files, links or the rename that never replaces.
#include "Platform/UI/UserFolders.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/RefusedFileCalls.h"
#include "Platform/Foundation/UTF8.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace UserFolders = UI::UserFolders;

namespace {

// Concatenates piece the given number of times; zero or fewer gives an empty string.
std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Returns entry names sorted so comparisons are stable. An error, such as a missing folder, ends
// the listing quietly with whatever was read.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The copy temporaries in the data root's tmp folder.
std::vector<std::string> copyTemporaries()
{
    std::vector<std::string> out;
    // Only names matching the copy-temporary pattern count, so unrelated files in tmp do not
    // disturb the checks.
    for (const auto& name : namesIn(Foundation::AppDirectories::tmp()))
        if (UserFolders::kCopyTemporaryName.matches(name)) out.push_back(name);
    return out;
}

// The limit is 255 bytes. 251 a's plus ".mp3" is 255, so " 2" costs two a's, leaving 249, and "
// 10" costs three, leaving 248. 125 é's plus ".mp3" is 254 bytes, and adding " 2" would need 256.
// Cutting one byte would split an é, so a whole é goes: 248 + 2 + 4 = 254. For "a." plus 252 x's,
// the number goes at the very end and one x is dropped.
TEST(UserFolders, NumberedNamesFitInOneFileNameWithoutSplittingACharacter)
{
    const std::string e = "\xC3\xA9"; // é, two bytes
    const struct {
        std::string name;
        int n;
        std::string expected;
    } cases[] = {
        {"song.mp3", 2, "song 2.mp3"},
        {"song", 3, "song 3"},
        {".hidden", 2, ".hidden 2"},
        {std::string(251, 'a') + ".mp3", 2, std::string(249, 'a') + " 2.mp3"},
        {std::string(251, 'a') + ".mp3", 10, std::string(248, 'a') + " 10.mp3"},
        {repeated(e, 125) + ".mp3", 2, repeated(e, 124) + " 2.mp3"},
        // An extension that leaves no room is cut as part of the name.
        {"a." + std::string(252, 'x'), 2, "a." + std::string(251, 'x') + " 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = UserFolders::numberedName(c.name, c.n);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(Foundation::isValidUTF8(name));
    }
}

// The parameter chooses the same-file-system copy (false) or the across-file-systems copy (true),
// and each gets its own folder. The source is 4000 bytes of 's'. Leftover copy temporaries in tmp
// are removed so the later empty checks mean something.
class CopyToFreeNameTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        UserFolders::setCopyAcrossFileSystemsForTesting(GetParam());
        folder = TestSupport::emptyFolder(std::string("copy-to-free-name/") + (GetParam() ? "across" : "same"));
        source = TestSupport::emptyFolder("copy-to-free-name/sources") + "/song.mp3";
        TestSupport::writeFile(source, std::string(4000, 's'));
        for (const auto& name : copyTemporaries()) fs::remove(Foundation::AppDirectories::tmp() + "/" + name);
    }
    // Resets every global test hook, so a failing case cannot change the behaviour of the next
    // test.
    void TearDown() override
    {
        UserFolders::setCopyAcrossFileSystemsForTesting(false);
        UserFolders::setCopyWriteLimitForTesting(std::nullopt);
        refuse({});
    }
    // Makes exactly these calls fail as a file system without them does.
    static void refuse(const std::vector<std::pair<Foundation::FileCall, int>>& refused)
    {
        using Foundation::FileCall;
        // Every call is first set back to 0, meaning not refused, and then the listed ones are
        // set. Each refuse therefore replaces the previous set instead of adding to it.
        for (FileCall call : {FileCall::UnnamedFile, FileCall::Link, FileCall::RenameNoReplace, FileCall::Rename})
            Foundation::setFileCallRefusedForTesting(call, 0);
        for (const auto& [call, error] : refused) Foundation::setFileCallRefusedForTesting(call, error);
    }
    // The hidden copy temporaries in the destination folder.
    std::vector<std::string> hiddenTemporaries() const
    {
        std::vector<std::string> out;
        // Matches the hidden temporary names a copy uses inside the destination folder.
        for (const auto& name : namesIn(folder))
            if (UserFolders::kHiddenCopyTemporaryName.matches(name)) out.push_back(name);
        return out;
    }
    std::string folder, source;
};

TEST_P(CopyToFreeNameTest, LandsUnderAFreeNameWithTheModeOfANewFileOfTheUser)
{
    // An occupied song.mp3 forces a numbered name, and its content must survive.
    TestSupport::writeFile(folder + "/song.mp3", "someone else's");
    // Under umask 022, 0666 minus 022 gives 0644; under 027 it gives 0640. The second case gets
    // "song 3.mp3" because the first copy now holds "song 2.mp3".
    const struct {
        mode_t umask;
        int mode;
        std::string name;
    } cases[] = {{022, 0644, "song 2.mp3"}, {027, 0640, "song 3.mp3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ScopedUmask umask(c.umask);
        std::string error;
        const auto copy = UserFolders::copyToFreeName(source, folder, &error);
        ASSERT_TRUE(copy) << error;
        EXPECT_EQ(*copy, folder + "/" + c.name);
        EXPECT_EQ(TestSupport::readFile(*copy), std::string(4000, 's'));
        EXPECT_EQ(TestSupport::permissionsOf(*copy), c.mode);
    }
    EXPECT_EQ(TestSupport::readFile(folder + "/song.mp3"), "someone else's");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"song 2.mp3", "song 3.mp3", "song.mp3"}));
    EXPECT_TRUE(copyTemporaries().empty());
}

TEST_P(CopyToFreeNameTest, AFullDiskReportsTheCauseAndLeavesNothing)
{
    // A 1000-byte limit against the 4000-byte source makes the write fail as a full disk would.
    UserFolders::setCopyWriteLimitForTesting(1000);
    std::string error;
    EXPECT_FALSE(UserFolders::copyToFreeName(source, folder, &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_TRUE(copyTemporaries().empty());

    // With room again the copy takes the name itself: nothing half-written holds it.
    UserFolders::setCopyWriteLimitForTesting(std::nullopt);
    // The failed attempt left nothing behind, so this copy gets the plain "song.mp3" rather than
    // "song 2.mp3".
    const auto copy = UserFolders::copyToFreeName(source, folder, &error);
    ASSERT_TRUE(copy) << error;
    EXPECT_EQ(*copy, folder + "/song.mp3");
    EXPECT_EQ(TestSupport::readFile(*copy), std::string(4000, 's'));
}

TEST_P(CopyToFreeNameTest, ASourceThatIsNotARegularFileIsRefusedAtOnce)
{
    // The FIFO sits next to the source. Any earlier one is removed first so mkfifo does not fail
    // on an existing name.
    const std::string fifo = fs::path(source).parent_path().string() + "/pipe.mp3";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(UserFolders::copyToFreeName(fifo, folder, &error));
    EXPECT_EQ(error, "Not a regular file");
    // A missing source reports the no-such-file error, and the folder stays empty after both
    // refusals.
    EXPECT_FALSE(UserFolders::copyToFreeName(folder + "/missing.mp3", folder, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_TRUE(namesIn(folder).empty());
}

// What a USB stick's file system refuses, each with the error it gives.
struct Refusals {
    const char* label;
    std::vector<std::pair<Foundation::FileCall, int>> refused;
};

// Each entry lists the calls a file system lacks and the errno each one fails with.
const Refusals kStickFileSystems[] = {
    {"no unnamed files (NTFS)", {{Foundation::FileCall::UnnamedFile, EOPNOTSUPP}}},
    {"no links", {{Foundation::FileCall::Link, EPERM}}},
    {"no unnamed files, no links (exFAT)",
     {{Foundation::FileCall::UnnamedFile, EOPNOTSUPP}, {Foundation::FileCall::Link, EPERM}}},
    {"no unnamed files, no rename that never replaces",
     {{Foundation::FileCall::UnnamedFile, EOPNOTSUPP}, {Foundation::FileCall::RenameNoReplace, EINVAL}}},
    {"none of the three (FAT)",
     {{Foundation::FileCall::UnnamedFile, EOPNOTSUPP},
      {Foundation::FileCall::Link, EPERM},
      {Foundation::FileCall::RenameNoReplace, EINVAL}}},
};

TEST_P(CopyToFreeNameTest, AFileSystemWithoutUnnamedFilesLinksOrNoReplaceRenamesStillTakesTheCopy)
{
    TestSupport::writeFile(folder + "/song.mp3", "someone else's");
    TestSupport::ScopedUmask umask(022);
    for (const auto& c : kStickFileSystems) {
        SCOPED_TRACE(c.label);
        // Replaces the previous entry's refusals, so each entry runs alone.
        refuse(c.refused);
        std::string error;
        const auto copy = UserFolders::copyToFreeName(source, folder, &error);
        ASSERT_TRUE(copy) << error;
        EXPECT_EQ(*copy, folder + "/song 2.mp3");
        EXPECT_EQ(TestSupport::readFile(*copy), std::string(4000, 's'));
        // 0644 comes from the umask 022 set above.
        EXPECT_EQ(TestSupport::permissionsOf(*copy), 0644);
        EXPECT_EQ(TestSupport::readFile(folder + "/song.mp3"), "someone else's");
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"song 2.mp3", "song.mp3"}));
        EXPECT_TRUE(copyTemporaries().empty());
        // Removing the copy frees "song 2.mp3" for the next entry and its full-disk check.
        fs::remove(*copy);

        // A full disk: nothing under either name.
        UserFolders::setCopyWriteLimitForTesting(1000);
        EXPECT_FALSE(UserFolders::copyToFreeName(source, folder, &error));
        EXPECT_EQ(error, "No space left on device");
        UserFolders::setCopyWriteLimitForTesting(std::nullopt);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"song.mp3"});
        EXPECT_TRUE(copyTemporaries().empty());
    }

    // FAT's last step, the rename over the reserved name, failing: nothing under either name.
    refuse({{Foundation::FileCall::UnnamedFile, EOPNOTSUPP},
            {Foundation::FileCall::Link, EPERM},
            {Foundation::FileCall::RenameNoReplace, EINVAL},
            {Foundation::FileCall::Rename, EIO}});
    std::string error;
    // With all three refused plus the plain rename failing with EIO, the copy reports that error
    // and leaves only the original and no temporaries.
    EXPECT_FALSE(UserFolders::copyToFreeName(source, folder, &error));
    EXPECT_EQ(error, "Input/output error");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"song.mp3"});
    EXPECT_TRUE(copyTemporaries().empty());
}

TEST_P(CopyToFreeNameTest, AHiddenTemporaryAKilledCopyLeftIsRemovedByTheNextCopyUnlessStillLocked)
{
    // left stands for a temporary from a killed copy. held is exclusively flock'ed through an open
    // descriptor, standing for a copy still in progress.
    const std::string left = folder + "/.thrumbelt-copy-a1B2c3.part";
    const std::string held = folder + "/.thrumbelt-copy-Zz9Zz9.part";
    TestSupport::writeFile(left, "half a copy");
    TestSupport::writeFile(held, "being written");
    // A read-only descriptor is enough for flock. holder is closed only after the checks, so the
    // lock lasts through the copy.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // With unnamed files refused, the copy works with a named temporary in the folder, which
    // brings these hidden temporaries into play.
    refuse({{Foundation::FileCall::UnnamedFile, EOPNOTSUPP}});

    std::string error;
    ASSERT_TRUE(UserFolders::copyToFreeName(source, folder, &error)) << error;
    // The unlocked leftover is gone and the copy left no temporary of its own. The locked one
    // stays with its content untouched.
    EXPECT_EQ(hiddenTemporaries(), std::vector<std::string>{".thrumbelt-copy-Zz9Zz9.part"});
    EXPECT_EQ(TestSupport::readFile(held), "being written");
    ::close(holder);
}

// Runs every parameterised test twice, suffixed Same for false and Across for true.
INSTANTIATE_TEST_SUITE_P(FileSystems, CopyToFreeNameTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Across" : "Same"; });

} // namespace
