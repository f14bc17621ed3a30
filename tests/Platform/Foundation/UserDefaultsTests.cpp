/*
 * Tests UserDefaults, a key-value store of PropertyValue kept in memory and saved to a JSON file
 * in which each value is an object naming its type, such as bool, integer, real, string or data.
 * Coverage runs from typed reads that coerce, through round trips via the file and saves made
 * without synchronize, to damaged files and unreadable entries, refusal of over-deep nesting and
 * of text that is not UTF-8, and saves shared with other processes through a lock file beside the
 * data file. Two-process tests rerun this same binary, with environment variables choosing a role
 * in UserDefaultsSecondProcess.DoesItsShare. Most tests use their own file from freshFile, while
 * UserDefaults::standard() is one store for the whole process.
 */
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Files.h"
#include "HeldLock.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Foundation::Data;
using Foundation::PropertyArray;
using Foundation::PropertyDictionary;
using Foundation::PropertyValue;
using Foundation::UserDefaults;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Gives a path under the tests' temporary root with the file and its ".corrupt" sibling removed,
// so a store opened on it starts empty; other siblings (".rejected", ".corrupt.N") are removed by
// the tests that make them.
std::string freshFile(const std::string& name)
{
    const std::string folder = TestSupport::temporaryRoot() + "/defaults-tests";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".json";
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".corrupt");
    return path;
}

// One stored value and what each typed getter must return for it; an empty asString means
// stringForKey gives no value for that type.
struct CoercionCase {
    const char* label;
    PropertyValue stored;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
};

TEST(UserDefaults, TypedReadsCoerceLikeThePlatform)
{
    // Worked rows: -2.75 reads as integer -2, cut toward zero; 0.5 reads as integer 0 yet bool
    // true; "3.5" reads as 3; "YES" reads as true and 1 while "false" and "Acoustic" read as
    // false; containers and data read as zero and false and have no string form.
    const CoercionCase cases[] = {
        {"true", true, true, 1, 1.0, "1"},
        {"false", false, false, 0, 0.0, "0"},
        {"integer", 42, true, 42, 42.0, "42"},
        {"zero", 0, false, 0, 0.0, "0"},
        {"negative double", -2.75, true, -2, -2.75, "-2.75"},
        {"double", 0.5, true, 0, 0.5, "0.5"},
        {"float", 1.25f, true, 1, 1.25, "1.25"},
        {"numeric string", "12", true, 12, 12.0, "12"},
        {"decimal string", "3.5", true, 3, 3.5, "3.5"},
        {"YES", "YES", true, 1, 1.0, "YES"},
        {"false text", "false", false, 0, 0.0, "false"},
        {"word", "Acoustic", false, 0, 0.0, "Acoustic"},
        {"dictionary", PropertyDictionary{}, false, 0, 0.0, std::nullopt},
        {"array", PropertyArray{1, 2}, false, 0, 0.0, std::nullopt},
        {"data", Data{1, 2}, false, 0, 0.0, std::nullopt},
    };
    auto& store = UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every row overwrites the same key in the process-wide standard store, so only the last
        // row's value is left behind.
        store.set("k", c.stored);
        EXPECT_EQ(store.boolForKey("k"), c.asBool);
        EXPECT_EQ(store.integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(store.doubleForKey("k"), c.asDouble);
        // floatForKey must equal the double result narrowed to float.
        EXPECT_FLOAT_EQ(store.floatForKey("k"), static_cast<float>(c.asDouble));
        EXPECT_EQ(store.stringForKey("k"), c.asString);
        EXPECT_EQ(store.object("k"), c.stored); // the stored type itself is unchanged
    }
}

