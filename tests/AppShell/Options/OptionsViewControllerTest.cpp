// The options screen: its sections by consent status, rows and dividers, row heights by device,
// each row's action, the share sheet's anchor on a tablet and the feedback mail.
#include "AppShell/MainStoryboard.h"
#include "AppShell/Options/OptionSectionDecorationView.h"
#include "AppShell/Options/OptionsViewController.h"
#include "AppShell/Options/optionCell.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/Consent.h"
#include "Platform/Services/ConsentFormViewController.h"
#include "Platform/Services/MailComposeViewController.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/StorePageSheet.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "Toolkit/DeviceModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Foundation::MainLoop;

// Stands in for the creations list in these tests.
class CreationsStub : public UI::ViewController {};

class OptionsTest : public testing::Test {
protected:
    // Saves the device profile for TearDown, forces the network online, records opened addresses
    // instead of opening them, and resets review, application and consent state.
    void SetUp() override
    {
        savedProfile = UI::DeviceProfile::current();
        Services::ServicesSettings::clearOverrides();
        Services::ServicesSettings::setOverride("network", "online");
        UI::DesktopServices::setRecorder([this](const std::string& address) {
            opened.push_back(address);
            return true;
        });
        UI::StoreReviewController::resetForTesting();
        UI::Application::shared().resetForTesting();
        Services::ConsentInformation::shared().reset();
        // Main is dropped and rebuilt so the stub scene below replaces the creations list for this
        // test.
        UI::Storyboard::remove("Main");
        defineMainStoryboard();
        UI::Storyboard::define("Main").scene("MyCreationVC", [](UI::Storyboard&) {
            return std::make_shared<CreationsStub>();
        });
    }
    void TearDown() override
    {
        // Releases the window first, then restores the profile and the settings and rebuilds the
        // regular Main without the stub so later tests see it unchanged.
        window.reset();
        UI::DeviceProfile::setCurrent(savedProfile);
        Services::ServicesSettings::clearOverrides();
        Services::ConsentInformation::shared().reset();
        UI::StoreReviewController::resetForTesting();
        UI::DesktopServices::setRecorder({});
        UI::Storyboard::remove("Main");
        defineMainStoryboard();
    }

    // The consent kit's privacy-options requirement as an information update reports it.
    void setPrivacyOptions(const std::string& status)
    {
        // The override sets what the next update reports; running the main loop until the callback
        // fires puts that status in effect before the screen opens.
        Services::ServicesSettings::setOverride("consentPrivacyOptions", status);
        bool done = false;
        Services::ConsentInformation::shared().requestConsentInfoUpdate({}, [&done](auto) { done = true; });
        MainLoop::instance().runUntil([&] { return done; });
    }

    // The options screen pushed on a navigation stack in a window of the current device.
    void openOptions()
    {
        window = std::make_shared<UI::Window>();
        // A plain controller under the options screen, so Back has somewhere to pop to.
        auto home = std::make_shared<UI::ViewController>();
        nav = UI::NavigationController::make(home);
        UI::setRootViewController(*window, nav);
        window->makeKeyAndVisible();
        auto board = UI::Storyboard::named("Main");
        ASSERT_TRUE(board);
        options = board->instantiate<OptionsViewController>("OptionsViewController");
        ASSERT_TRUE(options);
        // Pushed without animation; half a second and a layout pass make the cells exist before
        // cell() reads them.
        nav->pushViewController(options, false);
        TestSupport::advanceBy(0.5);
        window->layoutIfNeeded();
    }

    std::shared_ptr<optionCell> cell(int section, int row)
    {
        // Null when no cell is there or it is not an optionCell.
        return std::dynamic_pointer_cast<optionCell>(
            options->optionsCollectionView->cellForItemAt(UI::IndexPath(section, row)));
    }

    void select(int section, int row)
    {
        // The second of virtual time lets pushes and presentations the row starts settle.
        options->optionsCollectionView->tapItemAt(UI::IndexPath(section, row));
        TestSupport::advanceBy(1);
    }

    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::NavigationController> nav;
    std::shared_ptr<OptionsViewController> options;
    // Addresses handed to the desktop-services recorder, which reports each one as opened.
    std::vector<std::string> opened;
    // Restored in TearDown because several tests switch devices.
    UI::DeviceProfile savedProfile;
};

std::string shotPath(const std::string& name)
{
    // Creates the folder on each call and returns the full path of the file in it.
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    return std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name;
}

} // namespace

