#include "Gzip.h"
#include "LocalHttpServer.h"
#include "ServicesTestFixture.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/HttpGet.h"

#include <memory>
#include <optional>
#include <string>

using Services::HttpResult;
using TestHttp::HttpAnswer;
using TestHttp::LocalHttpServer;

namespace {

constexpr std::size_t kCap = 1024;

class HttpGetTest : public ServicesTest {
protected:
    // One GET with the answer cap lowered; none when no answer came back within the real-time bound.
    static std::optional<HttpResult> get(const std::string& url)
    {
        auto answer = std::make_shared<std::optional<HttpResult>>();
        Services::httpGet(url, 1.0, [answer](HttpResult result) { *answer = std::move(result); }, kCap);
        Foundation::MainLoop::instance().runUntil([&] { return answer->has_value(); }, 15.0);
        return *answer;
    }
};

} // namespace

// The answer is counted as it arrives: one that passes the cap stops the request at once, whether
// its length was announced or not, and even when the server would go on (here: never ends).
TEST_F(HttpGetTest, StopsTheRequestTheMomentTheAnswerPassesTheCap)
{
    const std::string over(4 * kCap, 'x');
    const std::string atCap(kCap, 'y');
    LocalHttpServer server({{"/long-announced", {200, over, false, false, true}},
                            {"/long-chunked", {200, over, false, true, true}},
                            {"/at-cap", {200, atCap}},
                            {"/at-cap-chunked", {200, atCap, false, true, false}}});
    for (const char* path : {"/long-announced", "/long-chunked"}) {
        auto result = get(server.url(path));
        ASSERT_TRUE(result) << path;
        EXPECT_FALSE(result->ok) << path;
        EXPECT_FALSE(result->timedOut) << path;
        EXPECT_EQ(result->error, "The answer is too large.") << path;
        EXPECT_TRUE(result->body.empty()) << path;
    }
    EXPECT_TRUE(logged("http", "request stopped"));

    for (const char* path : {"/at-cap", "/at-cap-chunked"}) {
        auto result = get(server.url(path));
        ASSERT_TRUE(result) << path;
        EXPECT_TRUE(result->ok) << path << ": " << result->error;
        EXPECT_EQ(result->body, atCap) << path;
    }
}

// A compressed answer counts as what it inflates to: one that passes the cap as it inflates (here a
// gigabyte of zeros from about a megabyte of gzip) stops at once as too large, not at the timeout;
// one within the cap arrives inflated; one that cannot be inflated, or ends before its stream
// does, is a failure that says so.
TEST_F(HttpGetTest, ACompressedAnswerCountsAsWhatItInflatesTo)
{
    const std::string bomb = TestSupport::gzipOfRepeated(std::string(1024 * 1024, '\0'), 1024);
    ASSERT_LT(bomb.size(), 1100u * 1024);
    const std::string json = "{\"version\": \"" + std::string(kCap - 20, '1') + "\"}";
    ASSERT_LE(json.size(), kCap);
    const std::string small = TestSupport::gzipOfRepeated(json, 1);
    LocalHttpServer server({{"/bomb", {200, bomb, false, false, false, "gzip"}},
                            {"/bomb-chunked", {200, bomb, false, true, false, "gzip"}},
                            {"/bomb-held-open", {200, bomb, false, false, true, "x-gzip"}},
                            {"/small", {200, small, false, false, false, "gzip"}},
                            {"/broken", {200, "this is not gzip at all", false, false, false, "gzip"}},
                            {"/cut-short", {200, small.substr(0, small.size() - 12), false, false, false, "gzip"}}});
    struct Case {
        const char* path;
        bool ok;
        std::string bodyOrError;
    };
    const Case cases[] = {
        {"/bomb", false, "The answer is too large."},
        {"/bomb-chunked", false, "The answer is too large."},
        {"/bomb-held-open", false, "The answer is too large."},
        {"/small", true, json},
        {"/broken", false, "The answer cannot be read."},
        {"/cut-short", false, "The answer cannot be read."},
    };
    for (const Case& c : cases) {
        auto result = get(server.url(c.path));
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->ok, c.ok) << c.path;
        EXPECT_FALSE(result->timedOut) << c.path;
        EXPECT_EQ(result->status, 200) << c.path;
        EXPECT_EQ(c.ok ? result->body : result->error, c.bodyOrError) << c.path;
        if (!c.ok) {
            EXPECT_TRUE(result->body.empty()) << c.path;
        }
    }
    EXPECT_TRUE(logged("http", "answer passed 1024 bytes: request stopped"));
}
