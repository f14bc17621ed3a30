#include "LocalHttpServer.h"
#include "ServicesTestFixture.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/HttpGet.h"

#include <zlib.h>

#include <memory>
#include <optional>
#include <string>

using Services::HttpResult;
using TestHttp::HttpAnswer;
using TestHttp::LocalHttpServer;

namespace {

constexpr std::size_t kCap = 1024;

// A gzip stream of `data` repeated `times` times, built from one compressed copy: each copy is
// deflated from a fresh dictionary (a full flush), so every copy is the same bytes. 1024 copies of
// a megabyte of zeros make a gigabyte from about a megabyte.
std::string gzipOfRepeated(const std::string& data, int times)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY); // raw deflate
    auto deflated = [&z](const std::string& in, int flush) {
        std::string out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        char buffer[64 * 1024];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    const std::string copy = deflated(data, Z_FULL_FLUSH);
    std::string gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10); // header: deflate, no name, no time
    const uLong copyCrc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < times; ++i) {
        gzip += copy;
        crc = crc32_combine(crc, copyCrc, static_cast<z_off_t>(data.size()));
    }
    gzip += deflated({}, Z_FINISH);
    deflateEnd(&z);
    const uLong size = static_cast<uLong>(data.size()) * static_cast<uLong>(times);
    for (uLong word : {crc, size})
        for (int byte = 0; byte < 4; ++byte) gzip += static_cast<char>((word >> (8 * byte)) & 0xFF);
    return gzip;
}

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
    const std::string bomb = gzipOfRepeated(std::string(1024 * 1024, '\0'), 1024);
    ASSERT_LT(bomb.size(), 1100u * 1024);
    const std::string json = "{\"version\": \"" + std::string(kCap - 20, '1') + "\"}";
    ASSERT_LE(json.size(), kCap);
    const std::string small = gzipOfRepeated(json, 1);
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
