/*
 * Tests the notification centre against a pinned wall clock and the main loop: the authorization
 * prompt and its stored answer, replacement by identifier, daily calendar delivery at ten,
 * persistence of requests and status in a settings file across a reset, refusal of bad requests,
 * fallback to in-window banners, batched file writes, and waiting on another holder's file lock.
 * The fixture routes desktop deliveries into `delivered`, so each test advances the loop by
 * seconds and inspects what arrived. Every test relies on SetUp resetting the centre and TearDown
 * removing the recorder, prompt script and clock override.
 */
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/WallClock.h"
#include "Platform/UI/NotificationBanner.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "HeldLock.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace UI;

namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock starts one minute before the ten o'clock trigger that daily() builds, so 59 s
        // of loop time reach 09:59:59 and one more second reaches the first delivery.
        Foundation::WallClock::setOriginForTesting(QDateTime(QDate(2026, 3, 2), QTime(9, 59, 0)));
        // Starts each test from a fresh centre so no request or status from an earlier test
        // carries over.
        UserNotificationCenter::resetForTesting();
        // The recorder's return value is desktopAnswers; the banner tests set it to false so the
        // centre has to show the notification in the window instead.
        UserNotificationCenter::setDesktopRecorder([this](const DesktopNotification& n) {
            delivered.push_back(n);
            return desktopAnswers;
        });
        SystemPrompt::setScript({});
    }
    void TearDown() override
    {
        // The recorder captures this fixture, so it is removed before the fixture is destroyed and
        // cannot be called afterwards.
        UserNotificationCenter::setDesktopRecorder({});
        UserNotificationCenter::resetForTesting();
        SystemPrompt::setScript({});
        Foundation::WallClock::resetForTesting();
    }
    // Builds a request that repeats every day at 10:00 with the given identifier and title; the
    // body and default sound are fixed, and the tests compare against them.
    static NotificationRequest daily(const std::string& id, const std::string& title)
    {
        NotificationContent content;
        content.title = title;
        content.body = "Make your world more colorful with printable coloring pages from Tintaria";
        content.sound = NotificationSound::defaultSound();
        DateComponents at;
        at.hour = 10;
        at.minute = 0;
        return {id, content, CalendarNotificationTrigger(at, true)};
    }
    Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

    // Each notification handed to the desktop recorder, in delivery order.
    std::vector<DesktopNotification> delivered;
    // Returned by the recorder: true means the desktop took the notification, false makes the
    // centre fall back to an in-window banner.
    bool desktopAnswers = true;
};

} // namespace

TEST_F(NotificationCenterTest, AuthorizationPromptsOnceStoresTheAnswerAndAnswersOnTheCentresThread)
{
    int prompts = 0;
    // Counts the prompts and answers each one with 1, which the test expects to grant permission.
    SystemPrompt::setScript([&](const SystemPromptRequest& r) -> std::optional<int> {
        ++prompts;
        EXPECT_NE(r.title.find("Would Like to Send You Notifications"), std::string::npos);
        return 1;
    });
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> answers{0};
    std::atomic<bool> granted{false}, offMain{true};
    // Wrapped in a lambda so the same request can be made twice; the second call has to be
    // answered from the stored status without prompting again.
    auto request = [&] {
        UserNotificationCenter::current().requestAuthorization(
            NotificationAuthorizationOption::Alert | NotificationAuthorizationOption::Sound |
                NotificationAuthorizationOption::Badge,
            [&](bool ok, std::optional<std::string> error) {
                granted = ok && !error;
                // offMain starts true and is cleared if any answer runs on the test thread, so the
                // final check covers both answers.
                if (std::this_thread::get_id() == mainThread) offMain = false;
                ++answers;
                // Posting an empty block to the main queue gives the loop a turn, so runUntil
                // re-checks its condition after an answer arrives on another thread.
                Foundation::DispatchQueue::main().async([] {});
            });
    };
    request();
    ASSERT_TRUE(loop().runUntil([&] { return answers == 1; }));
    EXPECT_TRUE(granted);
    EXPECT_EQ(UserNotificationCenter::storedAuthorizationStatus(), NotificationAuthorizationStatus::Authorized);
    request();
    ASSERT_TRUE(loop().runUntil([&] { return answers == 2; }));
    // A single prompt across two requests shows that the second one was answered from the stored
    // status.
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(offMain);

    // -1 means not yet answered; the wait below ends once any status has been written.
    std::atomic<int> status{-1};
    UserNotificationCenter::current().getNotificationSettings([&](NotificationSettings s) {
        status = static_cast<int>(s.authorizationStatus);
        Foundation::DispatchQueue::main().async([] {});
    });
    ASSERT_TRUE(loop().runUntil([&] { return status >= 0; }));
    EXPECT_EQ(status, static_cast<int>(NotificationAuthorizationStatus::Authorized));
}

