// The platform's own settings files as the pages and kits of this layer use them: a hand edit
// that cannot be parsed is kept, unknown keys survive, and a FIFO, a device or an oversized file
// neither blocks nor is written over.
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/WallClock.h"
#include "Platform/UI/PlatformPermissions.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "UnreadableFiles.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace UI;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Creates the Preferences folder under the app's library directory if it is missing and returns
// its path, so a test can place a settings file there before the code under test has made the
// folder.
std::string preferences()
{
    const std::string folder = Foundation::AppDirectories::library() + "/Preferences";
    std::filesystem::create_directories(folder);
    return folder;
}

// Deletes the file and the two kept-copy names that can sit beside it; std::filesystem::remove
// returns false rather than failing when a name is absent, so this is harmless on a clean folder.
void removeWithCopies(const std::string& path)
{
    for (const char* suffix : {"", ".corrupt", ".corrupt.2"}) std::filesystem::remove(path + suffix);
}

// Parses the file as JSON and returns its top-level object; text that does not parse yields an
// empty object, so member checks on it fail instead of throwing.
QJsonObject fileObject(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path))).object();
}

// True when any entry logged under the settings category contains the given text, such as the
// message naming a kept copy or an unreadable path.
bool loggedSettings(const std::string& part)
{
    const auto entries = Foundation::platformLogEntries("settings");
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.find(part) != std::string::npos; });
}

// A low size cap, so an oversized file for these tests needs only more than 128 bytes.
constexpr std::size_t kLoweredCap = 128;

// The file kinds are built against the same cap the tests set on the reader, so the oversized kind
// exceeds what the reader accepts.
std::vector<TestSupport::UnreadableFileKind> unreadableKinds()
{
    return TestSupport::unreadableFileKinds(kLoweredCap);
}

class PlatformSettingsFilesTest : public ::testing::Test {
protected:
    // Pins the wall clock so anything the code under test reads from it sees the same moment on
    // every run.
    void SetUp() override { Foundation::WallClock::setOriginForTesting(QDateTime(QDate(2026, 1, 10), QTime(12, 0))); }
    // Resets each piece of shared state the tests touch, so the next test starts with the cap
    // passed back as 0, no services file or kept copies, and fresh controllers and settings cache.
    void TearDown() override
    {
        Foundation::setSettingsFileSizeCapForTesting(0);
        removeWithCopies(PlatformPermissions::servicesFilePath());
        StoreReviewController::resetForTesting();
        UserNotificationCenter::resetForTesting();
        Foundation::SettingsFile::resetForTesting();
        Foundation::WallClock::resetForTesting();
    }
};

} // namespace

// The settings page's tracking switch after a person edited the file by hand and left a comma.
TEST_F(PlatformSettingsFilesTest, TheSettingsPageKeepsADamagedHandEditBesideTheFile)
{
    const std::string path = PlatformPermissions::servicesFilePath();
    preferences();
    // Clears files left by an earlier run so the .corrupt name checked below is free at the start.
    removeWithCopies(path);
    // The comma after the last member makes this invalid JSON, so the whole file fails to parse.
    const std::string edit = "{\"network\": \"offline\", \"ads\": \"nofill\", \"photosStatus\": \"denied\",\n"
                             " \"consentStatus\": \"required\",}";
    writeFile(path, edit);
    // With the file unparsable, no photos status is read from it and the permission counts as
    // undetermined.
    EXPECT_FALSE(PlatformPermissions::isDetermined(PlatformPermissions::Permission::Photos));
    // This first write is what moves the damaged text aside: afterwards it sits byte for byte in
    // the .corrupt copy while the services file holds the new state.
    PlatformPermissions::setGranted(PlatformPermissions::Permission::Tracking, true);
    EXPECT_EQ(readFile(path + ".corrupt"), edit);
    EXPECT_TRUE(loggedSettings("kept as " + path + ".corrupt"));
    EXPECT_TRUE(PlatformPermissions::isGranted(PlatformPermissions::Permission::Tracking));

    // Written whole now: the next change keeps the other members, known to this program or not.
    writeFile(path, R"({"trackingStatus": "authorized", "network": "offline", "laterKey": [1]})");
    // This file parses, so the write merges into it: network and the unknown laterKey array stay,
    // photosStatus is added, and no second copy is made.
    PlatformPermissions::setGranted(PlatformPermissions::Permission::Photos, true);
    const QJsonObject written = fileObject(path);
    EXPECT_EQ(written.value("network").toString(), "offline");
    EXPECT_TRUE(written.value("laterKey").isArray());
    EXPECT_EQ(written.value("photosStatus").toString(), "authorized");
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt.2"));
}