TEST(UserDefaults, AbsentIsToldApartFromZeroAndFromEmpty)
{
    auto& store = UserDefaults::standard();
    EXPECT_FALSE(store.contains("count"));
    EXPECT_FALSE(store.object("count").has_value());
    // An absent key reads as 0 and false just like a stored 0, so contains and object are the only
    // ways to tell them apart.
    EXPECT_EQ(store.integerForKey("count"), 0);
    EXPECT_FALSE(store.boolForKey("count"));
    EXPECT_EQ(store.stringForKey("count"), std::nullopt);
    EXPECT_EQ(store.dictionaryForKey("eq"), std::nullopt);
    EXPECT_EQ(store.arrayForKey("eq"), std::nullopt);
    EXPECT_EQ(store.dataForKey("eq"), std::nullopt);

    store.set("count", 0);
    store.set("eq", PropertyDictionary{});
    EXPECT_TRUE(store.contains("count"));
    EXPECT_EQ(store.integerForKey("count"), 0);
    ASSERT_TRUE(store.dictionaryForKey("eq").has_value());
    EXPECT_TRUE(store.dictionaryForKey("eq")->empty());
    EXPECT_EQ(store.arrayForKey("eq"), std::nullopt); // a dictionary is not an array

    store.removeObject("count");
    EXPECT_FALSE(store.contains("count"));
}

TEST(UserDefaults, StandardStoreLivesInTheDataRootsLibrary)
{
    // The standard store's file sits under AppDirectories::library(), so it moves with that root.
    EXPECT_EQ(UserDefaults::standard().filePath(),
              Foundation::AppDirectories::library() + "/Preferences/defaults.json");
}

TEST(UserDefaults, EveryTypeSurvivesAWriteAndReload)
{
    const std::string path = freshFile("roundtrip");
    const PropertyDictionary nested{{"x", 1.5}, {"on", true}, {"list", PropertyArray{1, "two", 3.0}}};
    // Integers are written as JSON strings (see the {"integer": "7"} entries below), so the
    // largest int64 must come back exact.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    {
        UserDefaults store(path);
        store.set("flag", true);
        store.set("count", 3);
        store.set("big", big);
        store.set("ratio", 0.1);
        // A float is stored as a double: it reloads as PropertyValue(2.5), not as a float.
        store.set("gain", 2.5f);
        store.set("name", "Acoustic – ünïcode");
        store.set("bytes", Data{0, 255, 10, 13});
        store.set("empty", PropertyDictionary{});
        store.set("nested", nested);
        // Infinity has no JSON number form, yet it must survive the file.
        store.set("inf", std::numeric_limits<double>::infinity());
        // The block ends here, so this store is destroyed before the reload reads the file.
        EXPECT_TRUE(store.synchronize());
    }
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.object("flag"), PropertyValue(true));
    EXPECT_EQ(reloaded.object("count"), PropertyValue(3));
    EXPECT_EQ(reloaded.object("big"), PropertyValue(big));
    EXPECT_EQ(reloaded.object("ratio"), PropertyValue(0.1));
    EXPECT_EQ(reloaded.object("gain"), PropertyValue(2.5));
    EXPECT_EQ(reloaded.stringForKey("name"), "Acoustic – ünïcode");
    EXPECT_EQ(reloaded.dataForKey("bytes"), (Data{0, 255, 10, 13}));
    EXPECT_EQ(reloaded.dictionaryForKey("empty"), PropertyDictionary{});
    EXPECT_EQ(reloaded.dictionaryForKey("nested"), nested);
    EXPECT_TRUE(std::isinf(reloaded.doubleForKey("inf")));
}

TEST(UserDefaults, FileKeepsBooleansAndIntegersApart)
{
    const std::string path = freshFile("typed");
    {
        UserDefaults store(path);
        store.set("flag", true);
        store.set("one", 1);
        store.set("real", 1.0);
    }
    // Reads the raw file to check each value's object names its type, which keeps true, 1 and 1.0
    // distinct after reload.
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path)));
    ASSERT_TRUE(doc.isObject());
    const QJsonObject root = doc.object();
    EXPECT_TRUE(root["flag"].toObject().contains("bool"));
    EXPECT_TRUE(root["one"].toObject().contains("integer"));
    EXPECT_TRUE(root["real"].toObject().contains("real"));

    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.object("flag")->type(), PropertyValue::Type::Bool);
    EXPECT_EQ(reloaded.object("one")->type(), PropertyValue::Type::Integer);
    EXPECT_EQ(reloaded.object("real")->type(), PropertyValue::Type::Double);
}