TEST_F(NotificationCenterTest, SameIdentifierReplacesAndTheDailyRequestIsDeliveredAtTen)
{
    UserNotificationCenter::storeAuthorizationStatus(NotificationAuthorizationStatus::Authorized);
    auto& centre = UserNotificationCenter::current();
    // Both requests share an identifier, so the second replaces the first and only its title
    // remains pending.
    centre.add(daily("testNotification", "Old title"));
    centre.add(daily("testNotification", "Tintaria"));
    // Lets the queued adds take effect before the pending list is read.
    loop().runUntilIdle();
    auto pending = centre.pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].content.title, "Tintaria");

    loop().advance(59.0); // 09:59:59
    EXPECT_TRUE(delivered.empty());
    loop().advance(1.0); // 10:00:00
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].title, "Tintaria");
    EXPECT_EQ(delivered[0].body, "Make your world more colorful with printable coloring pages from Tintaria");
    EXPECT_EQ(delivered[0].soundName, "default");
    // The app name is filled in by the centre; daily() never sets it.
    EXPECT_EQ(delivered[0].appName, "Thrumbelt");
    EXPECT_EQ(Foundation::WallClock::now().time(), QTime(10, 0));

    // It repeats: still pending, and due again the next day at 10:00.
    EXPECT_EQ(centre.pendingRequests().size(), 1u);
    // 86399 s from 10:00:00 lands on 09:59:59 the next day, so the repeat must not have fired yet;
    // one more second fires it.
    loop().advance(24 * 3600 - 1);
    EXPECT_EQ(delivered.size(), 1u);
    loop().advance(1);
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(NotificationCenterTest, PendingRequestsAreKeptInTheFileAndDueAfterARestart)
{
    // Provisional permission still allows delivery, as the advance at the end of this test shows.
    UserNotificationCenter::storeAuthorizationStatus(NotificationAuthorizationStatus::Provisional);
    UserNotificationCenter::current().add(daily("testNotification", "Tintaria"));
    loop().runUntilIdle();
    // Keeping the file acts as a restart: the next current() reloads the requests and the status
    // from it.
    UserNotificationCenter::resetForTesting(/*removeFile=*/false);
    auto pending = UserNotificationCenter::current().pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    ASSERT_TRUE(pending[0].trigger);
    EXPECT_EQ(pending[0].trigger->dateComponents().hour, 10);
    EXPECT_TRUE(pending[0].trigger->repeats());
    EXPECT_EQ(UserNotificationCenter::storedAuthorizationStatus(), NotificationAuthorizationStatus::Provisional);
    // 60 s from 09:59:00 reaches the stored ten o'clock trigger.
    loop().advance(60);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(NotificationCenterTest, NothingIsDeliveredWithoutPermission)
{
    // For each status that does not grant permission, a full day passes 10:00, yet nothing may be
    // delivered.
    for (auto status : {NotificationAuthorizationStatus::NotDetermined, NotificationAuthorizationStatus::Denied}) {
        UserNotificationCenter::storeAuthorizationStatus(status);
        UserNotificationCenter::current().add(daily("testNotification", "Tintaria"));
        loop().advance(24 * 3600);
    }
    EXPECT_TRUE(delivered.empty());
}

TEST_F(NotificationCenterTest, RefusesRequestsWithoutIdentifierOrWithAnImpossibleTime)
{
    // An empty identifier and, just below, hour 25 are the two kinds of request the centre must
    // reject.
    auto bad = daily("", "No id");
    auto late = daily("late", "Hour 25");
    DateComponents impossible;
    impossible.hour = 25;
    late.trigger = CalendarNotificationTrigger(impossible, true);
    std::vector<std::optional<std::string>> errors;
    UserNotificationCenter::current().add(bad, [&](auto e) { errors.push_back(e); });
    UserNotificationCenter::current().add(late, [&](auto e) { errors.push_back(e); });
    loop().runUntilIdle();
    ASSERT_EQ(errors.size(), 2u);
    // Each completion receives an error message, not an empty optional.
    EXPECT_TRUE(errors[0]);
    EXPECT_TRUE(errors[1]);
    EXPECT_TRUE(UserNotificationCenter::current().pendingRequests().empty());
}

TEST_F(NotificationCenterTest, WithoutADesktopServiceTheBannerShowsInTheWindow)
{
    // The desktop refuses, so delivery goes to the banner in the key window.
    desktopAnswers = false;
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    window->makeKeyAndVisible();
    TestDriver driver(window);
    UserNotificationCenter::storeAuthorizationStatus(NotificationAuthorizationStatus::Authorized);
    UserNotificationCenter::current().add(daily("testNotification", "Tintaria"));
    // 60 s reach 10:00; the extra half second is slack after the trigger.
    driver.advance(60.5);
    ASSERT_TRUE(driver.isVisible("notificationBanner"));
    EXPECT_EQ(driver.text("notificationBannerTitle"), "Tintaria");
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    EXPECT_TRUE(driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/notification_banner.png"));
    // Once kShownSeconds and some slack have passed, the banner is gone.
    driver.advance(NotificationBanner::kShownSeconds + 0.5);
    EXPECT_FALSE(driver.isVisible("notificationBanner"));
}

// Requests without a trigger that fell due while the app was not running, far more than fit on a
// screen: each is delivered once and removed, the file is written once for them all, and no more
// than three banners are on screen.
TEST_F(NotificationCenterTest, OverdueRequestsAreDeliveredOnceWithOneWriteAndAtMostThreeBanners)
{
    desktopAnswers = false;
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    window->makeKeyAndVisible();
    TestDriver driver(window);
    // Records the identifier of every request presented to the delegate, which counts deliveries
    // no matter how each one is shown.
    struct Counter : UserNotificationCenterDelegate {
        void willPresentNotification(const NotificationRequest& r) override { seen.push_back(r.identifier); }
        std::vector<std::string> seen;
    };
    auto counter = std::make_shared<Counter>();

    constexpr int kOverdue = 50;
    QJsonArray list;
    for (int i = 0; i < kOverdue; ++i) {
        QJsonObject o;
        // Zero-padded to two digits, giving overdue-00 through overdue-49.
        o.insert("identifier", QString("overdue-%1").arg(i, 2, 10, QChar('0')));
        o.insert("title", QString("Reminder %1").arg(i));
        o.insert("body", "Due while the app was closed");
        list.append(o);
    }
    // Only this entry has an hour and minute, so it keeps a calendar trigger and stays pending,
    // while the fifty entries without one are due as soon as they are loaded.
    list.append(QJsonObject{
        {"identifier", "daily"}, {"title", "Tintaria"}, {"hour", 10}, {"minute", 0}, {"repeats", true}});
    const std::string path = UserNotificationCenter::filePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The file is written directly, with permission already granted, so the centre loads it
    // without any prompt.
    TestSupport::writeFile(path, QJsonDocument(QJsonObject{{"authorizationStatus", "authorized"}, {"pending", list}})
                                     .toJson()
                                     .toStdString());
    UserNotificationCenter::resetForTesting(/*removeFile=*/false);

    // Taken before first use, so the difference below counts only the writes caused by the overdue
    // batch.
    const std::uint64_t before = Foundation::SettingsFile::at(path).revision();
    UserNotificationCenter::current().setDelegate(counter);
    EXPECT_EQ(UserNotificationCenter::current().pendingRequests().size(), kOverdue + 1u); // read at first use
    std::size_t mostOnScreen = 0;
    // Twenty steps of 0.05 s cover one second, sampling how many banners are on screen after each
    // step.
    for (int step = 0; step < 20; ++step) {
        driver.advance(0.05);
        const auto& views = window->subviews();
        mostOnScreen = std::max<std::size_t>(mostOnScreen, std::count_if(views.begin(), views.end(), [](const auto& v) {
            return v->accessibilityIdentifier() == "notificationBanner";
        }));
    }

    EXPECT_EQ(Foundation::SettingsFile::at(path).revision() - before, 1u); // one write for the batch
    EXPECT_EQ(counter->seen.size(), static_cast<std::size_t>(kOverdue)); // each delivered once
    const auto pending = UserNotificationCenter::current().pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].identifier, "daily");
    const auto file = QJsonDocument::fromJson(QByteArray::fromStdString(TestSupport::readFile(path))).object();
    EXPECT_EQ(file.value("pending").toArray().size(), 1);
    EXPECT_GE(mostOnScreen, 1u);
    EXPECT_LE(mostOnScreen, NotificationBanner::kMaxOnScreen);
    const auto log = Foundation::platformLogEntries("notifications");
    // Only three of the fifty deliveries are logged as banners.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.find("delivered as a banner") != std::string::npos; }),
              3);

    // Later deliveries stack on the ones still shown, never more than three.
    for (int i = 0; i < 5; ++i) NotificationBanner::show("Thrumbelt", "More", "Body");
    const auto& views = window->subviews();
    EXPECT_EQ(std::count_if(views.begin(), views.end(),
                            [](const auto& v) { return v->accessibilityIdentifier() == "notificationBanner"; }),
              3);
    driver.advance(NotificationBanner::kShownSeconds + 0.5);
    EXPECT_FALSE(driver.isVisible("notificationBanner"));
}