TEST_F(PlatformSettingsFilesTest, TheRatingCardNeitherStallsOnNorWritesOverAnUnreadableRecord)
{
    Foundation::setSettingsFileSizeCapForTesting(kLoweredCap);
    // A window and driver are needed because the review request shows an on-screen card the test
    // must see and dismiss.
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    window->makeKeyAndVisible();
    TestDriver driver(window);
    preferences();
    for (const auto& kind : unreadableKinds()) {
        SCOPED_TRACE(kind.label);
        // The controller and the settings cache are both reset each round so nothing read or
        // counted for the previous file kind carries over.
        StoreReviewController::resetForTesting();
        Foundation::SettingsFile::resetForTesting();
        const std::string path = StoreReviewController::filePath();
        kind.make(path);
        StoreReviewController::requestReview();
        driver.advance(0.3);
        EXPECT_TRUE(driver.isVisible("reviewCard"));
        EXPECT_EQ(StoreReviewController::promptsInLastYear(), 1); // kept for this run
        EXPECT_TRUE(kind.leftInPlace(path));
        EXPECT_TRUE(loggedSettings(path + " cannot be read"));
        // Dismisses the card so the next file kind starts with none on screen.
        ASSERT_TRUE(driver.tap("reviewNotNow"));
        driver.advance(0.3);
    }
    // A readable record keeps members it does not know when the card is shown.
    StoreReviewController::resetForTesting();
    Foundation::SettingsFile::resetForTesting();
    // An empty shown list and a member the controller does not set; one prompt should add one
    // entry and leave ratedVersion as it was.
    writeFile(StoreReviewController::filePath(), R"({"shown": [], "ratedVersion": "1.0"})");
    StoreReviewController::requestReview();
    driver.advance(0.3);
    const QJsonObject written = fileObject(StoreReviewController::filePath());
    EXPECT_EQ(written.value("ratedVersion").toString(), "1.0");
    EXPECT_EQ(written.value("shown").toArray().size(), 1);
}

TEST_F(PlatformSettingsFilesTest, TheDeviceProfileGoesOnWithItsDefaultsWhenItsFileCannotBeRead)
{
    Foundation::setSettingsFileSizeCapForTesting(kLoweredCap);
    const std::string path = preferences() + "/device-profile.json";
    for (const auto& kind : unreadableKinds()) {
        SCOPED_TRACE(kind.label);
        std::filesystem::remove(path);
        kind.make(path);
        std::vector<std::string> errors;
        // Loads with an empty first argument and collects problems in errors; the profile falls
        // back to a default-constructed one's screen size and exactly one error names the path.
        const DeviceProfile profile = DeviceProfile::load({}, &errors);
        EXPECT_EQ(profile.screenSize, DeviceProfile().screenSize);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(path + " cannot be read"), std::string::npos);
        EXPECT_TRUE(kind.leftInPlace(path));
    }
    // Leaves no unreadable file behind for later tests that load the device profile.
    std::filesystem::remove(path);
}

TEST_F(PlatformSettingsFilesTest, NotificationsGoOnInMemoryWhenTheirFileCannotBeRead)
{
    Foundation::setSettingsFileSizeCapForTesting(kLoweredCap);
    const std::string path = UserNotificationCenter::filePath();
    preferences();
    for (const auto& kind : unreadableKinds()) {
        SCOPED_TRACE(kind.label);
        UserNotificationCenter::resetForTesting();
        Foundation::SettingsFile::resetForTesting();
        kind.make(path);
        EXPECT_EQ(UserNotificationCenter::storedAuthorizationStatus(), NotificationAuthorizationStatus::NotDetermined);
        // Storing still works in memory, while the unreadable file stays as it was and, unlike the
        // unparsable file in the first test, gets no .corrupt copy.
        UserNotificationCenter::storeAuthorizationStatus(NotificationAuthorizationStatus::Denied);
        EXPECT_EQ(UserNotificationCenter::storedAuthorizationStatus(), NotificationAuthorizationStatus::Denied);
        EXPECT_TRUE(kind.leftInPlace(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    }
    // A readable file keeps members this program does not know.
    UserNotificationCenter::resetForTesting();
    Foundation::SettingsFile::resetForTesting();
    // grouping and pending are members that storing the status does not touch; grouping must
    // survive the rewrite.
    writeFile(path, R"({"authorizationStatus": "denied", "pending": [], "grouping": "byApp"})");
    UserNotificationCenter::storeAuthorizationStatus(NotificationAuthorizationStatus::Authorized);
    const QJsonObject written = fileObject(path);
    EXPECT_EQ(written.value("authorizationStatus").toString(), "authorized");
    EXPECT_EQ(written.value("grouping").toString(), "byApp");
}