TEST(UserDefaults, ChangesReachTheFileWithoutSynchronize)
{
    const std::string path = freshFile("debounced");
    UserDefaults store(path);
    store.set("APP_OPENED_COUNT", 1);
    // Two quick changes to one key; the file must end up with the later one.
    store.set("APP_OPENED_COUNT", 2);
    // The writer thread writes shortly after the last change.
    ASSERT_TRUE(Foundation::MainLoop::instance().runUntil(
        [&] { return readFile(path).find("APP_OPENED_COUNT") != std::string::npos; }, 5.0));
    // A second store on the same path sees only what reached the file.
    UserDefaults other(path);
    EXPECT_EQ(other.integerForKey("APP_OPENED_COUNT"), 2);
}

TEST(UserDefaults, RemovalIsPersistedToo)
{
    const std::string path = freshFile("removal");
    {
        UserDefaults store(path);
        store.set("a", 1);
        store.set("b", 2);
        store.synchronize();
        // No synchronize follows this removal, yet the reload shows it saved by the time the store
        // is gone.
        store.removeObject("a");
    }
    UserDefaults reloaded(path);
    EXPECT_FALSE(reloaded.contains("a"));
    EXPECT_EQ(reloaded.integerForKey("b"), 2);
}

struct CorruptCase {
    const char* label;
    std::string bytes;
};

TEST(UserDefaults, DamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    // Not JSON, JSON that is not an object, a truncated object, and an empty file: each is moved
    // aside whole.
    const CorruptCase cases[] = {
        {"not json", "{{{ definitely not json"},
        {"not an object", "[1, 2, 3]"},
        {"truncated", R"({"count": {"integer": "3"})"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = freshFile("corrupt");
        writeFile(path, c.bytes);
        TestSupport::LogCapture capture;
        UserDefaults store(path);
        EXPECT_FALSE(store.contains("count"));
        EXPECT_EQ(readFile(path + ".corrupt"), c.bytes); // kept for inspection, not lost
        EXPECT_FALSE(std::filesystem::exists(path));
        // The log line names the file it moved aside.
        EXPECT_TRUE(capture.containsPrefix("Defaults file " + path));
        // The store works normally afterwards.
        store.set("count", 1);
        EXPECT_TRUE(store.synchronize());
        UserDefaults reloaded(path);
        EXPECT_EQ(reloaded.integerForKey("count"), 1);
    }
}

TEST(UserDefaults, EachDamagedFileIsKept)
{
    const std::string path = freshFile("damaged-twice");
    // Clears numbered siblings left by an earlier run so the names expected below are free.
    for (int n = 2; n <= 5; ++n) std::filesystem::remove(path + ".corrupt." + std::to_string(n));
    const std::string damaged[] = {"first damaged file", "second damaged file", "third damaged file"};
    // Each construction finds a damaged file and moves it aside without overwriting the last one:
    // first ".corrupt", then ".corrupt.2", then ".corrupt.3".
    for (const auto& bytes : damaged) {
        writeFile(path, bytes);
        UserDefaults store(path);
    }
    EXPECT_EQ(readFile(path + ".corrupt"), damaged[0]);
    EXPECT_EQ(readFile(path + ".corrupt.2"), damaged[1]);
    EXPECT_EQ(readFile(path + ".corrupt.3"), damaged[2]);
}

TEST(UserDefaults, EntriesThatCannotBeReadAreSetAsideAndEveryOtherKeyIsKept)
{
    // Bad entries: not an object, an unknown type name, a type with the wrong JSON kind, integer
    // text that does not parse, bad base64, two type members in one object, and an array one of
    // whose elements is bad, which rejects the whole array.
    const CorruptCase cases[] = {
        {"untyped value", R"(3)"},
        {"unknown type", R"({"complex": "1+2i"})"},
        {"wrong type", R"({"bool": "yes"})"},
        {"bad integer", R"({"integer": "three"})"},
        {"bad base64", R"({"data": "***"})"},
        {"two members", R"({"bool": true, "integer": "1"})"},
        {"bad element", R"({"array": [{"integer": "1"}, {"colour": "red"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = freshFile("bad-entry");
        std::filesystem::remove(path + ".rejected");
        std::filesystem::remove(path + ".rejected.2");
        // The bad entry sits between two good ones, so reading must go on past it and keep both.
        writeFile(path, R"({"name": {"string": "Acoustic"}, "bad": )" + c.bytes + R"(, "count": {"integer": "7"}})");
        TestSupport::LogCapture capture;
        {
            UserDefaults store(path);
            EXPECT_EQ(store.stringForKey("name"), "Acoustic");
            EXPECT_EQ(store.integerForKey("count"), 7);
            EXPECT_FALSE(store.contains("bad"));
            EXPECT_TRUE(capture.contains("Defaults file " + path + ": the value of \"bad\" cannot be read; set aside in " +
                                         path + ".rejected"));
            EXPECT_TRUE(store.synchronize());
        }
        // The bad entry is kept, as it was, apart from the store.
        const auto rejected = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path + ".rejected")));
        // Compares JSON values rather than text, so spacing may differ but the value must be the
        // one written.
        EXPECT_EQ(rejected.object().value("bad"), QJsonDocument::fromJson(QByteArray::fromStdString(
                                                      "{\"v\": " + c.bytes + "}")).object().value("v"));
        // The file no longer holds it, so the next start does not report it again.
        capture.clear();
        UserDefaults reloaded(path);
        EXPECT_EQ(reloaded.integerForKey("count"), 7);
        // After the synchronize the file no longer holds the bad entry, so a new store logs
        // nothing and makes no second ".rejected" file.
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_FALSE(std::filesystem::exists(path + ".rejected.2"));
    }
}