// At exactly 10:00 the next date is the following day, so the trigger only looks strictly after
// the given time; the same holds at 23:30.
TEST(CalendarTrigger, NextDateFollowsHourAndMinute)
{
    DateComponents at;
    at.hour = 10;
    at.minute = 0;
    CalendarNotificationTrigger trigger(at, true);
    const QDate day(2026, 3, 2);
    EXPECT_EQ(trigger.nextTriggerDate(QDateTime(day, QTime(9, 0)))->time(), QTime(10, 0));
    EXPECT_EQ(trigger.nextTriggerDate(QDateTime(day, QTime(9, 0)))->date(), day);
    EXPECT_EQ(trigger.nextTriggerDate(QDateTime(day, QTime(10, 0)))->date(), day.addDays(1));
    EXPECT_EQ(trigger.nextTriggerDate(QDateTime(day, QTime(23, 30)))->date(), day.addDays(1));
}

namespace {

// The file's text with one-off requests due at `minute` past ten, `count` of them per minute.
std::string fileWithOneOffRequests(const std::vector<std::pair<int, int>>& countsAtMinutes)
{
    QJsonArray list;
    for (const auto& [count, minute] : countsAtMinutes) {
        for (int i = 0; i < count; ++i) {
            list.append(QJsonObject{{"identifier", QString("at-%1-%2").arg(minute).arg(i)},
                                    {"title", "Reminder"},
                                    {"body", "Due this minute"},
                                    {"hour", 10},
                                    {"minute", minute},
                                    {"repeats", false}});
        }
    }
    return QJsonDocument(QJsonObject{{"authorizationStatus", "authorized"}, {"pending", list}}).toJson().toStdString();
}

} // namespace

