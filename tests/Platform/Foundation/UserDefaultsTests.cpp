#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Files.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using Foundation::Data;
using Foundation::PropertyArray;
using Foundation::PropertyDictionary;
using Foundation::PropertyValue;
using Foundation::UserDefaults;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

std::string freshFile(const std::string& name)
{
    const std::string folder = TestSupport::temporaryRoot() + "/defaults-tests";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".json";
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".corrupt");
    return path;
}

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
        store.set("k", c.stored);
        EXPECT_EQ(store.boolForKey("k"), c.asBool);
        EXPECT_EQ(store.integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(store.doubleForKey("k"), c.asDouble);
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
    EXPECT_EQ(UserDefaults::standard().filePath(),
              Foundation::AppDirectories::library() + "/Preferences/defaults.json");
}

TEST(UserDefaults, EveryTypeSurvivesAWriteAndReload)
{
    const std::string path = freshFile("roundtrip");
    const PropertyDictionary nested{{"x", 1.5}, {"on", true}, {"list", PropertyArray{1, "two", 3.0}}};
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    {
        UserDefaults store(path);
        store.set("flag", true);
        store.set("count", 3);
        store.set("big", big);
        store.set("ratio", 0.1);
        store.set("gain", 2.5f);
        store.set("name", "Acoustic – ünïcode");
        store.set("bytes", Data{0, 255, 10, 13});
        store.set("empty", PropertyDictionary{});
        store.set("nested", nested);
        store.set("inf", std::numeric_limits<double>::infinity());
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
    store.set("APP_OPENED_COUNT", 2);
    // The writer thread writes shortly after the last change.
    ASSERT_TRUE(Foundation::MainLoop::instance().runUntil(
        [&] { return readFile(path).find("APP_OPENED_COUNT") != std::string::npos; }, 5.0));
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

TEST(UserDefaults, CorruptFileIsMovedAsideAndTheStoreStartsEmpty)
{
    const CorruptCase cases[] = {
        {"not json", "{{{ definitely not json"},
        {"not an object", "[1, 2, 3]"},
        {"untyped value", R"({"count": 3})"},
        {"unknown type", R"({"count": {"complex": "1+2i"}})"},
        {"bad integer", R"({"count": {"integer": "three"}})"},
        {"bad base64", R"({"blob": {"data": "***"}})"},
        {"truncated", R"({"count": {"integer": "3"})"},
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
        EXPECT_TRUE(capture.containsPrefix("Defaults file " + path));
        // The store works normally afterwards.
        store.set("count", 1);
        EXPECT_TRUE(store.synchronize());
        UserDefaults reloaded(path);
        EXPECT_EQ(reloaded.integerForKey("count"), 1);
    }
}

TEST(UserDefaults, UnwritableLocationReportsFailure)
{
    const std::string blocker = freshFile("blocker");
    writeFile(blocker, "a file where a folder should be");
    TestSupport::LogCapture capture;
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
    const std::string expected =
        "t" + std::to_string(*(*shared)[0].asInteger()) + "k" + std::to_string(*(*shared)[1].asInteger());
    EXPECT_EQ(*(*shared)[2].asString(), expected);
}

} // namespace
