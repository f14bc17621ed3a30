/*
 * Tests for the song row cell and for the openAppSettings helper. SongsSource feeds the table a
 * single row: it dequeues the registered cell, fills its labels and image, and copies songID into
 * the more-options button's tag. The first test reloads the table for several 64-bit IDs. Each
 * time it checks that the tag survives unchanged and that viewWithTag finds the button, then it
 * saves a screenshot. The other two tests reset the shared application and check two cases:
 * opening settings does nothing with no key window, and after a launch it opens the settings page
 * and moves the app to the background.
 */
#include "AppShell/AppSettingsOpener.h"
#include "AppShell/TableViewCellSongListDetail.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/AlertAction.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

namespace {

class SongsSource : public UI::TableViewDataSource {
public:
    // Read on every cellForRowAt call, so the test changes it before each reload.
    std::int64_t songID = 0;
    int numberOfRowsInSection(UI::TableView&, int) override { return 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAt(UI::TableView& table, const UI::IndexPath& path) override
    {
        auto cell = std::dynamic_pointer_cast<TableViewCellSongListDetail>(
            table.dequeueReusableCell(TableViewCellSongListDetail::kReuseIdentifier, path));
        // If the registered class is not TableViewCellSongListDetail, the cast fails and a null
        // cell is returned, which the test's ASSERT_TRUE then catches.
        if (!cell) return nullptr;
        cell->labelSongName->setText("Midnight Drive");
        cell->labelSongDescription->setText("The Night Owls");
        cell->imageViewSongIcon->setImage(UI::Image::named("AppIcon"));
        // The tag carries the whole int64 ID, and the test checks this at the extremes of the
        // type.
        cell->buttonOpenMoreOptions->setTag(songID);
        return cell;
    }
};

} // namespace

TEST(SongRowCell, CarriesA64BitSongIdThroughTheButtonTag)
{
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    window->setBackgroundColor(UI::Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0));
    auto table = std::make_shared<UI::TableView>(window->bounds());
    table->setBackgroundColor(UI::Color::clearColor());
    table->registerClass<TableViewCellSongListDetail>(TableViewCellSongListDetail::kReuseIdentifier);
    table->setRowHeight(TableViewCellSongListDetail::kRowHeight);
    auto source = std::make_shared<SongsSource>();
    // A large positive value, the int64 minimum, a negative number and a power of two, so any
    // truncation or sign loss in the tag would show up.
    for (std::int64_t id : {std::int64_t(0x7FEDCBA987654321), std::numeric_limits<std::int64_t>::min(),
                            std::int64_t(-2), std::int64_t(1) << 40}) {
        source->songID = id;
        // The data source and superview are set again on each pass, and reloadData then rebuilds
        // the row with the new songID.
        table->setDataSource(source);
        window->addSubview(table);
        table->reloadData();
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<TableViewCellSongListDetail>(table->cellForRowAt(UI::IndexPath(0, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), "idSongListCell");
        EXPECT_EQ(cell->buttonOpenMoreOptions->tag(), id);
        // viewWithTag must return the button itself, so no other view in the cell may carry the
        // same tag.
        EXPECT_EQ(cell->viewWithTag(id), &cell->buttonOpenMoreOptions.get());
    }
    UI::TestDriver driver(window);
    EXPECT_EQ(driver.text("labelSongName"), "Midnight Drive");
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    EXPECT_TRUE(driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/song_row_cell.png"));
}

TEST(OpenAppSettings, DoesNothingWhenTheSettingsCannotBeOpened)
{
    UI::Application::shared().resetForTesting();
    // The reset must leave no key window, because this test relies on that to reach the path where
    // nothing is opened.
    ASSERT_EQ(UI::Window::keyWindow(), nullptr);
    openAppSettings();
    EXPECT_FALSE(UI::Application::shared().isSettingsPageOpen());
    EXPECT_NE(UI::Application::shared().applicationState(), UI::ApplicationState::Background);
}

TEST(OpenAppSettings, OpensTheSettingsPageFromAnAlertAction)
{
    UI::Application::shared().resetForTesting();
    auto delegate = std::make_shared<UI::ApplicationDelegate>();
    UI::Application::shared().launch(delegate, "no such storyboard");
    // The loop is drained so the launch has finished before the alert action opens settings.
    Foundation::MainLoop::instance().runUntilIdle();
    auto action = UI::AlertAction::make("OK", UI::AlertActionStyle::Default, {});
    openAppSettings(*action);
    EXPECT_TRUE(UI::Application::shared().isSettingsPageOpen());
    EXPECT_EQ(UI::Application::shared().applicationState(), UI::ApplicationState::Background);
    // Closes and resets so later tests start with no settings page and no launched app.
    UI::Application::shared().closeSettingsPage();
    UI::Application::shared().resetForTesting();
}
