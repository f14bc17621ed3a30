#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Files.h"
#include "HeldLock.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "UnreadableFiles.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Foundation::SettingsFile;
using Foundation::SettingsFileRead;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// A path of its own for each case (SettingsFile keeps one instance per path).
std::string freshPath(const std::string& name)
{
    const std::string folder = TestSupport::temporaryRoot() + "/settings-file-tests";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".json";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(name + ".json", 0) == 0) std::filesystem::remove(entry.path());
    }
    return path;
}

std::size_t loggedCount(const std::string& part)
{
    const auto entries = Foundation::platformLogEntries("settings");
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& e) {
        return e.find(part) != std::string::npos;
    }));
}

QJsonObject parse(const std::string& bytes)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object();
}

constexpr std::size_t kLoweredCap = 256;

std::vector<TestSupport::UnreadableFileKind> unreadableCases()
{
    return TestSupport::unreadableFileKinds(kLoweredCap);
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { Foundation::setSettingsFileSizeCapForTesting(kLoweredCap); }
    void TearDown() override { Foundation::setSettingsFileSizeCapForTesting(0); }
};

} // namespace

TEST_F(SettingsFileTest, GuardedReaderRefusesAnythingButASmallRegularFileAndSaysSoOnce)
{
    for (const auto& c : unreadableCases()) {
        SCOPED_TRACE(c.label);
        const std::string path = freshPath(std::string("read-") + c.label);
        c.make(path);
        const SettingsFileRead first = Foundation::readSettingsFile(path);
        EXPECT_EQ(first.state, SettingsFileRead::State::Unreadable);
        EXPECT_TRUE(first.bytes.empty());
        EXPECT_EQ(loggedCount(path + " cannot be read"), 1u);
        Foundation::readSettingsFile(path);
        EXPECT_EQ(loggedCount(path + " cannot be read"), 1u); // read again and again: said once
        EXPECT_TRUE(c.leftInPlace(path));
        std::filesystem::remove(path);
    }
    // Text that is not a JSON object is damaged, which the writer treats differently.
    for (const std::string garbage : {"{\"network\": \"offline\",}", "\x01\xff garbage", "[1, 2]", ""}) {
        const std::string path = freshPath("read-garbage");
        writeFile(path, garbage);
        const SettingsFileRead read = Foundation::readSettingsFile(path);
        EXPECT_EQ(read.state, SettingsFileRead::State::Damaged) << garbage;
        EXPECT_EQ(read.bytes, garbage);
        EXPECT_GE(loggedCount(path + " is damaged"), 1u);
    }
    const std::string good = freshPath("read-good");
    writeFile(good, "{\"network\": \"offline\"}");
    const SettingsFileRead read = Foundation::readSettingsFile(good);
    ASSERT_EQ(read.state, SettingsFileRead::State::Read);
    EXPECT_EQ(read.object.value("network").toString(), "offline");
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNeverWrittenOverAndChangesStayInMemory)
{
    for (const auto& c : unreadableCases()) {
        SCOPED_TRACE(c.label);
        const std::string path = freshPath(std::string("write-") + c.label);
        c.make(path);
        SettingsFile& file = SettingsFile::at(path);
        EXPECT_TRUE(file.read().isEmpty()); // the owner's defaults
        EXPECT_FALSE(file.update([](QJsonObject& o) { o.insert("trackingStatus", "denied"); }));
        EXPECT_FALSE(file.update([](QJsonObject& o) { o.insert("photosStatus", "authorized"); }));
        EXPECT_EQ(file.read().value("trackingStatus").toString(), "denied");
        EXPECT_EQ(file.read().value("photosStatus").toString(), "authorized");
        EXPECT_TRUE(c.leftInPlace(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
        EXPECT_GE(loggedCount(path + " cannot be read"), 1u);
        std::filesystem::remove(path);
    }
}

TEST_F(SettingsFileTest, AHandEditThatCannotBeParsedIsKeptBesideWithALogLineBeforeTheWrite)
{
    const std::string path = freshPath("hand-edit");
    const std::string edits[] = {
        "{\"network\": \"offline\", \"ads\": \"nofill\", \"tracking\": \"denied\", \"consentForm\": \"available\",}",
        "{\"network\": \"online\"",
    };
    std::string expectedAside[] = {path + ".corrupt", path + ".corrupt.2"};
    for (int i = 0; i < 2; ++i) {
        writeFile(path, edits[i]);
        Foundation::clearPlatformLog();
        ASSERT_TRUE(SettingsFile::at(path).update([](QJsonObject& o) { o.insert("trackingStatus", "authorized"); }));
        EXPECT_EQ(readFile(expectedAside[i]), edits[i]);
        const auto entries = Foundation::platformLogEntries("settings");
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
            return e.find(path + " is damaged") != std::string::npos &&
                   e.find("kept as " + expectedAside[i]) != std::string::npos;
        }));
        const QJsonObject written = parse(readFile(path));
        EXPECT_EQ(written.value("trackingStatus").toString(), "authorized");
        EXPECT_EQ(written.size(), 1);
    }
    EXPECT_EQ(readFile(expectedAside[0]), edits[0]); // the first copy is not lost to the second
}

