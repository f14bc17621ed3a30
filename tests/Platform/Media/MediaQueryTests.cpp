/*
 * Tests media queries, items and library authorisation against a library filled by hand and a
 * status forced for testing. The fixture grants access and installs four items, two of which share
 * persistent ID 2 with titles that differ only in case. Afterwards it restores an undetermined
 * status with no prompt. Authorisation tests hand out completions built by Answer, which record
 * the status and the calling thread under a lock while the test pumps the main loop until the
 * answer arrives. The item tests cover mistyped properties, a lazily computed duration and artwork
 * scaling.
 */
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaQuery.h"
#include "Platform/Media/MediaSettings.h"
#include "Platform/Media/MusicLibrary.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using Media::AuthorizationStatus;
using Media::LibraryAuthorization;
using Media::MediaItem;
using Media::MediaItemPtr;
using Media::MediaQuery;
namespace Property = Media::MediaItemProperty;

namespace {

// Builds an immutable shared item that carries only a title and a persistent ID.
MediaItemPtr item(std::string title, Media::PersistentID id)
{
    return std::make_shared<const MediaItem>(
        MediaItem::Properties{{Property::title, std::move(title)}, {Property::persistentID, id}});
}

std::vector<std::string> titles(const std::vector<MediaItemPtr>& items)
{
    std::vector<std::string> result;
    // An item without a title contributes an empty string, so the result keeps one entry per item
    // and in the same order.
    for (const auto& i : items) result.push_back(i->title().value_or(""));
    return result;
}

// Collects the answer of an authorisation request and the thread it came on.
struct Answer {
    std::mutex mutex;
    std::optional<AuthorizationStatus> status;
    bool onMainThread = true;

    // The lambda captures this, so the Answer must outlive the request. It may run on any thread,
    // which is why every access takes the mutex.
    LibraryAuthorization::Completion completion()
    {
        return [this](AuthorizationStatus s) {
            std::lock_guard lock(mutex);
            status = s;
            // Records the thread the completion ran on; the tests expect a worker thread, not the
            // main one.
            onMainThread = Foundation::MainLoop::instance().isMainThread();
        };
    }
    bool arrived()
    {
        std::lock_guard lock(mutex);
        return status.has_value();
    }
    // Pumps the main loop until a status is stored and passes on runUntil's result, which callers
    // assert.
    bool wait() { return Foundation::MainLoop::instance().runUntil([this] { return arrived(); }); }
};

class MediaQueryTest : public testing::Test {
protected:
    void SetUp() override
    {
        LibraryAuthorization::setPrompt({});
        LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Authorized);
        // The items go in unsorted, yet the songs test expects alpha, Bravo, bravo, Charlie:
        // case-insensitive title order, with the two ID 2 items kept in insertion order.
        Media::MusicLibrary::shared().setItemsForTesting({item("Charlie", 3), item("alpha", 1), item("Bravo", 2), item("bravo", 2)});
    }
    void TearDown() override
    {
        // The status is also written to a settings store, so both are reset here to keep this
        // state out of later tests.
        LibraryAuthorization::setPrompt({});
        LibraryAuthorization::setStatusForTesting(AuthorizationStatus::NotDetermined);
    }
};

} // namespace

TEST_F(MediaQueryTest, SongsQueryGivesEveryItemInLibraryOrder)
{
    EXPECT_EQ(titles(MediaQuery::songs().items()), (std::vector<std::string>{"alpha", "Bravo", "bravo", "Charlie"}));
    // A default-constructed query with no predicates gives the same items as songs().
    EXPECT_EQ(titles(MediaQuery().items()), titles(MediaQuery::songs().items()));
}

