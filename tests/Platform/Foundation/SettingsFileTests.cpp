#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Files.h"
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
#include <string>
#include <vector>

#include <sys/resource.h>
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
