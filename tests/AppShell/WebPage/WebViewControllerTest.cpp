// The in-app web page: the title, the request it makes (60 s timeout, default cache policy), the
// swipe history, invalid addresses and the back button.
#include "AppShell/MainStoryboard.h"
#include "AppShell/WebPage/WebViewController.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/WebView.h"
#include "Platform/UI/Window.h"

#include "LocalPageServer.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using Foundation::MainLoop;

using TestSupport::pumpUntil;

// Served at /help and also written to a file in LoadsALocalFile. Its title element is what the
// tests read back as the page title, and its relative link points at the /privacy page.
const char* kHelpPage =
    "<html><head><title>Thrumbelt Help</title></head><body>"
    "<h1>Make any song louder</h1>"
    "<p>Thrumbelt raises a song up to ten times its normal level and saves the result as a new file, "
    "so the original stays as it was.</p>"
    "<h3>Boost a song</h3><ol><li>Tap <b>Volume Boost</b> on the home screen.</li>"
    "<li>Pick a song and drag the level up until it sounds right.</li>"
    "<li>Tap <b>Save</b>: the boosted copy appears in My Creation.</li></ol>"
    "<h3>Hear it around you</h3><p>3D Audio places the sound anywhere around your head. "
    "Headphones make the effect clearest.</p>"
    "<p><a href=\"/privacy\">Privacy policy</a></p></body></html>";

class WebViewControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The storyboard has to be defined before open() looks it up by name.
        defineMainStoryboard();
        // The recorded requests are global, so they are cleared for each test. That way the
        // request count only sees this test's loads.
        UI::WebView::clearRecordedRequests();
        // Only these paths have pages. A path with no entry, such as /silent, is what the timeout
        // test uses for a server that never answers.
        server.pages["/help"] = {200, "text/html; charset=utf-8", kHelpPage};
        server.pages["/privacy"] = {200, "text/html; charset=utf-8",
            "<html><head><title>Privacy</title></head><body><h1>Privacy</h1><p>Your songs stay on this device.</p></body></html>"};
        window = std::make_shared<UI::Window>();
        presenter = std::make_shared<UI::ViewController>();
        UI::setRootViewController(*window, presenter);
        // The presenter is the root of the key window, so anything presented from it lands in the
        // window that TestDriver inspects.
        window->makeKeyAndVisible();
    }

    // Opens the page screen as a caller would: from the storyboard, title and address set, presented.
    std::shared_ptr<WebViewController> open(const std::string& title, const std::string& address)
    {
        auto storyboard = UI::Storyboard::named("Main");
        auto page = storyboard ? storyboard->instantiate<WebViewController>("WebViewController") : nullptr;
        // Returns null if the storyboard or its scene is missing. Every test asserts on the result
        // instead of dereferencing it.
        if (!page) return nullptr;
        // Title and address are set before presenting, so they are already in place when the
        // screen loads.
        page->topText = title;
        page->urlString = address;
        presenter->present(page, true);
        // One second of clock passes here. The timeout test counts this second toward its 60.
        TestSupport::advanceBy(1);
        return page;
    }

    TestSupport::LocalPageServer server;
    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::ViewController> presenter;
};

} // namespace

TEST_F(WebViewControllerTest, ShowsTheTitleAndLoadsThePageWithA60SecondTimeout)
{
    auto page = open("Help", server.url("/help"));
    ASSERT_TRUE(page);
    UI::TestDriver driver(window);
    EXPECT_EQ(driver.text("topLabel"), "Help");
    auto web = page->webView.lock();
    ASSERT_TRUE(web);
    // pumpUntil drives the loop until the predicate holds. A false return means the load never
    // finished, and the assertion fails.
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->state(), UI::WebView::State::Loaded);
    EXPECT_EQ(web->title(), "Thrumbelt Help");

    const auto requests = UI::WebView::recordedRequests();
    // Exactly one request means the page was loaded once when the screen was shown.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.absoluteString(), server.url("/help"));
    EXPECT_EQ(requests[0].timeoutInterval, 60);
    EXPECT_EQ(requests[0].cachePolicy, Foundation::URLRequestCachePolicy::UseProtocolCachePolicy);
    EXPECT_TRUE(web->allowsBackForwardNavigationGestures());

    window->layoutIfNeeded();
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    EXPECT_TRUE(driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/web_page.png"));
}

