/*
 * Integration tests for WebView. A fixture puts a web view in a Window, serves pages from a
 * LocalPageServer, drives taps and drags through a TestDriver, and waits on the main loop with
 * pumpUntil. The tests cover loading and request recording, link and swipe navigation, error and
 * timeout pages, refused schemes and addresses, the rules for local files and images, and the
 * byte, depth and element limits. Recorded requests, the platform log and the limits are static
 * and shared by every WebView, so SetUp clears the first two and TearDown restores the default
 * limits. FifoWriter and tallImagePng build inputs that reveal whether a file was read.
 */
#include "Platform/UI/WebView.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "Gzip.h"
#include "LocalPageServer.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace UI;
using Foundation::MainLoop;
using Foundation::URLRequest;
using TestSupport::pumpUntil;
using LocalServer = TestSupport::LocalPageServer;

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A 10 x 400 image of noise (it does not compress below a lowered cap), as PNG.
std::string tallImagePng()
{
    QImage image(10, 400, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A linear congruential step gives each pixel a pseudo-random value from a fixed seed,
            // so the PNG stays larger than 4096 bytes, which the image test asserts.
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving into the QBuffer writes the encoded PNG into `bytes`.
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A FIFO with a writer that hands `bytes` to whoever opens it for reading, should anyone do so
// before the writer is stopped (a reader that opens it then gets the bytes instead of waiting).
class FifoWriter {
public:
    FifoWriter(std::string path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes))
    {
        // Removes anything left at the path so that mkfifo can create the FIFO there.
        std::filesystem::remove(path_);
        ::mkfifo(path_.c_str(), 0600);
        thread_ = std::thread([this] {
            while (!stop_) {
                // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open.
                // The thread therefore polls every 5 ms instead of blocking in open, which lets
                // the destructor stop it.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                [[maybe_unused]] ssize_t written = ::write(fd, bytes_.data(), bytes_.size());
                ::close(fd);
                // At most one reader receives the bytes, and then the thread ends.
                return;
            }
        });
    }
    ~FifoWriter()
    {
        // stop_ is atomic because the polling thread reads it while this thread sets it.
        stop_ = true;
        thread_.join();
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WebViewTest : public ::testing::Test {
protected:
    LocalServer server;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect(0, 0, 390, 844));
    // Declared after window, so the driver is built from an already constructed window.
    TestDriver driver{window};

    void SetUp() override
    {
        // Both records are static, so they are emptied before each test and count only that test's
        // requests and log lines.
        WebView::clearRecordedRequests();
        Foundation::clearPlatformLog();
        window->addSubview(web);
        // The first page links to /second with a relative href and holds non-ASCII text under a
        // UTF-8 content type; /gone answers 404 with its own page.
        server.pages["/"] = {200, "text/html; charset=utf-8",
                             "<html><head><title>Thrumbelt Help</title></head><body><h1>Louder music</h1>"
                             "<p>Boost any song up to 10× — then save it.</p>"
                             "<h3>How it works</h3><ul><li>Pick a song from your library or Files.</li>"
                             "<li>Drag the level up until it sounds right.</li><li>Save it as a new .m4a file.</li></ul>"
                             "<p><a href=\"/second\">Read the next page</a></p></body></html>"};
        server.pages["/second"] = {200, "text/html", "<html><head><title>Second</title></head><body><p>Page two</p></body></html>"};
        server.pages["/gone"] = {404, "text/html", "<html><head><title>Missing</title></head><body><p>No such page here</p></body></html>"};
    }

    // The limits are static too; an empty WebPageLimits restores the defaults so one test's caps
    // do not reach the next.
    void TearDown() override { WebView::setLimitsForTesting({}); }

    static bool logged(const std::string& part)
    {
        // Only entries under the "UI.WebView" category are searched, by substring.
        auto entries = Foundation::platformLogEntries("UI.WebView");
        return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
    }

    void loadAndWait(const std::string& url, double timeout = 60)
    {
        web->load(URLRequest(*Foundation::URL::parse(url), Foundation::URLRequestCachePolicy::UseProtocolCachePolicy, timeout));
        // An ASSERT here ends only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. The window is then laid out before the caller reads positions
        // or sizes.
        ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); })) << url;
        window->layoutIfNeeded();
    }

    // A point of the web view over a link, found by looking.
    std::optional<Point> findLink()
    {
        // Scans a grid spaced 4 points down and 8 across, over x 16 to 300 and y 0 to 400, and
        // returns the first point that linkAt accepts. A link smaller than the grid spacing can
        // fall between points.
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
    // Finding the '×' and '—' characters checks that the body was decoded with the declared UTF-8
    // charset.
    EXPECT_NE(web->plainText().find("Boost any song up to 10× — then save it."), std::string::npos);
    auto recorded = WebView::recordedRequests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].url.absoluteString(), server.url("/"));
    // 60 is loadAndWait's default timeout.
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
    // linkAt resolves the relative href against the page's address.
    EXPECT_EQ(*web->linkAt(*link), server.url("/second"));
    ASSERT_TRUE(driver.tapAt(*link));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Second");
    EXPECT_TRUE(web->canGoBack());

    // Swipes do nothing until allowed.
    driver.drag(*web, {60, 600}, {330, 600}, 5);
    // runUntilIdle lets any navigation the drag might trigger start before the title is checked.
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(web->title(), "Second");

    web->setAllowsBackForwardNavigationGestures(true);
    // Once gestures are allowed, a left-to-right drag goes back and a right-to-left drag goes
    // forward.
    driver.drag(*web, {60, 600}, {330, 600}, 5);
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Thrumbelt Help");
    EXPECT_TRUE(web->canGoForward());

    driver.drag(*web, {330, 600}, {60, 600}, 5);
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Second");
    // Back at the newest entry, there is nothing left to go forward to.
    EXPECT_FALSE(web->canGoForward());
}

