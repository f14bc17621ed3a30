/*
 * Checks the main bundle's info values and resource look-ups, the Error type's fields, and the log
 * capture that other tests rely on. The resource test points the bundle at a temporary folder,
 * restores the saved path at the end, and shows that look-ups follow files added to or removed
 * from the folder after an earlier look-up. The log tests show that captures nest, with the outer
 * capture resuming after an inner one ends, and that lines logged from several threads arrive
 * whole and all counted.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Log.h"

#include "Files.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using Foundation::Bundle;

namespace {

TEST(Bundle, InformationValues)
{
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), "Thrumbelt");
    const auto version = bundle.infoValue("CFBundleShortVersionString");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, THRUMBELT_TEST_VERSION);
    // An unknown key gives nullopt, not an empty string.
    EXPECT_EQ(bundle.infoValue("NoSuchKey"), std::nullopt);
}

TEST(Bundle, FindsResourcesAndImagesByName)
{
    Bundle& bundle = Bundle::main();
    const std::string saved = bundle.resourcePath();
    EXPECT_FALSE(saved.empty());

    const std::string root = TestSupport::temporaryRoot() + "/bundle-resources";
    std::filesystem::create_directories(root + "/Images");
    TestSupport::writeFile(root + "/Main.storyboard.json", "{}");
    TestSupport::writeFile(root + "/Images/loader.gif", "GIF89a");
    TestSupport::writeFile(root + "/Images/icon@2x.png", "png");
    // Restored at the end of the test. EXPECT failures do not return, so the restore still runs
    // when they fail.
    bundle.setResourcePathForTesting(root);

    EXPECT_EQ(bundle.pathForResource("Main.storyboard", "json"), root + "/Main.storyboard.json");
    // A name that already carries its extension, with no type given, finds the same file.
    EXPECT_EQ(bundle.pathForResource("Main.storyboard.json"), root + "/Main.storyboard.json");
    // pathForResource also finds files in the Images subfolder.
    EXPECT_EQ(bundle.pathForResource("loader", "gif"), root + "/Images/loader.gif");
    EXPECT_EQ(bundle.pathForResource("missing", "gif"), std::nullopt);
    EXPECT_EQ(bundle.pathForImage("loader"), root + "/Images/loader.gif");
    // A name with no extension matches the @2x file.
    EXPECT_EQ(bundle.pathForImage("icon"), root + "/Images/icon@2x.png");
    EXPECT_EQ(bundle.pathForImage("loader.gif"), root + "/Images/loader.gif");
    EXPECT_EQ(bundle.pathForImage("nothing"), std::nullopt);

    // What is added to the folder after a look-up is found too.
    std::filesystem::create_directories(root + "/Images/More");
    TestSupport::writeFile(root + "/Images/More/nothing.svg", "<svg/>");
    TestSupport::writeFile(root + "/Images/late.png", "png");
    // This look-up returned nullopt before the file was added; it now finds the file in a nested
    // folder.
    EXPECT_EQ(bundle.pathForImage("nothing"), root + "/Images/More/nothing.svg");
    EXPECT_EQ(bundle.pathForResource("late", "png"), root + "/Images/late.png");
    std::filesystem::remove(root + "/Images/late.png");
    EXPECT_EQ(bundle.pathForResource("late", "png"), std::nullopt) << "nor is what was taken away";

    bundle.setResourcePathForTesting(saved);
}

TEST(Error, CarriesDomainCodeAndDescription)
{
    const Foundation::Error e("AudioEngineError", 3, "The audio file could not be read.");
    EXPECT_EQ(e.domain(), "AudioEngineError");
    EXPECT_EQ(e.code(), 3);
    EXPECT_EQ(e.localizedDescription(), "The audio file could not be read.");
    EXPECT_STREQ(e.what(), "The audio file could not be read.");
}

TEST(Log, CapturesNestAndRestore)
{
    TestSupport::LogCapture outer;
    Foundation::log("first");
    {
        TestSupport::LogCapture inner;
        Foundation::log("second");
        EXPECT_TRUE(inner.contains("second"));
        EXPECT_FALSE(inner.contains("first"));
    }
    Foundation::log("third");
    // The inner capture took "second", so the outer capture holds only the lines logged outside
    // it.
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(outer.containsPrefix("thi"));
    EXPECT_EQ(outer.count("first"), 1u);
    outer.clear();
    EXPECT_TRUE(outer.lines().empty());
}

TEST(Log, LinesFromManyThreadsStayWhole)
{
    TestSupport::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) Foundation::log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();
    // 4 threads of 250 lines each is 1000 lines, and each one is counted once.
    EXPECT_EQ(capture.lines().size(), 1000u);
    EXPECT_EQ(capture.count("thread 3 line 249"), 1u);
}

} // namespace