TEST(UserDefaults, FileThatCannotBeReadIsLeftInPlaceAndNeverWrittenOver)
{
    // A folder where the file should be: reported, left alone, the store works in memory.
    {
        const std::string path = freshFile("folder-in-the-way");
        std::filesystem::create_directories(path);
        writeFile(path + "/inside", "x");
        TestSupport::LogCapture capture;
        UserDefaults store(path);
        EXPECT_TRUE(capture.containsPrefix("Defaults file " + path + " cannot be read"));
        EXPECT_TRUE(store.set("k", 1));
        EXPECT_EQ(store.integerForKey("k"), 1);
        // The save fails rather than replace the folder, whose contents stay as they were.
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(readFile(path + "/inside"), "x");
        // An unreadable path is not treated as damaged, so nothing is moved aside.
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
        std::filesystem::remove_all(path);
    }
}

// Wraps the string "leaf" in `levels` arrays or one-key dictionaries; nested(0) is the bare string
// and nested(2) for arrays is [["leaf"]].
PropertyValue nested(int levels, bool dictionaries = false)
{
    PropertyValue value = "leaf";
    for (int i = 0; i < levels; ++i) {
        if (dictionaries) {
            PropertyDictionary d;
            d.emplace("d", std::move(value));
            value = std::move(d);
        } else {
            PropertyArray a;
            a.push_back(std::move(value));
            value = std::move(a);
        }
    }
    return value;
}

