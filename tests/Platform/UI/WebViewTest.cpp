#include "Platform/UI/WebView.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "LocalPageServer.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace UI;
using Foundation::MainLoop;
using Foundation::URLRequest;
using TestSupport::pumpUntil;
using LocalServer = TestSupport::LocalPageServer;

namespace {


class WebViewTest : public ::testing::Test {
protected:
    LocalServer server;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect(0, 0, 390, 844));
    TestDriver driver{window};

    void SetUp() override
    {
        WebView::clearRecordedRequests();
        window->addSubview(web);
        server.pages["/"] = {200, "text/html; charset=utf-8",
                             "<html><head><title>Thrumbelt Help</title></head><body><h1>Louder music</h1>"
                             "<p>Boost any song up to 10× — then save it.</p>"
                             "<h3>How it works</h3><ul><li>Pick a song from your library or Files.</li>"
                             "<li>Drag the level up until it sounds right.</li><li>Save it as a new .m4a file.</li></ul>"
                             "<p><a href=\"/second\">Read the next page</a></p></body></html>"};
        server.pages["/second"] = {200, "text/html", "<html><head><title>Second</title></head><body><p>Page two</p></body></html>"};
        server.pages["/gone"] = {404, "text/html", "<html><head><title>Missing</title></head><body><p>No such page here</p></body></html>"};
    }

    void loadAndWait(const std::string& url, double timeout = 60)
    {
        web->load(URLRequest(*Foundation::URL::parse(url), Foundation::URLRequestCachePolicy::UseProtocolCachePolicy, timeout));
        ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); })) << url;
        window->layoutIfNeeded();
    }

    // A point of the web view over a link, found by looking.
    std::optional<Point> findLink()
    {
        for (double y = 0; y < 400; y += 4) {
            for (double x = 16; x < 300; x += 8) {
                if (web->linkAt({x, y})) return Point{x, y};
            }
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(WebViewTest, LoadsAPageAndRecordsTheRequest)
{
    ASSERT_NO_FATAL_FAILURE(loadAndWait(server.url("/")));
    EXPECT_EQ(web->state(), WebView::State::Loaded);
    EXPECT_EQ(web->httpStatusCode(), 200);
    EXPECT_EQ(web->title(), "Thrumbelt Help");
    EXPECT_NE(web->plainText().find("Boost any song up to 10× — then save it."), std::string::npos);
    auto recorded = WebView::recordedRequests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].url.absoluteString(), server.url("/"));
    EXPECT_EQ(recorded[0].timeoutInterval, 60);
    EXPECT_EQ(recorded[0].cachePolicy, Foundation::URLRequestCachePolicy::UseProtocolCachePolicy);

    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/web-page.png", 2);
}

TEST_F(WebViewTest, LinksNavigateAndSwipesGoBackAndForwardOnlyWhenAllowed)
{
    ASSERT_NO_FATAL_FAILURE(loadAndWait(server.url("/")));
    auto link = findLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(*web->linkAt(*link), server.url("/second"));
    ASSERT_TRUE(driver.tapAt(*link));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Second");
    EXPECT_TRUE(web->canGoBack());

    // Swipes do nothing until allowed.
    driver.drag(*web, {60, 600}, {330, 600}, 5);
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(web->title(), "Second");

    web->setAllowsBackForwardNavigationGestures(true);
    driver.drag(*web, {60, 600}, {330, 600}, 5);
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Thrumbelt Help");
    EXPECT_TRUE(web->canGoForward());

    driver.drag(*web, {330, 600}, {60, 600}, 5);
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Second");
    EXPECT_FALSE(web->canGoForward());
}

TEST_F(WebViewTest, ErrorStatusShowsTheServersPageOrAnErrorPage)
{
    ASSERT_NO_FATAL_FAILURE(loadAndWait(server.url("/gone")));
    EXPECT_EQ(web->state(), WebView::State::Failed);
    EXPECT_EQ(web->httpStatusCode(), 404);
    EXPECT_NE(web->plainText().find("No such page here"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(loadAndWait(server.url("/nothing-here")));
    EXPECT_EQ(web->state(), WebView::State::Failed);
    EXPECT_EQ(web->httpStatusCode(), 404);
    EXPECT_EQ(web->title(), "Cannot Open Page");
    EXPECT_NE(web->plainText().find("404 Not Found"), std::string::npos);
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/web-error.png", 2);
}

TEST_F(WebViewTest, TimesOutOnTheVirtualClock)
{
    web->load(URLRequest(*Foundation::URL::parse(server.url("/silent")),
                         Foundation::URLRequestCachePolicy::UseProtocolCachePolicy, 60));
    ASSERT_TRUE(pumpUntil([&] { return !server.requested.empty(); }));
    MainLoop::instance().advance(59.9);
    EXPECT_TRUE(web->isLoading());
    MainLoop::instance().advance(0.2);
    EXPECT_EQ(web->state(), WebView::State::Failed);
    EXPECT_EQ(web->errorDescription(), "The request timed out.");
    EXPECT_NE(web->plainText().find("The request timed out."), std::string::npos);
}

TEST_F(WebViewTest, RefusesOtherSchemesAndFailedConnectionsShowAnErrorPage)
{
    for (std::string address : {"ftp://127.0.0.1/file.txt", "javascript:alert(1)", "data:text/html,hi"}) {
        auto url = Foundation::URL::parse(address);
        ASSERT_TRUE(url) << address;
        web->load(URLRequest(*url));
        MainLoop::instance().runUntilIdle();
        EXPECT_EQ(web->state(), WebView::State::Failed) << address;
        EXPECT_EQ(web->title(), "Cannot Open Page");
    }
    EXPECT_TRUE(server.requested.empty());
    EXPECT_EQ(WebView::recordedRequests().size(), 3u);

    // Nobody listens on this port any more.
    int port;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    ASSERT_NO_FATAL_FAILURE(loadAndWait("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(web->state(), WebView::State::Failed);
    EXPECT_NE(web->errorDescription().find("connection failed"), std::string::npos);
}

TEST_F(WebViewTest, LoadsALocalFileButAWebPageCannotLeadToOne)
{
    std::string path = TestSupport::temporaryRoot() + "/page.html";
    TestSupport::writeFile(path, "<html><head><title>Local</title></head><body><a href=\"" +
                                     Foundation::URL::fileURL(path).absoluteString() + "\">again</a></body></html>");
    ASSERT_NO_FATAL_FAILURE(loadAndWait(Foundation::URL::fileURL(path).absoluteString()));
    EXPECT_EQ(web->title(), "Local");

    server.pages["/to-file"] = {200, "text/html",
                                "<html><body><p><a href=\"" + Foundation::URL::fileURL(path).absoluteString() +
                                    "\">local file</a></p></body></html>"};
    ASSERT_NO_FATAL_FAILURE(loadAndWait(server.url("/to-file")));
    auto link = findLink();
    ASSERT_TRUE(link);
    std::size_t before = WebView::recordedRequests().size();
    EXPECT_TRUE(web->activateLinkAt(*link));
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(WebView::recordedRequests().size(), before);
    EXPECT_EQ(web->url()->absoluteString(), server.url("/to-file"));
}
