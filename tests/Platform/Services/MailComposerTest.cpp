/*
 * Drives the mail composer through the UI test driver and checks what leaves it: the mailto
 * address handed to the desktop, or an .eml draft written to the outbox when no client takes it.
 * The fixture replaces the desktop's URL opener with a recorder whose return value, clientAnswers,
 * says whether a client took the address. Each test presents a composer with a fixed recipient,
 * subject and body, then advances the virtual clock so results arrive. The desktop subclass
 * removes the recorder and puts small xdg-mime and xdg-open scripts on PATH, so the composer goes
 * through its real desktop route.
 */
#include "Platform/Services/MailComposeViewController.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using Services::MailComposeResult;
using Services::MailComposeViewController;
namespace fs = std::filesystem;

namespace {

// Records each result in order and dismisses the controller, so tests can check that nothing stays
// presented; comparing against a one-element vector proves the delegate ran exactly once.
struct Delegate : Services::MailComposeViewControllerDelegate {
    std::vector<MailComposeResult> results;
    void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                        const std::optional<Foundation::Error>&) override
    {
        results.push_back(result);
        controller.dismiss(true);
    }
};

// The subject mixes non-ASCII text with characters that mean something in a URL query (?, &, =,
// #), so it survives the round trip only if each of them is percent-encoded.
const std::string kSubject = "Review & Feedback for Thrumbelt — ünïcödé 音楽 ?&=#";
// The bare \n is expected back as \r\n both in the mailto body and in the draft, and the % sign
// must itself be encoded.
const std::string kBody = "I'm using iPhone 13 (17.0). App version 1.0\nZeile zwei: Grüße, 😀 100%";

class MailComposerTest : public ::testing::Test {
protected:
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::ViewController> root = std::make_shared<UI::ViewController>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    // Every URL the composer hands to the desktop, in order.
    std::vector<std::string> handed;
    // Returned by the recorder; false makes the composer behave as if no mail client took the
    // address.
    bool clientAnswers = true;

    void SetUp() override
    {
        // Removing the outbox first lets tests assert that it does not exist after a successful
        // send.
        fs::remove_all(MailComposeViewController::outboxFolder());
        UI::DesktopServices::setRecorder([this](const std::string& url) {
            handed.push_back(url);
            return clientAnswers;
        });
        root->view()->setBackgroundColor(UI::SheetTheme::background());
        UI::setRootViewController(*window, root);
    }
    void TearDown() override
    {
        // The recorder is global and captures this, so it is reset here; otherwise it would
        // outlive the fixture object.
        UI::DesktopServices::setRecorder({});
        Services::ServicesSettings::clearOverrides();
    }

    std::shared_ptr<MailComposeViewController> present()
    {
        auto mail = MailComposeViewController::make();
        mail->setMailComposeDelegate(delegate);
        mail->setToRecipients({"feedback@thrumbelt.example"});
        mail->setSubject(kSubject);
        mail->setMessageBody(kBody, false);
        root->present(mail, true);
        // Half a second of virtual time lets the presentation complete before the test reads or
        // taps fields.
        driver.advance(0.5);
        return mail;
    }
};

} // namespace

TEST_F(MailComposerTest, CanSendMailFollowsTheAccountSetting)
{
    // With no override the account setting counts as present.
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    Services::ServicesSettings::setOverride("mailAccount", "false");
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    Services::ServicesSettings::setOverride("mailAccount", "true");
    EXPECT_TRUE(MailComposeViewController::canSendMail());
}