TEST(UserDefaults, ValuesNestedTooDeeplyAreRefusedWhenStored)
{
    const std::string path = freshFile("deep");
    for (const bool dictionaries : {false, true}) {
        SCOPED_TRACE(dictionaries ? "dictionaries" : "arrays");
        {
            UserDefaults store(path);
            // Exactly kMaxNesting levels are accepted; kMaxNesting + 1 and 1000 are refused below.
            EXPECT_TRUE(store.set("deepest", nested(UserDefaults::kMaxNesting, dictionaries)));
            store.set("other", 1);
            for (int levels : {UserDefaults::kMaxNesting + 1, 1000}) {
                TestSupport::LogCapture capture;
                EXPECT_FALSE(store.set("too deep", nested(levels, dictionaries)));
                EXPECT_TRUE(capture.contains("Defaults: value for \"too deep\" not stored: arrays and dictionaries "
                                             "are nested deeper than 256 levels"));
                // Inside a value too.
                EXPECT_FALSE(store.set("deepest", PropertyDictionary{{"x", nested(levels, dictionaries)}}));
            }
            EXPECT_FALSE(store.contains("too deep"));
            EXPECT_TRUE(store.synchronize());
        }
        // What was accepted reads back: the limit is within what the file's reader takes.
        UserDefaults reloaded(path);
        EXPECT_EQ(reloaded.object("deepest"), nested(UserDefaults::kMaxNesting, dictionaries));
        EXPECT_EQ(reloaded.integerForKey("other"), 1);
    }
}

TEST(UserDefaults, TextThatIsNotUTF8IsRefusedAndValidTextRoundTrips)
{
    const std::string invalid[] = {
        "\x80", "a\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80", "\xFF", "caf\xE9",
    };
    const std::string path = freshFile("utf8");
    // The length is given so the embedded NUL stays part of the string instead of ending it.
    const std::string kValid("a\0b \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBF", 20);
    {
        UserDefaults store(path);
        for (const auto& bad : invalid) {
            SCOPED_TRACE(::testing::PrintToString(bad));
            TestSupport::LogCapture capture;
            // The UTF-8 check covers a value, a key, an array element and a dictionary key.
            EXPECT_FALSE(store.set("name", bad));
            EXPECT_TRUE(capture.contains("Defaults: value for \"name\" not stored: a string is not valid UTF-8"));
            EXPECT_FALSE(store.set(bad, "value"));
            EXPECT_TRUE(capture.contains("Defaults: value for a key not stored: the key is not valid UTF-8"));
            EXPECT_FALSE(store.set("list", PropertyArray{"ok", bad}));
            EXPECT_FALSE(store.set("dict", PropertyDictionary{{bad, 1}}));
            EXPECT_FALSE(store.contains(bad));
        }
        EXPECT_FALSE(store.contains("name"));
        EXPECT_FALSE(store.contains("list"));
        EXPECT_FALSE(store.contains("dict"));
        // Valid text of every length, and a NUL inside, survive as they are.
        EXPECT_TRUE(store.set("name", kValid));
        EXPECT_TRUE(store.set("\xE6\xAD\x8C", PropertyDictionary{{"\xEC\x9D\x8C", "\xE9\x9F\xB3"}}));
        EXPECT_TRUE(store.synchronize());
    }
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.stringForKey("name"), kValid);
    EXPECT_EQ(reloaded.dictionaryForKey("\xE6\xAD\x8C"), (PropertyDictionary{{"\xEC\x9D\x8C", "\xE9\x9F\xB3"}}));
}

// ---- A second process ----------------------------------------------------------------------

constexpr const char* kChildMode = "THRUMBELT_DEFAULTS_CHILD_MODE";
// Environment variables that hand the second process its role, the file path, the key prefix and
// the key count.
constexpr const char* kChildFile = "THRUMBELT_DEFAULTS_CHILD_FILE";
constexpr const char* kChildPrefix = "THRUMBELT_DEFAULTS_CHILD_PREFIX";
constexpr const char* kChildCount = "THRUMBELT_DEFAULTS_CHILD_COUNT";
// Exit code of a child that could not drop privileges or could not exec; the tests turn it into a
// skip.
constexpr int kCannotRun = 127;