TEST_F(OptionsTest, TheConsentSectionShowsOnlyWhilePrivacyOptionsAreRequired)
{
    struct Case {
        std::optional<std::string> status; // none: never updated (unknown)
        int sections;
    };
    // Only "required" adds the fourth, consent section; "notRequired" and a status never updated
    // both give three.
    for (const Case& c : {Case{"required", 4}, Case{"notRequired", 3}, Case{std::nullopt, 3}}) {
        SCOPED_TRACE(c.status.value_or("unknown"));
        // Reset per case so one case's status cannot carry into the next.
        Services::ConsentInformation::shared().reset();
        if (c.status) setPrivacyOptions(*c.status);
        ASSERT_NO_FATAL_FAILURE(openOptions());
        auto& grid = *options->optionsCollectionView;
        EXPECT_EQ(grid.numberOfSections(), c.sections);
        if (c.sections == 4) {
            auto consent = cell(3, 0);
            ASSERT_TRUE(consent);
            EXPECT_EQ(consent->optionTypeName->text(), "GDPR Consent");
        }
        // One section card per section.
        EXPECT_EQ(static_cast<int>(grid.visibleDecorationViews().size()), c.sections);
    }
}

TEST_F(OptionsTest, RowsShowTheirTitlesImagesAndADividerOnAllButTheLastOfASection)
{
    setPrivacyOptions("required");
    ASSERT_NO_FATAL_FAILURE(openOptions());
    const std::vector<std::vector<std::string>> titles{
        {"My Creation"}, {"Feedback", "Rate us", "Review"}, {"Share App", "More Apps"}, {"GDPR Consent"}};
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(options->optionsCollectionView->numberOfItemsInSection(s), static_cast<int>(titles[s].size()));
        for (int r = 0; r < static_cast<int>(titles[s].size()); ++r) {
            SCOPED_TRACE(titles[s][r]);
            auto row = cell(s, r);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->reuseIdentifier(), "optionCell");
            EXPECT_EQ(row->optionTypeName->text(), titles[s][r]);
            EXPECT_TRUE(row->optionImage->image()) << "image " << options->optionsNameArrayImgs[s][r];
            const bool last = r == static_cast<int>(titles[s].size()) - 1;
            // The divider hides only on a section's last row, e.g. Review, the third row of the
            // second section.
            EXPECT_EQ(row->dividerView->isHidden(), last);
        }
    }
    for (const auto& card : options->optionsCollectionView->visibleDecorationViews()) {
        // Each card is an OptionSectionDecorationView with a 20-point radius that clips its
        // content.
        EXPECT_TRUE(std::dynamic_pointer_cast<OptionSectionDecorationView>(card));
        EXPECT_EQ(card->layer().cornerRadius(), 20);
        EXPECT_TRUE(card->clipsToBounds());
    }
    UI::TestDriver driver(window);
    EXPECT_TRUE(driver.saveScreenshot(shotPath("options.png")));
}

TEST_F(OptionsTest, RowsAre70PointsOnAPhoneAnd120OnATablet)
{
    for (const auto& [profile, height] : {std::pair{UI::DeviceProfile::phone(), 70.0},
                                          std::pair{UI::DeviceProfile::tablet(), 120.0}}) {
        UI::DeviceProfile::setCurrent(profile);
        setPrivacyOptions("required");
        // openOptions makes a new window each pass, releasing the previous one.
        ASSERT_NO_FATAL_FAILURE(openOptions());
        auto first = cell(1, 0);
        auto second = cell(1, 1);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->frame().height(), height);
        // Rows follow each other with no gap: the second starts exactly one row height below the
        // first.
        EXPECT_EQ(second->frame().minY() - first->frame().minY(), height);
        // The card sits inside its section: 5 points above and below, 10 at the sides.
        const auto section = OptionsViewController::sectionLayout();
        ASSERT_EQ(section.decorationItems.size(), 1u);
        EXPECT_EQ(section.decorationItems[0].elementKind, "OptionSectionDecorationView");
        EXPECT_EQ(section.decorationItems[0].contentInsets, (UI::EdgeInsets{5, 10, 5, 10}));
        if (profile.idiom == UI::DeviceIdiom::Pad) {
            UI::TestDriver driver(window);
            EXPECT_TRUE(driver.saveScreenshot(shotPath("options_tablet.png")));
        }
    }
}

TEST_F(OptionsTest, MyCreationPushesTheCreationsScene)
{
    ASSERT_NO_FATAL_FAILURE(openOptions());
    // The first section's only row is My Creation, which the stub scene answers.
    select(0, 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<CreationsStub>(nav->topViewController()));
}

TEST_F(OptionsTest, TheBackButtonPopsTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(openOptions());
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap("backButton"));
    TestSupport::advanceBy(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(OptionsTest, RateUsAsksForAReviewAndTheStoreRowsOpenTheirAddresses)
{
    ASSERT_NO_FATAL_FAILURE(openOptions());
    // Rate us, second row of the second section, asks for an in-app review.
    select(1, 1);
    EXPECT_TRUE(UI::StoreReviewController::isShowing());
    // Cleared before the next row is tried.
    UI::StoreReviewController::resetForTesting();
    TestSupport::advanceBy(1);

    // Review presents a store sheet for the write-review address.
    select(1, 2);
    auto sheet = std::dynamic_pointer_cast<UI::StorePageSheet>(topPresentedViewController(*window));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->address(), OptionsViewController::kWriteReviewAddress);
    // Dismissed so the next sheet becomes the top presentation.
    sheet->dismiss(false);
    TestSupport::advanceBy(1);

    // More Apps, second row of the third section, presents the developer page.
    select(2, 1);
    sheet = std::dynamic_pointer_cast<UI::StorePageSheet>(topPresentedViewController(*window));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->address(), OptionsViewController::kDeveloperPageAddress);
}