TEST_F(WebViewTest, ErrorStatusShowsTheServersPageOrAnErrorPage)
{
    ASSERT_NO_FATAL_FAILURE(loadAndWait(server.url("/gone")));
    // A 404 marks the load Failed even though the server's own page is shown.
    EXPECT_EQ(web->state(), WebView::State::Failed);
    EXPECT_EQ(web->httpStatusCode(), 404);
    EXPECT_NE(web->plainText().find("No such page here"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(loadAndWait(server.url("/nothing-here")));
    EXPECT_EQ(web->state(), WebView::State::Failed);
    EXPECT_EQ(web->httpStatusCode(), 404);
    // For a path the server has no page for, the view shows its own error page with the status.
    EXPECT_EQ(web->title(), "Cannot Open Page");
    EXPECT_NE(web->plainText().find("404 Not Found"), std::string::npos);
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/web-error.png", 2);
}

TEST_F(WebViewTest, TimesOutOnTheVirtualClock)
{
    web->load(URLRequest(*Foundation::URL::parse(server.url("/silent")),
                         Foundation::URLRequestCachePolicy::UseProtocolCachePolicy, 60));
    // Waiting until the server has the request ensures the load is under way before the virtual
    // clock moves.
    ASSERT_TRUE(pumpUntil([&] { return !server.requested.empty(); }));
    MainLoop::instance().advance(59.9);
    EXPECT_TRUE(web->isLoading());
    // 59.9 + 0.2 = 60.1 s passes the 60 s timeout. Only the virtual clock advances, so the test
    // does not wait in real time.
    MainLoop::instance().advance(0.2);
    EXPECT_EQ(web->state(), WebView::State::Failed);
    EXPECT_EQ(web->errorDescription(), "The request timed out.");
    EXPECT_NE(web->plainText().find("The request timed out."), std::string::npos);
}

TEST_F(WebViewTest, RefusesOtherSchemesAndFailedConnectionsShowAnErrorPage)
{
    // All three addresses parse, so each failure comes from the scheme check and not from the
    // parser.
    for (std::string address : {"ftp://127.0.0.1/file.txt", "javascript:alert(1)", "data:text/html,hi"}) {
        auto url = Foundation::URL::parse(address);
        ASSERT_TRUE(url) << address;
        web->load(URLRequest(*url));
        MainLoop::instance().runUntilIdle();
        EXPECT_EQ(web->state(), WebView::State::Failed) << address;
        EXPECT_EQ(web->title(), "Cannot Open Page");
    }
    EXPECT_TRUE(server.requested.empty());
    // The server saw nothing, yet all three loads are recorded, so refused schemes still enter the
    // record.
    EXPECT_EQ(WebView::recordedRequests().size(), 3u);

    // Nobody listens on this port any more.
    int port;
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. Leaving the block closes the listener, so
        // nothing accepts connections on that port.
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
    // activateLinkAt reports that a link was hit, but no request is recorded and the address stays
    // on the web page. The step from web page to file is dropped without being recorded, unlike
    // the refused schemes above.
    EXPECT_TRUE(web->activateLinkAt(*link));
    MainLoop::instance().runUntilIdle();
    EXPECT_EQ(WebView::recordedRequests().size(), before);
    EXPECT_EQ(web->url()->absoluteString(), server.url("/to-file"));
}

TEST_F(WebViewTest, LocalPagesAreRegularFilesOnly)
{
    // A loader that opened the FIFO would receive a page with a title, so Failed with this message
    // shows the file was refused rather than read.
    FifoWriter fifo(TestSupport::temporaryRoot() + "/fifo-page.html", "<html><head><title>From a FIFO</title></head></html>");
    // /dev/null is a character device, another file that is not regular.
    for (std::string path : {fifo.path(), std::string("/dev/null")}) {
        loadAndWait(Foundation::URL::fileURL(path).absoluteString());
        EXPECT_EQ(web->state(), WebView::State::Failed) << path;
        EXPECT_EQ(web->errorDescription(), "The file couldn't be opened.") << path;
    }
    EXPECT_TRUE(logged("not a regular file"));
}

// A page shows images only from its own kind of origin: a local page reads local regular files
// under the page cap; a web page reads no local file at all (nor does the rich-text engine on its
// behalf when it tries a name as a path). The 400-point-tall image shows in the page's height.
TEST_F(WebViewTest, ImagesComeOnlyFromThePagesOwnKindOfOrigin)
{
    const std::string dir = TestSupport::emptyFolder("web-images");
    const std::string image = dir + "/tall.png";
    const std::string png = tallImagePng();
    // The PNG must exceed 4096 bytes for the lowered-cap case to refuse it.
    ASSERT_GT(png.size(), 4096u);
    TestSupport::writeFile(image, png);
    FifoWriter fifo(dir + "/fifo.png", png);
    // The image sits between two paragraphs, so finding 'after' shows the page loaded whether or
    // not the image did.
    auto page = [](const std::string& src) { return "<html><body><p>before</p><img src=\"" + src + "\"><p>after</p></body></html>"; };
    // Writes a page into the image folder with a relative src, so a local page names the image
    // beside it.
    auto localPage = [&](const std::string& name, const std::string& src) {
        TestSupport::writeFile(dir + "/" + name, page(src));
        return Foundation::URL::fileURL(dir + "/" + name).absoluteString();
    };
    server.pages["/file-image"] = {200, "text/html", page(Foundation::URL::fileURL(image).absoluteString())};
    // One web page names the image by file: address, the other by bare path.
    server.pages["/path-image"] = {200, "text/html", page(image)};

    struct Case {
        const char* what;
        std::string url;
        std::size_t cap;
        bool shown;
    };
    // `normal` is the default maxPageBytes. The lowered cap of 4096, below the image's size,
    // applies to the image as well as to the page.
    const std::size_t normal = WebPageLimits{}.maxPageBytes;
    const Case cases[] = {
        {"a local page shows a local image", localPage("near.html", "tall.png"), normal, true},
        {"a web page never reads a file: address", server.url("/file-image"), normal, false},
        {"nor a bare path", server.url("/path-image"), normal, false},
        {"a local image over the cap is refused", localPage("near.html", "tall.png"), 4096, false},
        {"a FIFO is never opened", localPage("fifo.html", "fifo.png"), normal, false},
    };
    for (const Case& c : cases) {
        WebPageLimits limits;
        limits.maxPageBytes = c.cap;
        WebView::setLimitsForTesting(limits);
        loadAndWait(c.url);
        EXPECT_EQ(web->state(), WebView::State::Loaded) << c.what;
        EXPECT_NE(web->plainText().find("after"), std::string::npos) << c.what;
        const double height = web->scrollView().contentSize().height;
        // The image is 400 pixels tall, so a content height of at least 400 is taken as the sign
        // that it was shown.
        EXPECT_EQ(height >= 400, c.shown) << c.what << ": page height " << height;
    }
}

// The page is counted as it arrives: one past the cap fails at once, whether or not its length
// was announced and even when the server never ends it.
TEST_F(WebViewTest, APageIsStoppedTheMomentItPassesTheCap)
{
    WebPageLimits limits;
    limits.maxPageBytes = 4096;
    WebView::setLimitsForTesting(limits);
    const std::string head = "<html><body><p>", tail = "</p></body></html>";
    const std::string over = head + std::string(16 * 1024, 'x') + tail;
    // head, tail and the filling add up to exactly 4096 bytes, the largest page the cap allows.
    const std::string atCap = head + std::string(4096 - head.size() - tail.size(), 'y') + tail;
    server.pages["/over"] = {200, "text/html", over};
    server.pages["/over-unended"] = {200, "text/html", over, false, true};
    server.pages["/over-chunked-unended"] = {200, "text/html", over, true, true};
    server.pages["/at-cap-chunked"] = {200, "text/html", atCap, true, false};
    // Each over-cap body must fail with the size error, including the one the server never ends,
    // so it is the running count, not the timeout, that stops the load.
    for (const char* path : {"/over", "/over-unended", "/over-chunked-unended"}) {
        loadAndWait(server.url(path));
        EXPECT_EQ(web->state(), WebView::State::Failed) << path;
        EXPECT_EQ(web->title(), "Cannot Open Page") << path;
        EXPECT_EQ(web->errorDescription(), "The page is too large to show.") << path;
    }
    loadAndWait(server.url("/at-cap-chunked"));
    // A body exactly at the cap loads, so the limit is inclusive.
    EXPECT_EQ(web->state(), WebView::State::Loaded);
    EXPECT_NE(web->plainText().find("yyyy"), std::string::npos);
}

// A compressed page counts as what it inflates to: a gigabyte of zeros from about a megabyte of
// gzip is too large at once (not at the timeout, nor shown as an empty page); a page within the cap
// shows; one that cannot be inflated says so.
TEST_F(WebViewTest, ACompressedPageCountsAsWhatItInflatesTo)
{
    WebPageLimits limits;
    limits.maxPageBytes = 4096;
    WebView::setLimitsForTesting(limits);
    const std::string page = "<html><body><p>" + std::string(4000, 'z') + "</p></body></html>";
    // The plain page is under the cap, so only the inflated size decides.
    ASSERT_LT(page.size(), 4096u);
    const std::string small = TestSupport::gzipOfRepeated(page, 1);
    // 1 MiB of zeros repeated 1024 times inflates to 1 GiB.
    server.pages["/bomb"] = {200, "text/html", TestSupport::gzipOfRepeated(std::string(1024 * 1024, '\0'), 1024), false,
                             false, "gzip"};
    // 64 copies of 1 MiB of spaces inflate to 64 MiB, still far over 4096.
    server.pages["/small-bomb"] = {200, "text/html", TestSupport::gzipOfRepeated(std::string(1024 * 1024, ' '), 64),
                                   true, false, "gzip"};
    server.pages["/small"] = {200, "text/html", small, false, false, "gzip"};
    server.pages["/broken"] = {200, "text/html", "not gzip at all", false, false, "gzip"};
    // Dropping the last 12 bytes removes the 8-byte gzip trailer and part of the compressed data,
    // so the stream ends early.
    server.pages["/cut-short"] = {200, "text/html", small.substr(0, small.size() - 12), false, false, "gzip"};
    struct Case {
        const char* path;
        std::string error; // none: shown
    };
    const Case cases[] = {
        {"/bomb", "The page is too large to show."},
        {"/small-bomb", "The page is too large to show."},
        {"/small", ""},
        {"/broken", "The page cannot be read."},
        {"/cut-short", "The page cannot be read."},
    };
    for (const Case& c : cases) {
        loadAndWait(server.url(c.path));
        if (c.error.empty()) {
            // On an unexpected failure, the error description is printed.
            EXPECT_EQ(web->state(), WebView::State::Loaded) << c.path << ": " << web->errorDescription();
            EXPECT_NE(web->plainText().find("zzzz"), std::string::npos) << c.path;
        } else {
            EXPECT_EQ(web->state(), WebView::State::Failed) << c.path;
            EXPECT_EQ(web->errorDescription(), c.error) << c.path;
        }
    }
}

// Deep nesting is flattened (its text stays) and the elements past the cap are left out, each
// with a line in the platform log; a page within the bounds logs neither.
TEST_F(WebViewTest, BoundsTheNestingAndTheElementsKeptFromAPage)
{
    WebPageLimits limits;
    limits.maxDepth = 3;
    limits.maxElements = 50;
    WebView::setLimitsForTesting(limits);
    std::string flat;
    for (int i = 0; i < 100; ++i) flat += "<p>item " + std::to_string(i) + "</p>";
    // div, p and b make exactly three levels, matching the cap, so nothing is flattened or logged.
    server.pages["/shallow"] = {200, "text/html", "<html><body><div><p><b>three levels</b></p></div></body></html>"};
    // Eight repeats of three levels give 24, far over the cap of 3.
    server.pages["/deep"] = {200, "text/html", repeat("<table><tr><td>", 8) + "deep text" + repeat("</td></tr></table>", 8)};
    server.pages["/flat"] = {200, "text/html", flat};

    loadAndWait(server.url("/shallow"));
    EXPECT_NE(web->plainText().find("three levels"), std::string::npos);
    EXPECT_FALSE(logged("flattened"));
    EXPECT_FALSE(logged("left out"));

    loadAndWait(server.url("/deep"));
    EXPECT_EQ(web->state(), WebView::State::Loaded);
    EXPECT_NE(web->plainText().find("deep text"), std::string::npos);
    EXPECT_TRUE(logged("page nested deeper than 3 levels: deeper content flattened"));

    loadAndWait(server.url("/flat"));
    EXPECT_EQ(web->state(), WebView::State::Loaded);
    EXPECT_NE(web->plainText().find("item 49"), std::string::npos);
    // Items 0 to 49 are the 50 elements kept; item 50 is the first one left out.
    EXPECT_EQ(web->plainText().find("item 50"), std::string::npos);
    EXPECT_TRUE(logged("page has more than 50 elements: the rest is left out"));
}