// Runs this test program again, as a fresh process (exec, so no thread of this one is copied),
// with only the second-process test selected and `settings` added to its environment; as the
// unprivileged user "nobody" when `unprivileged`. Returns its process id.
pid_t startSecondProcess(const std::vector<std::pair<std::string, std::string>>& settings, bool unprivileged = false)
{
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<std::string> environment;
    // The child's environment is this process's own plus the added settings.
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    // Selects only the test that plays the second process's part.
    std::string filter = "--gtest_filter=UserDefaultsSecondProcess.DoesItsShare";
    char* argv[] = {self.data(), filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed before the user, because once the user is unprivileged it may no
        // longer change its group.
        if (unprivileged && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(kCannotRun);
        ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(kCannotRun);
    }
    // A failed fork returns a negative value, which waitForExit reports as -1.
    return child;
}

int waitForExit(pid_t child)
{
    int status = 0;
    // Gives -1 for a failed fork, a failed wait or an exit by signal, so a crash is never mistaken
    // for 0 or kCannotRun.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The second process's part (skipped in a normal run).
TEST(UserDefaultsSecondProcess, DoesItsShare)
{
    // In a normal run the variable is unset and this test does nothing.
    const char* mode = std::getenv(kChildMode);
    if (!mode) GTEST_SKIP() << "the second process of the two-process tests";
    const std::string path = std::getenv(kChildFile);
    if (std::string(mode) == "save") {
        // Saves "<prefix>0"... one save per key, then "base".
        UserDefaults store(path);
        // Each key gets its own synchronize, so the parent sees many separate saves of the file.
        const int count = std::atoi(std::getenv(kChildCount));
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(store.set(std::getenv(kChildPrefix) + std::to_string(i), i));
            ASSERT_TRUE(store.synchronize());
        }
        store.set("base", "from the second process");
        ASSERT_TRUE(store.synchronize());
    } else if (std::string(mode) == "unreadable") {
        // The file cannot be read by this process: reported, never written over, memory only.
        TestSupport::LogCapture capture;
        {
            UserDefaults store(path);
            // The message carries the system's reason for the failed read.
            EXPECT_TRUE(capture.containsPrefix("Defaults file " + path + " cannot be read (Permission denied)"));
            EXPECT_FALSE(store.contains("kept"));
            EXPECT_TRUE(store.set("new", 1));
            EXPECT_EQ(store.integerForKey("new"), 1);
            EXPECT_FALSE(store.synchronize());
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    }
}

TEST(UserDefaults, FileWithoutReadPermissionIsLeftInPlaceAndNeverWrittenOver)
{
    // Root reads anything, so the store runs in a second process as an unprivileged user.
    char folderTemplate[] = "/tmp/thrumbelt-defaults-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    ::chmod(folder.c_str(), 0777);
    const std::string path = folder + "/defaults.json";
    const std::string bytes = R"({"kept": {"string": "value"}})";
    writeFile(path, bytes);
    ::chmod(path.c_str(), 0);
    // Drops to the unprivileged user only when running as root; otherwise this user is already
    // refused.
    const int code = waitForExit(startSecondProcess({{kChildMode, "unreadable"}, {kChildFile, path}},
                                                    ::geteuid() == 0));
    ::chmod(path.c_str(), 0600);
    const std::string after = readFile(path);
    std::filesystem::remove_all(folder);
    if (code == kCannotRun) GTEST_SKIP() << "this test program cannot be run as the user nobody here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(after, bytes); // untouched
}

TEST(UserDefaults, KeysSavedByAnotherProcessSurviveThisOnesSave)
{
    const std::string path = freshFile("two-processes");
    {
        UserDefaults seed(path);
        seed.set("base", "first");
        seed.set("gone", 1);
    }
    UserDefaults store(path); // read before the other process saves
    // The child saves child0 to child2 and overwrites "base" while this store still holds what it
    // read earlier.
    ASSERT_EQ(waitForExit(startSecondProcess({{kChildMode, "save"}, {kChildFile, path}, {kChildPrefix, "child"},
                                              {kChildCount, "3"}})),
              0);
    // This store changes only "parent" and "gone"; its save must merge with the file, not replace
    // it with its own older view.
    store.set("parent", true);
    store.removeObject("gone");
    ASSERT_TRUE(store.synchronize());

    UserDefaults reloaded(path);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reloaded.object("child" + std::to_string(i)), PropertyValue(i));
    // "base" keeps the child's value because this store never changed it.
    EXPECT_EQ(reloaded.stringForKey("base"), "from the second process");
    EXPECT_TRUE(reloaded.boolForKey("parent"));
    EXPECT_FALSE(reloaded.contains("gone"));
    // This store sees the other process's keys after its save.
    EXPECT_EQ(store.integerForKey("child2"), 2);
}

TEST(UserDefaults, TwoProcessesSavingAtOnceLoseNoKey)
{
    const std::string path = freshFile("two-at-once");
    // Both processes save 60 keys one by one at the same time; every key from each side must
    // survive.
    constexpr int kKeys = 60;
    const pid_t child = startSecondProcess(
        {{kChildMode, "save"}, {kChildFile, path}, {kChildPrefix, "child"}, {kChildCount, std::to_string(kKeys)}});
    {
        UserDefaults store(path);
        for (int i = 0; i < kKeys; ++i) {
            store.set("parent" + std::to_string(i), i);
            ASSERT_TRUE(store.synchronize());
        }
    }
    ASSERT_EQ(waitForExit(child), 0);
    UserDefaults reloaded(path);
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(reloaded.object("parent" + std::to_string(i)), PropertyValue(i)) << i;
        EXPECT_EQ(reloaded.object("child" + std::to_string(i)), PropertyValue(i)) << i;
    }
}

