/*
 * Tests fetching and activating remote configuration against a LocalHttpServer, whose thread
 * answers while the main loop runs under the virtual clock. The fixture uses the default instance
 * with minimumFetchInterval 0 so fetches are not throttled. startFetch checks that a completion
 * does not run inside fetch(). fetchFrom points the remoteConfigUrl override at a server address
 * and runs the loop until the completion, and activate does the same for activation. Fetched
 * values become visible only after activate(), and failed fetches leave the last activated values
 * in place. The JSON parser is tested on its own at the end.
 */
#include "LocalHttpServer.h"
#include "ServicesTestFixture.h"

#include "Platform/Foundation/MainLoop.h"

using Foundation::PropertyValue;
using Services::RemoteConfig;
using Services::RemoteConfigFetchStatus;
using TestHttp::HttpAnswer;
using TestHttp::LocalHttpServer;

namespace {

Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

// Held through shared_ptr, so a completion that runs after the test stops waiting still writes to
// live memory.
struct FetchResult {
    bool done = false;
    RemoteConfigFetchStatus status = RemoteConfigFetchStatus::NoFetchYet;
    std::optional<Foundation::Error> error;
};

class RemoteConfigTest : public ServicesTest {
protected:
    std::shared_ptr<RemoteConfig> config = RemoteConfig::defaultInstance();

    void SetUp() override
    {
        ServicesTest::SetUp();
        Services::RemoteConfigSettings settings;
        // Zero turns off throttling, so fetches made back to back in one test all go out.
        settings.minimumFetchInterval = 0;
        config->setConfigSettings(settings);
    }

    // Starts a fetch; checks the completion does not run inside the call.
    std::shared_ptr<FetchResult> startFetch()
    {
        auto result = std::make_shared<FetchResult>();
        config->fetch([result](RemoteConfigFetchStatus status, std::optional<Foundation::Error> error) {
            result->done = true;
            result->status = status;
            result->error = std::move(error);
        });
        EXPECT_FALSE(result->done);
        return result;
    }

    std::shared_ptr<FetchResult> fetchFrom(const std::string& url)
    {
        Services::ServicesSettings::setOverride("remoteConfigUrl", url);
        auto result = startFetch();
        // The server answers on its own thread; runUntil turns the main loop until the completion
        // has run.
        EXPECT_TRUE(loop().runUntil([&] { return result->done; }));
        return result;
    }

    void activate()
    {
        bool done = false;
        // done is captured by reference, so runUntilIdle must run the completion before this frame
        // returns.
        config->activate([&](bool, std::optional<Foundation::Error>) { done = true; });
        EXPECT_FALSE(done);
        loop().runUntilIdle();
        EXPECT_TRUE(done);
    }
};

} // namespace