TEST_F(MailComposerTest, SendHandsAnIntactPercentEncodedMailtoAddress)
{
    auto mail = present();
    EXPECT_EQ(driver.text("mail.subject"), kSubject);
    EXPECT_EQ(driver.text("mail.to"), "feedback@thrumbelt.example");
    fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/mail-composer.png", 2);

    ASSERT_TRUE(driver.tap("mail.action"));
    EXPECT_TRUE(delegate->results.empty()); // on a later pass
    driver.advance(0.5);
    ASSERT_EQ(delegate->results, std::vector<MailComposeResult>{MailComposeResult::Sent});
    ASSERT_EQ(handed.size(), 1u);
    const std::string& address = handed[0];
    // Nothing outside the unreserved characters travels unencoded.
    for (unsigned char c : address) EXPECT_TRUE(c < 0x80 && c != ' ' && c != '\n') << address;
    // rfind at position 0 is a prefix test: it returns 0 only if the address starts with the
    // recipient followed by the subject parameter.
    EXPECT_EQ(address.rfind("mailto:feedback@thrumbelt.example?subject=", 0), 0u) << address;
    QUrl url(QString::fromStdString(address));
    QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString(), kSubject);
    std::string body = query.queryItemValue("body", QUrl::FullyDecoded).toStdString();
    EXPECT_EQ(body, "I'm using iPhone 13 (17.0). App version 1.0\r\nZeile zwei: Grüße, 😀 100%");
    // A successful hand-off writes no draft.
    EXPECT_FALSE(fs::exists(MailComposeViewController::outboxFolder()));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(MailComposerTest, EditsInTheComposerAreWhatIsSent)
{
    auto mail = present();
    ASSERT_TRUE(driver.tap("mail.subject"));
    driver.typeText(" (edited)");
    std::string edited = mail->subject();
    EXPECT_EQ(edited, driver.text("mail.subject"));
    EXPECT_NE(edited.find(" (edited)"), std::string::npos);
    // Calling send() after the edit shows that the subject typed into the field, not the one set
    // in present(), is what goes out.
    mail->send();
    driver.advance(0.5);
    ASSERT_EQ(handed.size(), 1u);
    QUrlQuery query(QUrl(QString::fromStdString(handed[0])));
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString(), edited);
}

TEST_F(MailComposerTest, WithoutAMailClientTheMessageIsSavedAsAnEmlDraft)
{
    // The recorder now reports that no client took the address, which must make the composer fall
    // back to a draft.
    clientAnswers = false;
    auto mail = present();
    mail->send();
    driver.advance(0.5);
    ASSERT_EQ(delegate->results, std::vector<MailComposeResult>{MailComposeResult::Saved});
    ASSERT_FALSE(mail->savedPath().empty());
    EXPECT_EQ(fs::path(mail->savedPath()).parent_path(), fs::path(Foundation::AppDirectories::dataRoot()) / "Outbox");
    EXPECT_EQ(fs::path(mail->savedPath()).extension(), ".eml");
    std::string eml = TestSupport::readFile(mail->savedPath());
    EXPECT_NE(eml.find("To: feedback@thrumbelt.example\r\n"), std::string::npos);
    EXPECT_NE(eml.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    // The subject in encoded words, the body in base64: both decode to the text as written.
    std::string subject;
    // Each encoded word opens with the 10-character "=?UTF-8?B?" and ends at the next "?="; the
    // base64 payloads are decoded and joined, so a subject split over several words still has to
    // reassemble into kSubject.
    for (std::size_t at = eml.find("=?UTF-8?B?"); at != std::string::npos; at = eml.find("=?UTF-8?B?", at + 1)) {
        std::size_t end = eml.find("?=", at + 10);
        subject += QByteArray::fromBase64(QByteArray::fromStdString(eml.substr(at + 10, end - at - 10))).toStdString();
    }
    EXPECT_EQ(subject, kSubject);
    // Everything after the first blank line is the base64 body.
    std::string encodedBody = eml.substr(eml.find("\r\n\r\n") + 4);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(encodedBody)).toStdString(),
              "I'm using iPhone 13 (17.0). App version 1.0\r\nZeile zwei: Grüße, 😀 100%");
    // Each line, measured between \r\n pairs, must be at most 78 characters; a final line with no
    // trailing \r\n is not checked.
    for (std::size_t start = 0, end; (end = eml.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 78u);
}

