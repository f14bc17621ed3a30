// Temporary files: the mode of a new file of the user, removal unless moved into place, moves
// that never replace a file, and the launch's clean-up, which removes only abandoned files of the
// app's own kinds and never one a writer still holds locked.
#include "Platform/Foundation/TemporaryFile.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/RefusedFileCalls.h"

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

using Foundation::TemporaryFile;
using Foundation::TemporaryName;
namespace fs = std::filesystem;

namespace {

// The two kinds of temporary name: a fixed prefix and suffix around a random part. The clean-up
// test passes both kinds, so either may be removed as abandoned.
const TemporaryName kBoost{"boost-", ".m4a"};
const TemporaryName kImport{"import-", ".part"};

// Every test uses its own folder. The exact name lists checked below require it to start with no
// entries.
std::string scratch(const std::string& name) { return TestSupport::emptyFolder("temporary-files/" + name); }

// Returns bare names from this folder only, without descending into subfolders. They are sorted so
// comparisons don't depend on the order directory_iterator yields entries.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Writes through the temporary's own descriptor, so content read back after a move proves the
// opened file reached the destination. ASSERT in a void helper ends only this helper, not the
// calling test.
void writeThrough(const TemporaryFile& file, const std::string& bytes)
{
    ASSERT_EQ(::write(file.descriptor(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(TemporaryFile, HasTheModeOfANewFileOfTheUserAndANameOfItsKind)
{
    const std::string folder = scratch("mode");
    // The expected modes are 0666 with the umask's bits cleared, e.g. 0666 & ~027 = 0640 and 0666
    // & ~077 = 0600, so a temporary gets the mode of an ordinary new file.
    const struct {
        mode_t umask;
        int mode;
    } cases[] = {{022, 0644}, {027, 0640}, {002, 0664}, {077, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        // The umask is in force before the file is made, because it is applied at creation.
        TestSupport::ScopedUmask umask(c.umask);
        TemporaryFile file(folder, kBoost);
        EXPECT_EQ(TestSupport::permissionsOf(file.path()), c.mode);
        EXPECT_EQ(fs::path(file.path()).parent_path(), fs::path(folder));
        const std::string name = fs::path(file.path()).filename().string();
        EXPECT_TRUE(kBoost.matches(name)) << name;
        // Matching the length of a pattern with six placeholders fixes the random part at six
        // characters.
        EXPECT_EQ(name.size(), std::string("boost-XXXXXX.m4a").size());
    }
}

TEST(TemporaryFile, IsRemovedUnlessMovedAndAFreeNameMoveNeverReplaces)
{
    const std::string folder = scratch("moves");
    std::string dropped;
    {
        // Leaving this block without any move must remove the file.
        TemporaryFile file(folder, kImport);
        dropped = file.path();
        ASSERT_TRUE(fs::exists(dropped));
    }
    EXPECT_FALSE(fs::exists(dropped)) << "a file not moved goes with its object";

    const std::string taken = folder + "/song.mp3";
    const std::string free = folder + "/song 2.mp3";
    TestSupport::writeFile(taken, "someone else's");
    {
        TemporaryFile file(folder, kImport);
        writeThrough(file, "the copy");
        // A taken name gives false rather than an overwrite, and the file stays at its temporary
        // path so another name can be tried.
        EXPECT_FALSE(file.moveToFreeName(taken));
        EXPECT_EQ(TestSupport::readFile(taken), "someone else's");
        EXPECT_TRUE(fs::exists(file.path()));
        // After a successful move, the destructor must not remove the file, as the read after the
        // block shows.
        EXPECT_TRUE(file.moveToFreeName(free));
    }
    EXPECT_EQ(TestSupport::readFile(free), "the copy");

    {
        TemporaryFile file(folder, kBoost);
        writeThrough(file, "a new export");
        // Unlike moveToFreeName, replace overwrites an existing destination.
        file.replace(taken);
    }
    EXPECT_EQ(TestSupport::readFile(taken), "a new export");
    // Exactly two names means no temporary was left behind and the refused move created nothing.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"song 2.mp3", "song.mp3"}));
}

// moveToFreeName, with a failure reported as one.
bool movedToFreeName(TemporaryFile& file, const std::string& destination)
{
    // Turns a thrown Error into a test failure plus false, so a throwing case is reported with its
    // description instead of ending the loop.
    try {
        return file.moveToFreeName(destination);
    } catch (const Foundation::Error& e) {
        ADD_FAILURE() << e.localizedDescription();
        return false;
    }
}

// Makes the given calls fail as a file system that lacks them does, for as long as it lives.
class ScopedRefusals {
public:
    // Each pair is a call and the errno it must fail with. Copying is deleted so a copy's
    // destructor cannot lift refusals the original still holds.
    explicit ScopedRefusals(std::vector<std::pair<Foundation::FileCall, int>> refusals) : refusals_(std::move(refusals))
    {
        for (const auto& [call, error] : refusals_) Foundation::setFileCallRefusedForTesting(call, error);
    }
    ~ScopedRefusals()
    {
        // Zero lifts the refusal, even one that was set for the same call before this object
        // existed.
        for (const auto& [call, error] : refusals_) Foundation::setFileCallRefusedForTesting(call, 0);
    }
    ScopedRefusals(const ScopedRefusals&) = delete;
    ScopedRefusals& operator=(const ScopedRefusals&) = delete;

private:
    std::vector<std::pair<Foundation::FileCall, int>> refusals_;
};

TEST(TemporaryFile, AFreeNameMoveNeverReplacesWhereTheFileSystemLacksTheNoReplaceRenameOrLinks)
{
    using Foundation::FileCall;
    // Each case takes away more ways of moving without replacing, up to refusing links as well.
    // The taken name must still be refused and the free one must still work.
    const struct {
        const char* label;
        std::vector<std::pair<FileCall, int>> refused;
    } cases[] = {
        {"every call offered", {}},
        {"no rename that refuses to replace", {{FileCall::RenameNoReplace, EINVAL}}},
        {"no such rename in the kernel", {{FileCall::RenameNoReplace, ENOSYS}}},
        {"neither that rename nor links (FAT)", {{FileCall::RenameNoReplace, EINVAL}, {FileCall::Link, EPERM}}},
        {"neither, links not supported", {{FileCall::RenameNoReplace, EINVAL}, {FileCall::Link, EOPNOTSUPP}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = scratch("moves-refused");
        const std::string taken = folder + "/song.mp3";
        TestSupport::writeFile(taken, "someone else's");
        // A fixed umask makes the 0644 check hold whichever route produced the final name.
        TestSupport::ScopedUmask umask(022);
        // The refusals are declared before the file, so they cover its whole life, including its
        // destructor, and are lifted only after the checks.
        ScopedRefusals refusals(c.refused);
        {
            TemporaryFile file(folder, kImport);
            writeThrough(file, "the copy");
            EXPECT_FALSE(movedToFreeName(file, taken));
            EXPECT_TRUE(fs::exists(file.path()));
            EXPECT_TRUE(movedToFreeName(file, folder + "/song 2.mp3"));
        }
        EXPECT_EQ(TestSupport::readFile(taken), "someone else's");
        EXPECT_EQ(TestSupport::readFile(folder + "/song 2.mp3"), "the copy");
        EXPECT_EQ(TestSupport::permissionsOf(folder + "/song 2.mp3"), 0644);
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"song 2.mp3", "song.mp3"}));
    }
}

TEST(TemporaryFile, AFailedFreeNameMoveLeavesNothingUnderEitherName)
{
    using Foundation::FileCall;
    const struct {
        const char* label;
        std::vector<std::pair<FileCall, int>> refused;
        // The errno the thrown Error must carry is the one from the call that really failed, not
        // the EINVAL or EPERM that only ruled out a route.
        int code;
    } cases[] = {
        {"the no-replace rename fails", {{FileCall::RenameNoReplace, EIO}}, EIO},
        {"the link fails", {{FileCall::RenameNoReplace, EINVAL}, {FileCall::Link, EIO}}, EIO},
        {"the rename over the reserved name fails",
         {{FileCall::RenameNoReplace, EINVAL}, {FileCall::Link, EPERM}, {FileCall::Rename, EIO}},
         EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = scratch("moves-failed");
        ScopedRefusals refusals(c.refused);
        {
            TemporaryFile file(folder, kImport);
            writeThrough(file, "the copy");
            try {
                file.moveToFreeName(folder + "/song.mp3");
                ADD_FAILURE() << "moved";
            } catch (const Foundation::Error& e) {
                EXPECT_EQ(e.code(), c.code) << e.localizedDescription();
            }
            // The destination must not exist even though the move got partway.
            EXPECT_FALSE(fs::exists(folder + "/song.mp3"));
        }
        // Once the object is gone, the folder is empty, so the temporary went too.
        EXPECT_TRUE(namesIn(folder).empty());
    }
}

TEST(TemporaryFile, TheCleanUpRemovesOnlyUnlockedFilesOfItsKinds)
{
    const std::string folder = scratch("clean-up");
    const std::string outside = scratch("clean-up-outside");

    // Being written: an export and a copy of this process, and one locked by any other holder.
    TemporaryFile exporting(folder, kBoost);
    TemporaryFile copying(folder, kImport);
    // A name of the boost kind not made by TemporaryFile, locked as another writer would lock it.
    // flock locks belong to the open file description, so this lock conflicts with another open of
    // the file even within this process.
    const std::string lockedElsewhere = folder + "/boost-Zz9Zz9.m4a";
    TestSupport::writeFile(lockedElsewhere, "another instance's export");
    const int holder = ::open(lockedElsewhere.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // Left by processes that ended mid-way.
    for (std::string name : {"boost-a1B2c3.m4a", "import-Q7w8E9.part"}) TestSupport::writeFile(folder + "/" + name, "left");

    // Not the app's temporaries, or not regular files.
    for (std::string name : {"boost-.m4a", "boost-a1B2c3.m4a.keep", "notes.txt", "my boost-x.m4a", "import-x.mp3"})
        TestSupport::writeFile(folder + "/" + name, "keep");
    fs::create_directory(folder + "/boost-folder.m4a");
    TestSupport::writeFile(outside + "/target", "keep");
    fs::create_symlink(outside + "/target", folder + "/boost-link01.m4a");
    // Opening a FIFO for reading with no writer blocks, so this entry also checks that the
    // clean-up doesn't hang on one.
    ASSERT_EQ(::mkfifo((folder + "/boost-fifo01.m4a").c_str(), 0600), 0);

    // Removed paths come back in no promised order, hence the sort.
    std::vector<std::string> removed = Foundation::removeAbandonedTemporaries(folder, {kBoost, kImport});
    std::sort(removed.begin(), removed.end());
    // Only the two unlocked regular files of the exact pattern go. "boost-.m4a" has no random
    // part, and the ".keep" suffix and "import-x.mp3" fall outside both kinds.
    EXPECT_EQ(removed, (std::vector<std::string>{folder + "/boost-a1B2c3.m4a", folder + "/import-Q7w8E9.part"}));

    const std::vector<std::string> kept = namesIn(folder);
    for (const std::string& path : {exporting.path(), copying.path(), lockedElsewhere})
        EXPECT_TRUE(fs::exists(path)) << "a held lock keeps " << path;
    for (std::string name : {"boost-.m4a", "boost-a1B2c3.m4a.keep", "notes.txt", "my boost-x.m4a", "import-x.mp3",
                             "boost-folder.m4a", "boost-link01.m4a", "boost-fifo01.m4a"})
        EXPECT_NE(std::find(kept.begin(), kept.end(), name), kept.end()) << name;
    // The target is unchanged, so the symlink was not followed.
    EXPECT_EQ(TestSupport::readFile(outside + "/target"), "keep");

    // Once its writer is gone, a file is abandoned too.
    ::close(holder);
    // Closing the only descriptor releases the lock, so a second pass removes exactly that file
    // and none of the kept names.
    EXPECT_EQ(Foundation::removeAbandonedTemporaries(folder, {kBoost, kImport}),
              std::vector<std::string>{lockedElsewhere});
}

} // namespace