TEST_F(SettingsFileTest, KeysThisProgramDoesNotKnowAreKeptOnWrite)
{
    const std::string path = freshPath("unknown-keys");
    writeFile(path, R"({"network": "offline", "fromALaterVersion": {"nested": [1, 2, {"deep": true}]}, "count": 7})");
    ASSERT_TRUE(SettingsFile::at(path).update([](QJsonObject& o) {
        o.insert("photosStatus", "limited");
        o.remove("count");
    }));
    const QJsonObject written = parse(readFile(path));
    EXPECT_EQ(written.value("network").toString(), "offline");
    EXPECT_EQ(written.value("photosStatus").toString(), "limited");
    EXPECT_FALSE(written.contains("count"));
    const QJsonArray nested = written.value("fromALaterVersion").toObject().value("nested").toArray();
    EXPECT_EQ(nested.at(2).toObject().value("deep"), true);
}

// A write that fails part-way (the file-size limit stands in for a full disk) keeps the old file.
TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFile)
{
    const std::string path = freshPath("failed-write");
    const std::string old = R"({"network": "offline"})";
    writeFile(path, old);
    SettingsFile& file = SettingsFile::at(path);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 32;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = file.update([](QJsonObject& o) { o.insert("padding", QString(200, 'x')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(loggedCount("could not write " + path), 1u);
    // Nothing left behind in the folder but the file and its lock.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("failed-write.json", 0) == 0) {
            EXPECT_TRUE(name == "failed-write.json" || name == "failed-write.json.lock") << name;
        }
    }
    EXPECT_TRUE(file.update([](QJsonObject& o) { o.insert("ads", "fill"); })); // and the next one works
    EXPECT_EQ(parse(readFile(path)).value("network").toString(), "offline");
}

// The defaults store reads through the same guard: it goes on empty, in memory, and leaves the file.
TEST_F(SettingsFileTest, TheDefaultsStoreGoesOnWithItsDefaultsAndLeavesAnUnreadableFile)
{
    for (const auto& c : unreadableCases()) {
        SCOPED_TRACE(c.label);
        const std::string path = freshPath(std::string("defaults-") + c.label);
        c.make(path);
        TestSupport::LogCapture capture;
        {
            Foundation::UserDefaults store(path);
            EXPECT_FALSE(store.contains("network"));
            EXPECT_TRUE(store.set("volume", 0.5));
            EXPECT_DOUBLE_EQ(store.doubleForKey("volume"), 0.5);
            EXPECT_FALSE(store.synchronize());
        }
        EXPECT_TRUE(capture.containsPrefix("Defaults file " + path + " cannot be read"));
        EXPECT_GE(loggedCount(path + " cannot be read"), 1u);
        EXPECT_TRUE(c.leftInPlace(path));
        std::filesystem::remove(path);
    }
}

// What is written is always something the guarded read takes back: compact when indentation would
// pass the cap, refused (the old file kept) when even that would.
TEST_F(SettingsFileTest, NothingIsWrittenThatTheReadWouldRefuse)
{
    const std::string path = freshPath("cap-on-write");
    const std::string old = R"({"network": "offline"})";
    writeFile(path, old);
    EXPECT_FALSE(SettingsFile::at(path).update([](QJsonObject& o) { o.insert("pad", QString(kLoweredCap, 'x')); }));
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(loggedCount("could not write " + path), 1u);

    // Nested deep enough that indenting alone passes the cap.
    QJsonObject nested{{"leaf", 1}};
    for (int i = 0; i < 12; ++i) nested = QJsonObject{{"n", nested}};
    ASSERT_TRUE(SettingsFile::at(path).update([&](QJsonObject& o) { o.insert("deep", nested); }));
    EXPECT_EQ(Foundation::readSettingsFile(path).state, SettingsFileRead::State::Read);

    const std::string defaultsPath = freshPath("cap-on-write-defaults");
    {
        Foundation::UserDefaults store(defaultsPath);
        store.set("small", 1);
        ASSERT_TRUE(store.synchronize());
        store.set("large", std::string(kLoweredCap, 'x'));
        TestSupport::LogCapture capture;
        EXPECT_FALSE(store.synchronize());
        EXPECT_TRUE(capture.containsPrefix("Could not write defaults file " + defaultsPath + ": the settings take"));
        store.removeObject("large");
    }
    Foundation::UserDefaults reloaded(defaultsPath);
    EXPECT_EQ(reloaded.integerForKey("small"), 1);
}

// Another process holding the lock for ever costs one bounded wait: that write is given up with
// one log line and the file kept; the change stays readable and goes into the next write, and the
// writes in between try the lock without waiting.
TEST_F(SettingsFileTest, AHeldLockCostsOneBoundedWaitAndTheChangeGoesIntoTheNextWrite)
{
    const std::string path = freshPath("held-lock");
    const std::string old = R"({"network": "offline", "ads": "fill"})";
    writeFile(path, old);
    SettingsFile& file = SettingsFile::at(path);
    TestSupport::VirtualLockClock clock;
    TestSupport::HeldLock other(path);
    ASSERT_TRUE(other.held());

    EXPECT_FALSE(file.update([](QJsonObject& o) { o.insert("trackingStatus", "denied"); }));
    EXPECT_GE(clock.now(), Foundation::kLockWaitSeconds);
    EXPECT_LT(clock.now(), Foundation::kLockWaitSeconds + 0.1);
    EXPECT_GT(clock.pauses(), 2); // tried again and again, never blocked
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(loggedCount("could not write " + path), 1u);
    EXPECT_EQ(file.read().value("trackingStatus").toString(), "denied");

    // While it is still held: no wait, no further line; reads see every change kept back.
    const double waited = clock.now();
    const int pauses = clock.pauses();
    EXPECT_FALSE(file.update([](QJsonObject& o) {
        o.insert("photosStatus", "authorized");
        o.remove("ads");
    }));
    EXPECT_EQ(clock.now(), waited);
    EXPECT_EQ(clock.pauses(), pauses);
    EXPECT_EQ(loggedCount("could not write " + path), 1u);
    EXPECT_EQ(readFile(path), old);
    // The holder writes the file meanwhile.
    writeFile(path, R"({"network": "online", "ads": "fill", "consentForm": "available"})");
    QJsonObject seen = file.read();
    EXPECT_EQ(seen.value("network").toString(), "online");
    EXPECT_EQ(seen.value("trackingStatus").toString(), "denied");
    EXPECT_EQ(seen.value("photosStatus").toString(), "authorized");
    EXPECT_FALSE(seen.contains("ads"));

    other.release();
    ASSERT_TRUE(file.update([](QJsonObject& o) { o.insert("tracking", "authorized"); }));
    const QJsonObject written = parse(readFile(path));
    EXPECT_EQ(written, (QJsonObject{{"network", "online"},
                                    {"consentForm", "available"},
                                    {"trackingStatus", "denied"},
                                    {"photosStatus", "authorized"},
                                    {"tracking", "authorized"}}));

    // Once a write got the lock, the next one held up waits again.
    TestSupport::HeldLock again(path);
    const double before = clock.now();
    EXPECT_FALSE(file.update([](QJsonObject& o) { o.insert("ads", "nofill"); }));
    EXPECT_GE(clock.now() - before, Foundation::kLockWaitSeconds);
}

// Changes kept back by a held lock get one more bounded try as the program quits.
TEST_F(SettingsFileTest, ChangesKeptBackByAHeldLockGetOneMoreBoundedTryBeforeQuitting)
{
    const std::string path = freshPath("held-lock-quit");
    const std::string old = R"({"network": "offline"})";
    writeFile(path, old);
    SettingsFile& file = SettingsFile::at(path);
    TestSupport::VirtualLockClock clock;
    TestSupport::HeldLock other(path);

    EXPECT_FALSE(file.update([](QJsonObject& o) { o.insert("trackingStatus", "denied"); }));
    EXPECT_FALSE(file.update([](QJsonObject& o) { o.insert("photosStatus", "limited"); }));
    const double waited = clock.now();
    SettingsFile::saveBeforeQuit();
    EXPECT_GE(clock.now() - waited, Foundation::kLockWaitSeconds); // waited again, within the bound
    EXPECT_LT(clock.now() - waited, Foundation::kLockWaitSeconds + 0.1);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(loggedCount(path + ".lock; the changes not written since are lost"), 1u);

    other.release();
    SettingsFile::saveBeforeQuit();
    const QJsonObject written = parse(readFile(path));
    EXPECT_EQ(written.value("network").toString(), "offline");
    EXPECT_EQ(written.value("trackingStatus").toString(), "denied");
    EXPECT_EQ(written.value("photosStatus").toString(), "limited");
}

// A settings file the user keeps elsewhere behind a symbolic link stays a link, and the file it
// leads to gets the new values; every file keeps its mode, and a new one gets 0600. Both writers,
// the platform's settings files and the defaults store, write this way.
TEST_F(SettingsFileTest, WritesGoThroughSymbolicLinksAndKeepTheFilesMode)
{
    Foundation::setSettingsFileSizeCapForTesting(0);
    const std::string root = TestSupport::emptyFolder("settings-links");
    const std::string preferences = root + "/Preferences";
    const std::string dotfiles = root + "/dotfiles";
    std::filesystem::create_directories(preferences);
    std::filesystem::create_directories(dotfiles);

    enum class Before { Nothing, Settings, Damaged };
    struct Case {
        const char* label;
        const char* link;   // what the link at the settings name holds; none: a regular file
        const char* target; // the file written, under root (none: the settings name itself)
        Before before;      // what the file written holds beforehand
        int mode;           // its mode then
        int modeAfter;
    };
    const Case cases[] = {
        {"regular file 0644", nullptr, nullptr, Before::Settings, 0644, 0644},
        {"new file", nullptr, nullptr, Before::Nothing, 0, 0600},
        {"link to a file in another folder", "@/dotfiles/absolute.json", "dotfiles/absolute.json", Before::Settings,
         0640, 0640},
        {"relative link", "../dotfiles/relative.json", "dotfiles/relative.json", Before::Settings, 0644, 0644},
        {"dangling link", "../dotfiles/missing.json", "dotfiles/missing.json", Before::Nothing, 0, 0600},
        // The damaged file is kept aside beside it; the one written in its place is new.
        {"link to a damaged file", "../dotfiles/damaged.json", "dotfiles/damaged.json", Before::Damaged, 0644, 0600},
    };
    const std::string damaged = "{\"kept\": ";
    struct Writer {
        const char* name;
        std::string kept; // a file holding one member, "kept"
        std::function<void(const std::string&)> write;                            // sets "network"
        std::function<std::optional<std::string>(const std::string&, const char*)> read; // a member as text
    };
    const Writer writers[] = {
        {"settings", R"({"kept": "yes"})",
         [](const std::string& path) {
             EXPECT_TRUE(SettingsFile::at(path).update([](QJsonObject& o) { o.insert("network", "online"); }));
         },
         [](const std::string& path, const char* key) -> std::optional<std::string> {
             const QJsonObject o = parse(readFile(path));
             if (!o.contains(key)) return std::nullopt;
             return o.value(key).toString().toStdString();
         }},
        {"defaults", R"({"kept": {"string": "yes"}})",
         [](const std::string& path) {
             Foundation::UserDefaults store(path);
             store.set("network", std::string("online"));
             EXPECT_TRUE(store.synchronize());
         },
         [](const std::string& path, const char* key) { return Foundation::UserDefaults(path).stringForKey(key); }},
    };
    for (const Writer& writer : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ": " + c.label);
            const std::string file =
                preferences + "/" + writer.name + "-" + std::to_string(&c - cases) + ".json";
            std::string target = file;
            if (c.link) {
                std::string linkText = c.link;
                if (linkText[0] == '@') linkText = root + linkText.substr(1);
                target = root + "/" + c.target;
                // One target per writer.
                target.insert(target.size() - 5, std::string("-") + writer.name);
                linkText.insert(linkText.size() - 5, std::string("-") + writer.name);
                std::filesystem::create_symlink(linkText, file);
            }
            if (c.before != Before::Nothing) {
                writeFile(target, c.before == Before::Damaged ? damaged : writer.kept);
                ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.mode)), 0);
            }

            writer.write(file);

            EXPECT_EQ(std::filesystem::is_symlink(file), c.link != nullptr);
            EXPECT_TRUE(std::filesystem::is_regular_file(target));
            EXPECT_EQ(TestSupport::permissionsOf(target), c.modeAfter);
            EXPECT_EQ(writer.read(target, "network"), std::optional<std::string>("online"));
            EXPECT_EQ(writer.read(target, "kept"),
                      c.before == Before::Settings ? std::optional<std::string>("yes") : std::nullopt);
            if (c.before == Before::Damaged) {
                EXPECT_EQ(readFile(target + ".corrupt"), damaged);
            }
        }
    }
    // Nothing left behind in either folder: no temporary, nothing set aside but the damaged files.
    for (const std::string& folder : {preferences, dotfiles}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string n = entry.path().filename().string();
            EXPECT_TRUE(n.ends_with(".json") || n.ends_with(".lock") || n.ends_with("damaged-settings.json.corrupt") ||
                        n.ends_with("damaged-defaults.json.corrupt"))
                << n;
        }
    }
}