TEST_F(WebViewControllerTest, AServerThatNeverAnswersTimesOutAfter60Seconds)
{
    auto page = open("Help", server.url("/silent"));
    ASSERT_TRUE(page);
    auto web = page->webView.lock();
    ASSERT_TRUE(web);
    // Waits until the server has actually seen the request, so the timeout is measured against a
    // request in flight.
    ASSERT_TRUE(pumpUntil([&] { return !server.requested.empty(); }));
    // Opening the screen took 1 s of the clock already.
    MainLoop::instance().advance(58.5);
    EXPECT_TRUE(web->isLoading());
    // 1 s from open() plus 58.5 s plus this 1 s gives 60.5 s, just past the limit. The check
    // above, at 59.5 s, still found the page loading.
    MainLoop::instance().advance(1);
    EXPECT_EQ(web->state(), UI::WebView::State::Failed);
    EXPECT_EQ(web->errorDescription(), "The request timed out.");
}

TEST_F(WebViewControllerTest, SwipesWalkThePageHistory)
{
    auto page = open("Help", server.url("/help"));
    ASSERT_TRUE(page);
    auto web = page->webView.lock();
    ASSERT_TRUE(web);
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    // A second load puts /privacy in the history, so there is a page to swipe back from.
    web->load(Foundation::URLRequest(*Foundation::URL::parse(server.url("/privacy"))));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    ASSERT_EQ(web->title(), "Privacy");

    UI::TestDriver driver(window);
    window->layoutIfNeeded();
    const UI::Rect b = web->bounds();
    // A left-to-right drag across the middle of the view in 12 steps acts as a back swipe. It
    // starts 40 points in from the left edge and ends 20 short of the right.
    ASSERT_TRUE(driver.drag(*web, {40, b.height() / 2}, {b.width() - 20, b.height() / 2}, 12));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Thrumbelt Help");
    // The mirrored right-to-left drag goes forward to /privacy again.
    ASSERT_TRUE(driver.drag(*web, {b.width() - 40, b.height() / 2}, {20, b.height() / 2}, 12));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Privacy");
}

TEST_F(WebViewControllerTest, AnInvalidAddressLoadsNothingAndShowsTheErrorPage)
{
    // An empty string, plain words, an address with no scheme, an ftp URL and a javascript URL.
    // None of these may reach the local server.
    for (const std::string address : {"", "not an address", "www.example.com/help", "ftp://127.0.0.1/help",
                                      "javascript:alert(1)"}) {
        SCOPED_TRACE(address);
        // Cleared for each address so requests from the previous pass are not counted.
        UI::WebView::clearRecordedRequests();
        auto page = open("Help", address);
        ASSERT_TRUE(page);
        auto web = page->webView.lock();
        ASSERT_TRUE(web);
        MainLoop::instance().runUntilIdle();
        EXPECT_EQ(web->state(), UI::WebView::State::Failed);
        EXPECT_EQ(web->title(), "Cannot Open Page");
        EXPECT_FALSE(web->errorDescription().empty());
        // The screen is dismissed and a second passes, so the next open() presents onto a
        // presenter with nothing shown.
        page->dismiss(false);
        TestSupport::advanceBy(1);
    }
    // Checked once after the loop: the server must have received nothing across all five
    // addresses.
    EXPECT_TRUE(server.requested.empty());
}

TEST_F(WebViewControllerTest, LoadsALocalFile)
{
    const std::string path = TestSupport::temporaryRoot() + "/help.html";
    // The temporary stream is flushed and closed at the end of this statement, before the page is
    // opened.
    std::ofstream(path) << kHelpPage;
    auto page = open("Help", "file://" + path);
    ASSERT_TRUE(page);
    auto web = page->webView.lock();
    ASSERT_TRUE(web);
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(web->state(), UI::WebView::State::Loaded);
    EXPECT_EQ(web->title(), "Thrumbelt Help");
}

TEST_F(WebViewControllerTest, TheBackButtonDismissesTheScreenAfterThePressAnimation)
{
    auto page = open("Help", "not an address");
    ASSERT_TRUE(page);
    ASSERT_EQ(presenter->presentedViewController(), page);
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap("backButton"));
    // Advances 0.1 s in 0.01 s steps, so the check below sees the button partway through its press
    // animation.
    driver.advance(0.1, 0.01);
    auto back = page->backButton.lock();
    ASSERT_TRUE(back);
    // For a pure scale, component a of the transform is the horizontal factor, so a value near
    // 0.95 means the button is shrunk.
    EXPECT_NEAR(back->layer().presentationTransform().a, 0.95, 0.005) << "the button shrinks first";
    EXPECT_EQ(presenter->presentedViewController(), page) << "still shown while the button springs back";
    // After another second, both the animation and the dismissal have finished.
    TestSupport::advanceBy(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}