// Many one-off requests due in the same minute are delivered in one turn of the main loop and
// removed from the file in one write; a request due in a later minute gets a write of its own.
TEST_F(NotificationCenterTest, RequestsDeliveredInOneTurnAreRemovedFromTheFileInOneWrite)
{
    constexpr int kSameMinute = 300;
    const std::string path = UserNotificationCenter::filePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TestSupport::writeFile(path, fileWithOneOffRequests({{kSameMinute, 0}, {1, 1}}));
    UserNotificationCenter::resetForTesting(/*removeFile=*/false);
    auto& centre = UserNotificationCenter::current();
    ASSERT_EQ(centre.pendingRequests().size(), kSameMinute + 1u);
    auto& file = Foundation::SettingsFile::at(path);
    const std::uint64_t before = file.revision();
    // Parses the file again on each call, so it shows what is on disk, not what the centre holds.
    const auto pendingInFile = [&] {
        return QJsonDocument::fromJson(QByteArray::fromStdString(TestSupport::readFile(path)))
            .object()
            .value("pending")
            .toArray()
            .size();
    };

    // 90 s from 09:59:00 is past the 300 requests due at 10:00 but before the one due at 10:01.
    loop().advance(90); // 10:00:30
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kSameMinute));
    EXPECT_EQ(file.revision() - before, 1u);
    EXPECT_EQ(pendingInFile(), 1);
    EXPECT_EQ(centre.pendingRequests().size(), 1u);

    // Reaches the single later request, which costs a write of its own and empties the file.
    loop().advance(60); // 10:01:30
    EXPECT_EQ(delivered.size(), kSameMinute + 1u);
    EXPECT_EQ(file.revision() - before, 2u);
    EXPECT_EQ(pendingInFile(), 0);
}