TEST_F(OptionsTest, ShareOpensTheSheetAnchoredAtTheBottomCentreOnATablet)
{
    struct Case {
        UI::DeviceProfile profile;
        bool popover;
    };
    for (const Case& c : {Case{UI::DeviceProfile::phone(), false}, Case{UI::DeviceProfile::tablet(), true}}) {
        SCOPED_TRACE(c.popover ? "tablet" : "phone");
        UI::DeviceProfile::setCurrent(c.profile);
        ASSERT_NO_FATAL_FAILURE(openOptions());
        // Share App, first row of the third section.
        select(2, 0);
        auto sheet = std::dynamic_pointer_cast<UI::ActivityViewController>(options->presentedViewController());
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->items().size(), 1u);
        EXPECT_EQ(sheet->items()[0].url()->absoluteString(), OptionsViewController::kStorePageAddress);
        auto* popover = sheet->popoverPresentationController();
        EXPECT_EQ(popover != nullptr, c.popover);
        if (popover) {
            const UI::Rect b = options->view()->bounds();
            EXPECT_EQ(popover->sourceView(), options->view());
            // Anchored at the bottom centre with zero size, e.g. (384, 1024, 0, 0) for a 768 ×
            // 1024 view.
            EXPECT_EQ(popover->sourceRect, UI::Rect(b.width() / 2, b.height(), 0, 0));
            UI::TestDriver driver(window);
            EXPECT_TRUE(driver.saveScreenshot(shotPath("options_share_tablet.png")));
        } else {
            EXPECT_EQ(sheet->presentationController()->presentationStyle(), UI::ModalPresentationStyle::PageSheet);
        }
        // Cancelled and the clock advanced before the next device case opens the screen again.
        sheet->cancel();
        TestSupport::advanceBy(1);
    }
}

TEST_F(OptionsTest, FeedbackWithoutAMailAccountDoesNothing)
{
    // With no mail account, composing is unavailable and Feedback must present nothing on the
    // screen or the stack.
    Services::ServicesSettings::setOverride("mailAccount", "off");
    ASSERT_FALSE(Services::MailComposeViewController::canSendMail());
    ASSERT_NO_FATAL_FAILURE(openOptions());
    select(1, 0);
    EXPECT_EQ(options->presentedViewController(), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(OptionsTest, FeedbackWritesTheSubjectAndBodyAndAnyEndClosesTheComposer)
{
    Services::ServicesSettings::setOverride("mailAccount", "on");
    // A fixed display name makes the subject predictable.
    Foundation::Bundle::main().setInfoValueOverride("CFBundleDisplayName", std::string("Thrumbelt Pro"));
    // The version comes from the bundle and is empty if the key is missing.
    const std::string version = Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
    for (auto end : {Services::MailComposeResult::Sent, Services::MailComposeResult::Saved,
                     Services::MailComposeResult::Cancelled}) {
        SCOPED_TRACE(Services::toString(end));
        ASSERT_NO_FATAL_FAILURE(openOptions());
        select(1, 0);
        auto mail = std::dynamic_pointer_cast<Services::MailComposeViewController>(options->presentedViewController());
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{OptionsViewController::kFeedbackAddress});
        EXPECT_EQ(mail->subject(), "Review & Feedback for Thrumbelt Pro");
        // Device model name, system version in parentheses, then the app version.
        EXPECT_EQ(mail->messageBody(), "I'm using " + deviceModelName() + " (" +
                                           UI::Screen::main().profile().systemVersion + "). App version " + version);
        if (end == Services::MailComposeResult::Sent) {
            UI::TestDriver driver(window);
            EXPECT_TRUE(driver.saveScreenshot(shotPath("options_feedback_mail.png")));
        }
        // The composer reports its end; the screen closes it the same way for each.
        options->mailComposeControllerDidFinish(*mail, end, std::nullopt);
        TestSupport::advanceBy(1);
        EXPECT_EQ(options->presentedViewController(), nullptr);
    }
    // Clears the override so later tests see the bundle's own display name.
    Foundation::Bundle::main().clearInfoValueOverrides();
}

TEST_F(OptionsTest, ConsentRowShowsThePrivacyOptionsForm)
{
    setPrivacyOptions("required");
    ASSERT_NO_FATAL_FAILURE(openOptions());
    // The consent row, only present when privacy options are required, presents the consent form.
    select(3, 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<Services::ConsentFormViewController>(topPresentedViewController(*window)));
}