TEST_F(MediaQueryTest, PersistentIdentifierPredicateSelectsMatchingItems)
{
    struct Case {
        std::any value;
        std::vector<std::string> expected;
    };
    // A predicate matches only a stored value of the same type and value. PersistentID 2 selects
    // both ID 2 items, while an int64 holding 2 selects nothing.
    const Case cases[] = {
        {Media::PersistentID{2}, {"Bravo", "bravo"}},
        {Media::PersistentID{3}, {"Charlie"}},
        {Media::PersistentID{42}, {}},
        {std::int64_t{2}, {}},      // another type matches nothing
        {std::string("alpha"), {}}, // a text never equals an identifier
    };
    for (const auto& c : cases) {
        MediaQuery query;
        query.addFilterPredicate(Media::MediaPropertyPredicate(Property::persistentID, c.value));
        EXPECT_EQ(titles(query.items()), c.expected);
    }
    MediaQuery byTitle;
    // A title predicate compares the whole text case-sensitively here: "Charlie" selects one item.
    byTitle.addFilterPredicate(Media::MediaPropertyPredicate(Property::title, std::string("Charlie")));
    EXPECT_EQ(titles(byTitle.items()), std::vector<std::string>{"Charlie"});
}

TEST_F(MediaQueryTest, QueriesAreEmptyWithoutPermission)
{
    // Each status other than Authorized yields no items even though the library holds four;
    // re-authorising brings all four back.
    for (auto status : {AuthorizationStatus::NotDetermined, AuthorizationStatus::Denied, AuthorizationStatus::Restricted}) {
        LibraryAuthorization::setStatusForTesting(status);
        EXPECT_TRUE(MediaQuery::songs().items().empty()) << Media::toString(status);
    }
    LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Authorized);
    EXPECT_EQ(MediaQuery::songs().items().size(), 4u);
}

TEST_F(MediaQueryTest, RequestWithoutPromptGrantsAccessWithAConsoleLine)
{
    LibraryAuthorization::setStatusForTesting(AuthorizationStatus::NotDetermined);
    TestSupport::LogCapture log;
    Answer answer;
    // Undetermined with no prompt installed: the request grants access itself, logs a console
    // line, answers off the main thread and leaves the status Authorized.
    LibraryAuthorization::requestAuthorization(answer.completion());
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.status, AuthorizationStatus::Authorized);
    EXPECT_FALSE(answer.onMainThread);
    EXPECT_TRUE(log.containsPrefix("Media: no permission prompt is installed"));
    EXPECT_EQ(LibraryAuthorization::status(), AuthorizationStatus::Authorized);
}

TEST_F(MediaQueryTest, PromptAnswerIsStoredAcrossRunsAndAnsweredOnAWorkerThread)
{
    for (auto choice : {AuthorizationStatus::Denied, AuthorizationStatus::Authorized}) {
        SCOPED_TRACE(Media::toString(choice));
        LibraryAuthorization::setStatusForTesting(AuthorizationStatus::NotDetermined);
        int prompts = 0;
        bool promptOnMain = false;
        // The prompt counts its calls and records its thread. It answers from a detached thread,
        // copying reply and choice so that thread needs nothing from this loop iteration.
        LibraryAuthorization::setPrompt([&](LibraryAuthorization::Completion reply) {
            ++prompts;
            promptOnMain = Foundation::MainLoop::instance().isMainThread();
            std::thread([reply, choice] { reply(choice); }).detach();
        });
        Answer first, second;
        LibraryAuthorization::requestAuthorization(first.completion());
        LibraryAuthorization::requestAuthorization(second.completion()); // shares the prompt
        ASSERT_TRUE(first.wait());
        ASSERT_TRUE(second.wait());
        // Two requests made while undetermined raise a single prompt, and both completions receive
        // its answer.
        EXPECT_EQ(prompts, 1);
        // The prompt itself is invoked on the main thread, while completions arrive on another.
        EXPECT_TRUE(promptOnMain);
        EXPECT_EQ(first.status, choice);
        EXPECT_EQ(second.status, choice);
        EXPECT_FALSE(first.onMainThread);

        // A later run reads the answer back from the platform's settings file.
        LibraryAuthorization::resetForTesting();
        // Once both in-memory states are cleared, status() can only come from the stored settings,
        // which proves the answer was persisted.
        Media::MediaSettings::resetForTesting();
        EXPECT_EQ(LibraryAuthorization::status(), choice);

        // Once determined, a request answers at once without a prompt.
        Answer third;
        LibraryAuthorization::requestAuthorization(third.completion());
        ASSERT_TRUE(third.wait());
        EXPECT_EQ(third.status, choice);
        // The prompt count stays at one: a determined status answers without prompting again.
        EXPECT_EQ(prompts, 1);
    }
}