TEST_F(MailComposerTest, CancelFinishesWithCancelledAndHandsNothing)
{
    present();
    ASSERT_TRUE(driver.tap("mail.cancel"));
    driver.advance(0.5);
    EXPECT_EQ(delegate->results, std::vector<MailComposeResult>{MailComposeResult::Cancelled});
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(MailComposerTest, AHeaderCannotBeSmuggledInThroughTheSubject)
{
    // Line breaks inside the recipient and the subject must not begin a new header line.
    std::string eml = MailComposeViewController::emlMessage({"a@b.example\r\nBcc: x@evil.example"}, "Hi\r\nBcc: y@evil.example", "x");
    EXPECT_EQ(eml.find("\r\nBcc:"), std::string::npos);
    // ? and = inside a recipient are percent-encoded so they cannot open a query of their own,
    // while @ stays as it is.
    std::string mailto = MailComposeViewController::mailtoAddress({"a@b.example?cc=x@evil.example"}, "s", "");
    EXPECT_EQ(mailto, "mailto:a@b.example%3Fcc%3Dx@evil.example?subject=s");
}

namespace {

// The desktop's xdg-mime and xdg-open, as small scripts in a folder that is the whole PATH:
// xdg-open only writes down the address it was given.
class MailComposerDesktopTest : public MailComposerTest {
protected:
    std::string bin = TestSupport::emptyFolder("mail-desktop/bin");
    std::string opened = TestSupport::emptyFolder("mail-desktop-notes") + "/xdg-open.args";
    std::string savedPath;

    void SetUp() override
    {
        MailComposerTest::SetUp();
        UI::DesktopServices::setRecorder({}); // the desktop itself
        // PATH is saved for TearDown; if it was unset, savedPath stays empty and TearDown sets
        // PATH to an empty string.
        if (const char* path = std::getenv("PATH")) savedPath = path;
        ::setenv("PATH", bin.c_str(), 1);
        // The xdg-open script writes its first argument, with no newline, to the notes file and
        // exits with success.
        script("xdg-open", "printf '%s' \"$1\" > '" + opened + "'\nexit 0\n");
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        MailComposerTest::TearDown();
    }
    void script(const std::string& name, const std::string& body)
    {
        const std::string path = bin + "/" + name;
        // The shebang is prepended and the file made executable so it can be found and run through
        // PATH.
        TestSupport::writeFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }
};

} // namespace

TEST_F(MailComposerDesktopTest, WithoutAMailClientNamedByTheDesktopTheMessageGoesToTheOutbox)
{
    const struct {
        const char* label;
        const char* xdgMime; // the script's body; null: no xdg-mime at all
    } cases[] = {
        {"no xdg-mime", nullptr},
        {"nothing set for mailto", "exit 0\n"},
        {"only a line break", "echo\nexit 0\n"},
        {"xdg-mime fails", "echo 'xdg-mime: no method available' >&2\nexit 4\n"},
        {"xdg-mime fails after an answer", "echo thunderbird.desktop\nexit 1\n"},
        {"xdg-mime never answers", "exec /bin/sleep 60\n"},
    };
    // Each case starts with no xdg-mime script unless one is given, no notes file and no recorded
    // results, and presents a fresh composer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(bin + "/xdg-mime");
        if (c.xdgMime) script("xdg-mime", c.xdgMime);
        fs::remove(opened);
        delegate->results.clear();
        auto mail = present();
        mail->send();
        // Every case, the sleeping script included, must have produced Saved once this half second
        // has passed.
        driver.advance(0.5);
        EXPECT_EQ(delegate->results, std::vector<MailComposeResult>{MailComposeResult::Saved});
        EXPECT_EQ(fs::path(mail->savedPath()).parent_path(), fs::path(MailComposeViewController::outboxFolder()));
        EXPECT_TRUE(fs::is_regular_file(mail->savedPath()));
        // None of these cases may go on to run xdg-open.
        EXPECT_FALSE(fs::exists(opened)) << "xdg-open was run";
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

TEST_F(MailComposerDesktopTest, AMailClientNamedByTheDesktopGetsTheAddressThroughXdgOpen)
{
    // The script answers only when called with exactly "query default x-scheme-handler/mailto";
    // any other call exits with 2.
    script("xdg-mime", "[ \"$*\" = 'query default x-scheme-handler/mailto' ] || exit 2\necho thunderbird.desktop\n");
    auto mail = present();
    mail->send();
    driver.advance(0.5);
    EXPECT_EQ(delegate->results, std::vector<MailComposeResult>{MailComposeResult::Sent});
    // xdg-open runs on its own; its note arrives when it has.
    ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return fs::exists(opened) && fs::file_size(opened) > 0; }));
    // The note must match, byte for byte, the address that the static mailtoAddress builds from
    // the same fields.
    EXPECT_EQ(TestSupport::readFile(opened),
              MailComposeViewController::mailtoAddress({"feedback@thrumbelt.example"}, kSubject, kBody));
    // Handing the address to a client leaves no draft behind.
    EXPECT_FALSE(fs::exists(MailComposeViewController::outboxFolder()));
}