TEST_F(RemoteConfigTest, FetchesAJsonDocumentOverHttpAndActivatesIt)
{
    LocalHttpServer server({{"/config.json",
                             {200, R"({"greeting":"hello","count":42,"on":true,"colors":{"a":"#fff"},"list":[1,2]})"}}});
    EXPECT_EQ(config->lastFetchStatus(), RemoteConfigFetchStatus::NoFetchYet);
    auto result = fetchFrom(server.url("/config.json"));
    EXPECT_EQ(result->status, RemoteConfigFetchStatus::Success);
    EXPECT_FALSE(result->error);
    EXPECT_EQ(config->lastFetchStatus(), RemoteConfigFetchStatus::Success);
    // Fetched but not yet activated, the key still reads as an empty string.
    EXPECT_EQ(config->configValue("greeting").stringValue(), ""); // not yet activated
    activate();
    EXPECT_EQ(config->configValue("greeting").stringValue(), "hello");
    EXPECT_EQ(config->configValue("greeting").source(), Services::RemoteConfigSource::Remote);
    EXPECT_DOUBLE_EQ(config->configValue("count").numberValue(), 42);
    EXPECT_TRUE(config->configValue("on").boolValue());
    // A string that is not a boolean reads as false.
    EXPECT_FALSE(config->configValue("greeting").boolValue());
    auto colors = config->configValue("colors").jsonValue();
    ASSERT_TRUE(colors && colors->asDictionary());
    EXPECT_EQ(colors->asDictionary()->at("a"), PropertyValue("#fff"));
    // An array is read back as its compact JSON text.
    EXPECT_EQ(config->configValue("list").stringValue(), "[1,2]");
    // A key that was never set gives an empty string from the Static source.
    EXPECT_EQ(config->configValue("missing").stringValue(), "");
    EXPECT_EQ(config->configValue("missing").source(), Services::RemoteConfigSource::Static);
}

TEST_F(RemoteConfigTest, FailuresKeepTheLastActivatedValues)
{
    LocalHttpServer server({{"/good", {200, R"({"key":"first"})"}},
                            {"/broken", {200, R"({"key": "second",)"}},
                            {"/array", {200, R"(["not", "an", "object"])"}},
                            {"/error", {500, "{}"}}});
    fetchFrom(server.url("/good"));
    activate();
    // Each failure's description must contain its reason: the HTTP status for /missing (404, since
    // the server has no entry for it) and for /error, and "not a JSON object" for the truncated
    // document and for the top-level array.
    const std::pair<std::string, std::string> failures[] = {
        {"/missing", "404"}, {"/error", "500"}, {"/broken", "not a JSON object"}, {"/array", "not a JSON object"}};
    for (const auto& [path, why] : failures) {
        auto result = fetchFrom(server.url(path));
        EXPECT_EQ(result->status, RemoteConfigFetchStatus::Failure) << path;
        ASSERT_TRUE(result->error) << path;
        EXPECT_NE(result->error->localizedDescription().find(why), std::string::npos)
            << path << ": " << result->error->localizedDescription();
        activate(); // nothing new to activate
        EXPECT_EQ(config->configValue("key").stringValue(), "first") << path;
    }
}

TEST_F(RemoteConfigTest, AServerThatNeverAnswersTimesOutOnTheVirtualClock)
{
    // The third field sets hang, so the server accepts the request and never answers.
    LocalHttpServer server({{"/slow", {200, "{}", true}}});
    Services::ServicesSettings::setOverride("remoteConfigUrl", server.url("/slow"));
    auto result = startFetch();
    // Waiting for the request to arrive first means the timeout below is measured on the virtual
    // clock while a request is in flight.
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 1; }));
    // At 9.9 s nothing has finished; 0.2 s more passes a limit between 9.9 and 10.1 s, and the
    // fetch fails with a timeout.
    loop().advance(9.9);
    EXPECT_FALSE(result->done);
    loop().advance(0.2);
    ASSERT_TRUE(loop().runUntil([&] { return result->done; }));
    EXPECT_EQ(result->status, RemoteConfigFetchStatus::Failure);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->localizedDescription(), "The request timed out.");
}

TEST_F(RemoteConfigTest, WithoutAnAddressTheBundledValuesAnswerAfterAShortDelay)
{
    auto result = startFetch();
    // Just before kBundledAnswerDelay the completion has not run; 0.02 s later, 0.01 s past the
    // delay, it has.
    loop().advance(RemoteConfig::kBundledAnswerDelay - 0.01);
    EXPECT_FALSE(result->done);
    loop().advance(0.02);
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->status, RemoteConfigFetchStatus::Success);
    activate();
    auto ids = config->configValue("SonvexaAdsIds").jsonValue();
    ASSERT_TRUE(ids && ids->asDictionary());
    const auto& d = *ids->asDictionary();
    // Each listed key must be present in the dictionary as a non-empty string.
    for (const char* slot : {"SonvexabannerMyCrationVC", "SonvexabannerMusicBoostVC", "SonvexabannerPlayerVC",
                             "SonvexabannerMusicListVC", "SonvexabannerSpeaker3DVC",
                             "SonvexainterstitialLaunchScreenViewController", "SonvexainterstitialMusicControlVC",
                             "SonvexainterstitialHomeVC", "SonvexanativeOnBoardingScreenViewController",
                             "SonvexanativeHomeVC", "SonvexaopenAd"}) {
        ASSERT_TRUE(d.count(slot) && d.at(slot).asString()) << slot;
        EXPECT_FALSE(d.at(slot).asString()->empty()) << slot;
    }
    EXPECT_EQ(d.at("isAdsShown"), PropertyValue(true));
    EXPECT_EQ(d.at("adsShowCounter"), PropertyValue(3));
    EXPECT_TRUE(config->configValue("SonvexaNativeData").jsonValue());
    EXPECT_FALSE(config->configValue("SonvexaFBAppID").stringValue().empty());
    EXPECT_FALSE(config->configValue("SonvexaFBClientToken").stringValue().empty());
}