TEST_F(MediaQueryTest, AuthorizationIsNotKeptInTheAppDefaults)
{
    LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Denied);
    // Setting the status writes it as lowercase text in the media settings store. That store's
    // file is separate from the standard user defaults, which never receive the key.
    EXPECT_EQ(Media::MediaSettings::store().stringForKey(Media::MediaSettings::authorizationStatusKey), "denied");
    EXPECT_NE(Media::MediaSettings::store().filePath(), Foundation::UserDefaults::standard().filePath());
    EXPECT_FALSE(Foundation::UserDefaults::standard().contains(Media::MediaSettings::authorizationStatusKey));
}

TEST(MediaItem, PropertiesOfTheWrongTypeReadAsAbsent)
{
    // The title holds an int, and the ID and duration hold strings. The typed accessors treat each
    // as missing (empty, 0, 0.0), while valueForProperty still returns the raw any.
    MediaItem item(MediaItem::Properties{{Property::title, 7}, {Property::artist, std::string("Ann")},
                                         {Property::persistentID, std::string("12")},
                                         {Property::playbackDuration, std::string("long")}});
    EXPECT_FALSE(item.title());
    EXPECT_EQ(item.artist(), "Ann");
    EXPECT_FALSE(item.albumTitle());
    EXPECT_EQ(item.persistentID(), 0u);
    EXPECT_EQ(item.playbackDuration(), 0.0);
    EXPECT_FALSE(item.assetURL());
    EXPECT_EQ(item.artwork(), nullptr);
    EXPECT_EQ(std::any_cast<int>(item.valueForProperty(Property::title)), 7);
    EXPECT_FALSE(item.valueForProperty(Property::albumTitle).has_value());
}

TEST(MediaItem, DurationIsComputedOnceOnFirstUse)
{
    std::atomic<int> calls{0};
    // The second argument supplies the duration on demand; constructing the item must not call it.
    MediaItem item({}, [&] {
        ++calls;
        return 12.5;
    });
    EXPECT_EQ(calls, 0);
    std::vector<std::thread> readers;
    // Four concurrent readers still cause exactly one call, and valueForProperty reports the same
    // cached double.
    for (int i = 0; i < 4; ++i) readers.emplace_back([&] { EXPECT_EQ(item.playbackDuration(), 12.5); });
    for (auto& r : readers) r.join();
    EXPECT_EQ(std::any_cast<double>(item.valueForProperty(Property::playbackDuration)), 12.5);
    EXPECT_EQ(calls, 1);
}

TEST(MediaItem, ArtworkScalesToFitTheRequestedSize)
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    auto artwork = Media::MediaItemArtwork::fromImage(wide);
    // A 200x100 image fitted into 50x50 keeps its 2:1 shape. Width limits the scale: 200 to 50 is
    // a factor of 0.25, so the result is 50x25.
    auto image = artwork->image(QSize(50, 50));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(50, 25));
    // A zero dimension, a null source image or an unreadable file each yield no image instead of
    // failing.
    EXPECT_FALSE(artwork->image(QSize(0, 10)));
    EXPECT_FALSE(Media::MediaItemArtwork::fromImage(QImage())->image(QSize(10, 10)));
    EXPECT_FALSE(Media::MediaItemArtwork::fromImageFile("/nonexistent/cover.jpg")->image(QSize(10, 10)));
}
