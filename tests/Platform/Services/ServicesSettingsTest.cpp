#include "ServicesTestFixture.h"

#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Services/ServicesSettings.h"

#include "Files.h"
#include "UnreadableFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

using Services::ServicesSettings;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

class ServicesSettingsTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        removeFiles();
    }
    void TearDown() override
    {
        removeFiles();
        Foundation::setSettingsFileSizeCapForTesting(0);
        ServicesTest::TearDown();
    }
    static void removeFiles()
    {
        const std::string path = ServicesSettings::filePath();
        std::filesystem::remove(path);
        for (const char* suffix : {".corrupt", ".corrupt.2"}) std::filesystem::remove(path + suffix);
    }
    static QJsonObject fileObject()
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(readFile(ServicesSettings::filePath()))).object();
    }
};

} // namespace

// A person's edit with one trailing comma: the values are not used, and the next write (the
// photos prompt's answer) keeps the edit beside the file and says so before writing.
TEST_F(ServicesSettingsTest, AHandEditThatCannotBeParsedIsKeptBesideTheFileBeforeTheNextWrite)
{
    const std::string path = ServicesSettings::filePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string edit =
        "{\n  \"network\": \"offline\",\n  \"ads\": \"nofill\",\n  \"consentStatus\": \"required\",\n"
        "  \"storeVersion\": \"9.9\",\n}\n";
    writeFile(path, edit);
    EXPECT_EQ(ServicesSettings::value("ads"), std::nullopt); // its defaults, not half a file
    EXPECT_TRUE(logged("settings", path + " is damaged"));

    ASSERT_TRUE(ServicesSettings::writeToFile("photosStatus", "authorized"));
    EXPECT_EQ(readFile(path + ".corrupt"), edit);
    EXPECT_TRUE(logged("settings", "kept as " + path + ".corrupt"));
    EXPECT_EQ(fileObject().value("photosStatus").toString(), "authorized");
    EXPECT_EQ(ServicesSettings::value("photosStatus"), "authorized");
}

TEST_F(ServicesSettingsTest, AWriteKeepsEveryOtherMemberOfTheFile)
{
    const std::string path = ServicesSettings::filePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, R"({"network": "offline", "ads-latency": 2, "aKeyOfALaterVersion": {"list": [1, 2]}})");
    ASSERT_TRUE(ServicesSettings::writeToFile("trackingStatus", "denied"));
    const QJsonObject written = fileObject();
    EXPECT_EQ(written.value("network").toString(), "offline");
    EXPECT_EQ(written.value("ads-latency").toDouble(), 2);
    EXPECT_TRUE(written.value("aKeyOfALaterVersion").toObject().contains("list"));
    EXPECT_EQ(ServicesSettings::value("ads-latency"), "2");
}

// A FIFO, a link to a device or a file beyond the cap: read without blocking, reported, left in
// place; the kits go on with their defaults and a change holds for this run only.
TEST_F(ServicesSettingsTest, AFileThatCannotBeReadIsLeftInPlaceAndChangesHoldForTheRun)
{
    constexpr std::size_t kLoweredCap = 128;
    Foundation::setSettingsFileSizeCapForTesting(kLoweredCap);
    const std::string path = ServicesSettings::filePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    for (const auto& c : TestSupport::unreadableFileKinds(kLoweredCap)) {
        SCOPED_TRACE(c.label);
        removeFiles();
        Foundation::SettingsFile::resetForTesting();
        c.make(path);
        EXPECT_EQ(ServicesSettings::value("network"), std::nullopt);
        EXPECT_TRUE(logged("settings", path + " cannot be read"));
        EXPECT_FALSE(ServicesSettings::writeToFile("network", "offline"));
        EXPECT_EQ(ServicesSettings::value("network"), "offline"); // for this run
        EXPECT_TRUE(c.leftInPlace(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    }
    removeFiles();
    Foundation::SettingsFile::resetForTesting();
}
