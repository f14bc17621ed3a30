// The audio session: category and activation with their failure hooks, the current route, and
// route-change notifications delivered on the session's own thread.
#include "Platform/Audio/AudioSession.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace Audio;

namespace {

// Each test starts and ends with the shared session reset, so category, activation, route and
// failure hooks set by one test never reach the next.
class AudioSessionTest : public testing::Test {
protected:
    void SetUp() override { AudioSession::sharedInstance().resetForTesting(); }
    void TearDown() override
    {
        // Observers go before the reset, so no callback capturing this fixture runs after it is
        // gone.
        for (auto& token : tokens_) Foundation::NotificationCenter::defaultCenter().removeObserver(token);
        AudioSession::sharedInstance().resetForTesting();
    }

    // What one route-change notification carried, captured on the thread that delivered it.
    struct Delivery {
        std::thread::id thread;
        // Stays null when the notification has no reason entry, which tells a missing reason from
        // a reason of 0.
        const std::uint64_t* reasonPointer = nullptr;
        std::uint64_t reason = 0;
        bool hasPreviousRoute = false;
        RouteDescription previousRoute;
        RouteDescription routeAtDelivery;
        const void* sender = nullptr;
    };

    // Records every route change delivered from now on.
    void observe()
    {
        tokens_.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
            AudioSession::routeChangeNotification, nullptr, [this](const Foundation::Notification& n) {
                Delivery d;
                d.thread = std::this_thread::get_id();
                // The comma operator stores both the value and the pointer that proves it was
                // present.
                if (const auto* reason = n.userInfoValue<std::uint64_t>(AudioSession::routeChangeReasonKey)) d.reason = *reason, d.reasonPointer = reason;
                if (const auto* previous = n.userInfoValue<RouteDescription>(AudioSession::routeChangePreviousRouteKey)) {
                    d.hasPreviousRoute = true;
                    d.previousRoute = *previous;
                }
                // Reading the route inside the callback shows whether the session had already
                // switched to the new route when it notified.
                d.routeAtDelivery = AudioSession::sharedInstance().currentRoute();
                d.sender = n.sender;
                // Callbacks run on the session's thread while the test thread reads the list, so
                // both sides lock.
                std::lock_guard lock(mutex_);
                deliveries_.push_back(d);
            }));
    }

    std::vector<Delivery> deliveries()
    {
        // Blocks until queued notifications are delivered, so the copy below is complete.
        AudioSession::sharedInstance().waitForDeliveriesForTesting();
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

    std::vector<Foundation::NotificationCenter::ObserverToken> tokens_;
    std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

// The route a freshly reset session reports.
const RouteDescription kSpeaker{{PortDescription{PortType::BuiltInSpeaker, "Speaker"}}};

TEST_F(AudioSessionTest, startsOnTheSpeakerAndKeepsWhatItIsTold)
{
    auto& session = AudioSession::sharedInstance();
    EXPECT_EQ(session.currentRoute(), kSpeaker);
    EXPECT_FALSE(session.isActive());

    session.setCategory(SessionCategory::Playback, SessionMode::Default, SessionOptionDefaultToSpeaker);
    session.setActive(true);
    EXPECT_EQ(session.category(), SessionCategory::Playback);
    EXPECT_EQ(session.mode(), SessionMode::Default);
    EXPECT_EQ(session.categoryOptions(), SessionOptionDefaultToSpeaker);
    EXPECT_TRUE(session.isActive());
}

TEST_F(AudioSessionTest, theTestHooksMakeEitherStepFailWithTheirError)
{
    auto& session = AudioSession::sharedInstance();
    // The hook makes the next setCategory throw this exact error instead of changing anything.
    session.setCategoryFailureForTesting(Foundation::Error(AudioSession::errorDomain, 561017449, "The category could not be set."));
    try {
        session.setCategory(SessionCategory::Playback, SessionMode::Default, SessionOptionDefaultToSpeaker);
        FAIL() << "no error";
    } catch (const Foundation::Error& e) {
        EXPECT_EQ(e.domain(), AudioSession::errorDomain);
        EXPECT_EQ(e.code(), 561017449);
        EXPECT_EQ(e.localizedDescription(), "The category could not be set.");
    }
    // SoloAmbient is the category after a reset; the failed call left it untouched.
    EXPECT_EQ(session.category(), SessionCategory::SoloAmbient); // unchanged

    session.setActiveFailureForTesting(Foundation::Error(AudioSession::errorDomain, 1, "Busy."));
    EXPECT_THROW(session.setActive(true), Foundation::Error);
    EXPECT_FALSE(session.isActive());

    // Passing nullopt removes each hook, after which both calls succeed again.
    session.setCategoryFailureForTesting(std::nullopt);
    session.setActiveFailureForTesting(std::nullopt);
    session.setCategory(SessionCategory::Playback);
    session.setActive(true);
    EXPECT_TRUE(session.isActive());
}

TEST_F(AudioSessionTest, aRouteChangeIsDeliveredOnTheSessionsThreadWithReasonAndPreviousRoute)
{
    observe();
    auto& session = AudioSession::sharedInstance();
    const std::vector<PortDescription> headphones{{PortType::Headphones, "Headphones"}};
    // The route changes at once; the notification is queued for the session's thread.
    session.simulateRouteChange(headphones, RouteChangeReason::NewDeviceAvailable);
    EXPECT_EQ(session.currentRoute().outputs, headphones); // at once

    const auto got = deliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
    ASSERT_NE(got[0].reasonPointer, nullptr);
    // The reason arrives as a plain integer; NewDeviceAvailable is 1.
    EXPECT_EQ(got[0].reason, 1u);
    ASSERT_TRUE(got[0].hasPreviousRoute);
    EXPECT_EQ(got[0].previousRoute, kSpeaker);
    EXPECT_EQ(got[0].routeAtDelivery.outputs, headphones);
    EXPECT_EQ(got[0].sender, &session);
}

TEST_F(AudioSessionTest, changesArriveInOrderWithTheirReasonsAndPorts)
{
    observe();
    auto& session = AudioSession::sharedInstance();
    struct Step {
        std::vector<PortDescription> outputs;
        RouteChangeReason reason;
        std::uint64_t value;
    };
    // `value` is the integer each reason must arrive as in the notification.
    const std::vector<Step> steps = {
        {{{PortType::BluetoothHFP, "Car kit"}}, RouteChangeReason::NewDeviceAvailable, 1},
        {{{PortType::BuiltInSpeaker, "Speaker"}}, RouteChangeReason::OldDeviceUnavailable, 2},
        {{{PortType::BluetoothA2DP, "Buds"}}, RouteChangeReason::NewDeviceAvailable, 1},
        {{{PortType::AirPlay, "Living room"}, {PortType::CarAudio, "Dashboard"}}, RouteChangeReason::Override, 4},
        {{{PortType::BuiltInSpeaker, "Speaker"}}, RouteChangeReason::CategoryChange, 3},
    };
    for (const Step& step : steps) session.simulateRouteChange(step.outputs, step.reason);

    const auto got = deliveries();
    ASSERT_EQ(got.size(), steps.size());
    // Each delivery's previous route is the outputs of the step before it, starting from the
    // speaker.
    RouteDescription previous = kSpeaker;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].reason, steps[i].value);
        EXPECT_EQ(got[i].previousRoute, previous);
        previous.outputs = steps[i].outputs;
    }
    // After the last step the session reports the route that step set.
    EXPECT_EQ(session.currentRoute(), previous);
}

TEST_F(AudioSessionTest, aRemovedObserverHearsNothing)
{
    observe();
    // Removing the token at once must stop every later delivery to it.
    Foundation::NotificationCenter::defaultCenter().removeObserver(tokens_.back());
    AudioSession::sharedInstance().simulateRouteChange({{PortType::Headphones, "Headphones"}}, RouteChangeReason::NewDeviceAvailable);
    EXPECT_TRUE(deliveries().empty());
}

} // namespace