// Another process holding the lock for ever costs one bounded wait: the file is kept as it is,
// the values stay readable and pending, later saves try the lock without waiting, the save made
// as the program quits waits once more, and the first save after the lock goes writes them all.
TEST(UserDefaults, AHeldLockCostsOneBoundedWaitAndThePendingChangesAreSavedLater)
{
    const std::string path = freshFile("held-lock");
    {
        UserDefaults seed(path);
        seed.set("base", "kept");
    }
    const std::string old = readFile(path);
    TestSupport::VirtualLockClock clock; // outlives the store's writer thread
    TestSupport::HeldLock other(path);
    ASSERT_TRUE(other.held());
    UserDefaults store(path);
    TestSupport::LogCapture capture;

    store.set("volume", 0.5);
    EXPECT_FALSE(store.synchronize());
    // One wait, within the bound (the store's own writer thread may have been the one to wait).
    EXPECT_GE(clock.now(), Foundation::kLockWaitSeconds);
    EXPECT_LT(clock.now(), Foundation::kLockWaitSeconds + 0.1);
    EXPECT_TRUE(capture.containsPrefix("Could not write defaults file " + path + ": another process holds " + path +
                                       ".lock"));
    // The held lock leaves the file exactly as the seed store wrote it.
    EXPECT_EQ(readFile(path), old);
    EXPECT_DOUBLE_EQ(store.doubleForKey("volume"), 0.5);

    const double waited = clock.now();
    store.set("muted", true);
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(clock.now(), waited); // no wait after a time-out
    EXPECT_FALSE(store.synchronizeBeforeQuit());
    EXPECT_GE(clock.now() - waited, Foundation::kLockWaitSeconds); // quitting waits once more
    EXPECT_LT(clock.now() - waited, Foundation::kLockWaitSeconds + 0.1);
    EXPECT_EQ(readFile(path), old);
    EXPECT_TRUE(store.boolForKey("muted"));

    other.release();
    // The first save after the lock is free writes both pending values and keeps "base".
    ASSERT_TRUE(store.synchronize());
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.stringForKey("base"), "kept");
    EXPECT_DOUBLE_EQ(reloaded.doubleForKey("volume"), 0.5);
    EXPECT_TRUE(reloaded.boolForKey("muted"));
}

// ---- A full disk ------------------------------------------------------------------------------