TEST_F(RemoteConfigTest, OfflineForcedAndThrottledFetchesDoNotSucceed)
{
    Services::setNetworkSwitch("offline");
    auto offline = startFetch();
    // Offline fails with the Offline code without any advance of the clock.
    loop().runUntilIdle();
    ASSERT_TRUE(offline->done);
    EXPECT_EQ(offline->status, RemoteConfigFetchStatus::Failure);
    EXPECT_EQ(offline->error->code(), RemoteConfig::Offline);

    Services::setNetworkSwitch("online");
    // Setting the remoteConfigFetch override to failure makes a fetch fail even while online.
    Services::ServicesSettings::setOverride("remoteConfigFetch", "failure");
    auto forced = startFetch();
    loop().runUntilIdle();
    EXPECT_EQ(forced->status, RemoteConfigFetchStatus::Failure);

    Services::ServicesSettings::setOverride("remoteConfigFetch", std::nullopt);
    Services::RemoteConfigSettings settings;
    // With a 60-second interval, the first fetch succeeds within a second, a second fetch right
    // after it is Throttled, and after 60 s more a third fetch succeeds again.
    settings.minimumFetchInterval = 60;
    config->setConfigSettings(settings);
    auto first = startFetch();
    loop().advance(1);
    EXPECT_EQ(first->status, RemoteConfigFetchStatus::Success);
    auto second = startFetch();
    loop().runUntilIdle();
    EXPECT_EQ(second->status, RemoteConfigFetchStatus::Throttled);
    EXPECT_EQ(config->lastFetchStatus(), RemoteConfigFetchStatus::Throttled);
    loop().advance(60);
    auto third = startFetch();
    loop().advance(1);
    EXPECT_EQ(third->status, RemoteConfigFetchStatus::Success);
}

TEST_F(RemoteConfigTest, OfflineNeverReachesTheServer)
{
    LocalHttpServer server({{"/config.json", {200, R"({"key":"value"})"}}});
    Services::setNetworkSwitch("offline");
    auto result = fetchFrom(server.url("/config.json"));
    EXPECT_EQ(result->status, RemoteConfigFetchStatus::Failure);
    // Offline is decided before any request goes out, so the server counts none.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(JsonText, ParsesIntoPropertyValues)
{
    auto v = Services::parseJsonText(R"( {"s":"a\u00e9\n","i":-9223372036854775808,"big":9223372036854775808,
        "d":1.5,"e":1e2,"b":false,"l":[true,{"x":[]}]} )");
    ASSERT_TRUE(v);
    const auto& d = *v->asDictionary();
    EXPECT_EQ(d.at("s"), PropertyValue("a\xC3\xA9\n"));
    EXPECT_EQ(d.at("i"), PropertyValue(std::int64_t(INT64_MIN)));
    EXPECT_EQ(d.at("big").type(), PropertyValue::Type::Double);
    EXPECT_EQ(d.at("d"), PropertyValue(1.5));
    EXPECT_EQ(d.at("e"), PropertyValue(100.0));
    EXPECT_EQ(d.at("b"), PropertyValue(false));
    EXPECT_EQ(d.at("l").asArray()->size(), 2u);

    // Each rejected input must also yield a non-empty reason. The cases are: empty text,
    // unfinished or trailing-comma structures, a misspelled literal, null at top level or inside
    // an array, a leading zero, two values, a raw control character in a string, and single
    // quotes.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul", "[null]", "null", "01", "1 2", "\"\x01\"", "{'a':1}"}) {
        std::string why;
        EXPECT_FALSE(Services::parseJsonText(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    // A null member of an object is dropped rather than rejected.
    auto nullMember = Services::parseJsonText(R"({"a":null,"b":1})");
    ASSERT_TRUE(nullMember);
    EXPECT_EQ(*nullMember, PropertyValue(Foundation::PropertyDictionary{{"b", 1}}));
    // A thousand nested openings, never closed, must be refused.
    std::string deep(1000, '[');
    EXPECT_FALSE(Services::parseJsonText(deep)); // no stack exhaustion
}
