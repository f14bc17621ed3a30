#include "LocalHttpServer.h"
#include "ServicesTestFixture.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/HttpGet.h"

#include <memory>
#include <optional>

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