TEST(UserDefaults, SaveOnAFullDiskFailsWithItsCauseAndKeepsTheOldFile)
{
    // Mounting a tmpfs needs root, so other users skip.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a 64 KB tmpfs for the full disk";
    char folderTemplate[] = "/tmp/thrumbelt-full-disk-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string root = folderTemplate;
    if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=64k") != 0) {
        const int error = errno;
        std::filesystem::remove(root);
        GTEST_SKIP() << "cannot mount a 64 KB tmpfs (" << std::strerror(error) << ")";
    }
    // The folders under the mount do not exist yet; the store creates them on its first save.
    const std::string path = root + "/Library/Preferences/defaults.json";
    {
        UserDefaults store(path);
        store.set("kept", "a value saved before the disk filled up");
        ASSERT_TRUE(store.synchronize());
        const std::string before = readFile(path);

        // Fill the disk.
        const int filler = ::open((root + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        // Writes 4096-byte blocks until one fails, then single bytes until the last free space is
        // used.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        const std::string small(1, 'x');
        while (::write(filler, small.data(), 1) > 0) {
        }
        ::close(filler);

        TestSupport::LogCapture capture;
        store.set("added", std::string(100, 'a'));
        EXPECT_FALSE(store.synchronize());
        // The log gives the system's text for ENOSPC, so the cause is clear.
        EXPECT_TRUE(capture.contains("Could not write defaults file " + path + ": " + std::strerror(ENOSPC)));
        EXPECT_EQ(readFile(path), before); // the old file, whole
        EXPECT_EQ(store.stringForKey("added"), std::string(100, 'a')); // kept in memory
        {
            UserDefaults onDisk(path);
            EXPECT_EQ(onDisk.stringForKey("kept"), "a value saved before the disk filled up");
            EXPECT_FALSE(onDisk.contains("added"));
        }
        // Space again: the kept change is written by the next save.
        std::filesystem::remove(root + "/filler");
        EXPECT_TRUE(store.synchronize());
    }
    {
        UserDefaults reloaded(path);
        EXPECT_EQ(reloaded.stringForKey("kept"), "a value saved before the disk filled up");
        EXPECT_EQ(reloaded.stringForKey("added"), std::string(100, 'a'));
    }
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/Library/Preferences"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the data file and its lock remain; the lock file stays after saves.
    EXPECT_EQ(names, (std::vector<std::string>{"defaults.json", "defaults.json.lock"}));
    ::umount2(root.c_str(), MNT_DETACH);
    std::filesystem::remove(root);
}

TEST(UserDefaults, UnwritableLocationReportsFailure)
{
    const std::string blocker = freshFile("blocker");
    writeFile(blocker, "a file where a folder should be");
    TestSupport::LogCapture capture;
    // A plain file stands where the Preferences folder must be created, so no save can succeed.
    UserDefaults store(blocker + "/Preferences/defaults.json");
    store.set("k", 1);
    EXPECT_FALSE(store.synchronize());
    EXPECT_TRUE(capture.containsPrefix("Could not write defaults file"));
    EXPECT_EQ(store.integerForKey("k"), 1); // the value is still there in memory
    store.clearForTesting();
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    const std::string path = freshFile("concurrent");
    // 8 threads times 200 keys give 1600 distinct keys, plus one "shared" key all threads
    // overwrite; each thread synchronizes on every 50th key.
    constexpr int kThreads = 8;
    constexpr int kKeys = 200;
    {
        UserDefaults store(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&store, t] {
                for (int k = 0; k < kKeys; ++k) {
                    const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                    store.set(key, PropertyValue(PropertyArray{t, k, key}));
                    store.set("shared", PropertyValue(PropertyArray{t, k, key}));
                    if (k % 50 == 0) store.synchronize();
                }
            });
        }
        for (auto& th : threads) th.join();
    }
    UserDefaults reloaded(path);
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
            ASSERT_EQ(reloaded.arrayForKey(key), (PropertyArray{t, k, key})) << key;
        }
    }
    // The value written last by some thread, whole: never a mix of two writes.
    const auto shared = reloaded.arrayForKey("shared");
    ASSERT_TRUE(shared.has_value());
    ASSERT_EQ(shared->size(), 3u);
    // The elements t and k must rebuild the key stored in the third element, which shows the array
    // came from one single set call.
    const std::string expected =
        "t" + std::to_string(*(*shared)[0].asInteger()) + "k" + std::to_string(*(*shared)[1].asInteger());
    EXPECT_EQ(*(*shared)[2].asString(), expected);
}

} // namespace