// Another process holding the file's lock keeps the centre waiting once, for a bounded time: the
// file stays as it is, the centre goes on with what it was told, and the next write once the lock
// is free holds it all.
TEST_F(NotificationCenterTest, AHeldLockOnTheFileHoldsTheCentreUpOnceAndForABoundedTime)
{
    const std::string path = UserNotificationCenter::filePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A file with no requests; the test later compares the file to it to show that nothing was
    // written while the lock was held.
    const std::string old = fileWithOneOffRequests({});
    TestSupport::writeFile(path, old);
    UserNotificationCenter::resetForTesting(/*removeFile=*/false);
    // Virtual time in which the lock waits are measured, so the test reads how long the centre
    // waited without sleeping.
    TestSupport::VirtualLockClock clock;
    // Takes the file's lock as another process would, before the centre first writes.
    TestSupport::HeldLock other(path);
    ASSERT_TRUE(other.held());

    auto& centre = UserNotificationCenter::current();
    centre.add(daily("first", "Tintaria"));
    // The first add waits at least kLockWaitSeconds and gives up less than 0.1 s later.
    EXPECT_GE(clock.now(), Foundation::kLockWaitSeconds);
    EXPECT_LT(clock.now(), Foundation::kLockWaitSeconds + 0.1);
    const double waited = clock.now();
    // Neither this add nor the status change below waits again, yet both are kept in memory.
    centre.add(daily("second", "Tintaria"));
    UserNotificationCenter::storeAuthorizationStatus(NotificationAuthorizationStatus::Denied);
    EXPECT_EQ(clock.now(), waited); // no second wait
    EXPECT_EQ(TestSupport::readFile(path), old);
    EXPECT_EQ(centre.pendingRequests().size(), 2u);
    EXPECT_EQ(UserNotificationCenter::storedAuthorizationStatus(), NotificationAuthorizationStatus::Denied);
    loop().runUntilIdle();

    // With the lock free, the next add writes everything, including the two adds and the denied
    // status made while it was held.
    other.release();
    centre.add(daily("third", "Tintaria"));
    const QJsonObject written = QJsonDocument::fromJson(QByteArray::fromStdString(TestSupport::readFile(path))).object();
    EXPECT_EQ(written.value("pending").toArray().size(), 3);
    EXPECT_EQ(written.value("authorizationStatus").toString(), "denied");
}
