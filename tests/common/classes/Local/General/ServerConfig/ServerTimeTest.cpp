// The trusted clock and its countdowns with clocks the test moves, and the time endpoint over HTTPS on loopback.

#include "common/classes/Local/General/ServerConfig/ServerTime.h"

#include "tests/common/classes/Local/General/ServerConfig/ServerConfigTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

constexpr int64_t SERVER = 1700000000;

class ServerTimeTest : public brixtest::ServerConfigTest {
protected:
    void SetUp() override {
        ServerConfigTest::SetUp();
        brix::Time::setClocks([this] { return steady; }, [this] { return system; });
        timeEvents = sharedEventBus().subscribe<Events::ServerTimeUpdated>(
            [this](Events::ServerTimeUpdated e) { posted.push_back(e.serverTime); });
    }
    void TearDown() override {
        timeEvents = SubscriptionHandle();
        ServerConfigTest::TearDown();
    }

    // Both clocks move together, as while the device runs.
    void pass(int64_t seconds) {
        steady += seconds;
        system += seconds;
    }

    int64_t anchor(const char* key) { return values().getSecure(key); }

    int64_t steady = 5000;
    int64_t system = 1690000000;
    std::vector<int64_t> posted;
    SubscriptionHandle timeEvents;
};

TEST(ServerTimeAnswer, IsReadFromItsFirst19BytesAs64Bits) {
    const std::pair<std::string, int64_t> cases[] = {
        {"1700000000", 1700000000},
        {"1700000000 and words", 1700000000},
        {"1234567890123456789012345", 1234567890123456789},
        {"  42", 42},
        {"-5", -5},
        {"4102444800", 4102444800}, // after 2038
        {"9999999999999999999", INT64_MAX},
        {"abc", 0},
        {"", 0},
        {std::string("12\0"
                     "34",
                     5),
         12},
    };
    for (const auto& [answer, value] : cases) {
        EXPECT_EQ(value, ServerTimeRefresher::parseAnswer(reinterpret_cast<const unsigned char*>(answer.data()),
                                                          answer.size()))
            << answer;
    }
    EXPECT_EQ(0, ServerTimeRefresher::parseAnswer(nullptr, 0));
}

TEST_F(ServerTimeTest, WithoutAnAnswerThereIsNoServerTime) {
    long long now = 7;
    EXPECT_FALSE(brix::Time::serverTime(&now));
    EXPECT_EQ(-1, now);
    // An answer without digits stores 0, which is no server time either.
    ServerTimeRefresher::anchor(0);
    EXPECT_FALSE(brix::Time::serverTime(&now));
    EXPECT_EQ(-1, now);
}

TEST_F(ServerTimeTest, TheServerTimeMovesWithAgreeingClocksOnly) {
    ServerTimeRefresher::anchor(SERVER);
    EXPECT_EQ(std::vector<int64_t>{SERVER}, posted);
    long long now = 0;
    // Within the same second: the stored anchor, no re-anchoring.
    EXPECT_TRUE(brix::Time::serverTime(&now));
    EXPECT_EQ(SERVER, now);
    EXPECT_EQ(steady, anchor("SS_TIMER_STEADY_TIME"));

    pass(99);
    EXPECT_TRUE(brix::Time::serverTime(&now));
    EXPECT_EQ(SERVER + 99, now);
    EXPECT_EQ(SERVER + 99, anchor("SS_TIMER_SERVER_TIME"));
    EXPECT_EQ(steady, anchor("SS_TIMER_STEADY_TIME"));

    // The wall clock alone moved by 99 s: still trusted.
    system += 99;
    EXPECT_TRUE(brix::Time::serverTime(&now));
    EXPECT_EQ(SERVER + 99, now);
    // Once the steady clock moved too, the server time follows the wall clock's 99 s.
    steady += 1;
    EXPECT_TRUE(brix::Time::serverTime(&now));
    EXPECT_EQ(SERVER + 99 + 99, now);

    // An hour's jump of the wall clock: invalid, the last anchor unchanged.
    system += 3600;
    EXPECT_FALSE(brix::Time::serverTime(&now));
    EXPECT_EQ(SERVER + 198, now);
    EXPECT_EQ(SERVER + 198, anchor("SS_TIMER_SERVER_TIME"));
}

TEST_F(ServerTimeTest, ACountdownAdvancesByServerTime) {
    ServerTimeRefresher::anchor(SERVER);
    brix::Timer timer(60);
    EXPECT_EQ(SERVER, timer.serverAnchor);
    pass(30);
    EXPECT_EQ(30, timer.secondsLeft());
    EXPECT_EQ(SERVER + 30, timer.serverAnchor);
    EXPECT_FALSE(timer.finished);
    pass(31);
    EXPECT_EQ(-1, timer.secondsLeft());
    EXPECT_TRUE(timer.finished);
}

TEST_F(ServerTimeTest, AClockJumpAnswersFromTheWallClockAndStoresNothing) {
    brix::Timer timer(7200);
    EXPECT_EQ(-1, timer.serverAnchor);
    std::string before = timer.serialize();
    system += 3600;
    EXPECT_EQ(3600, timer.secondsLeft());
    EXPECT_EQ(before, timer.serialize());
    system += 3600;
    EXPECT_EQ(0, timer.secondsLeft());
    EXPECT_TRUE(timer.finished);
    EXPECT_EQ(7200, timer.remaining);
}

TEST_F(ServerTimeTest, ATimerWithoutServerTimeRunsOnTheSystemClockAndTakesTheFirstValidOne) {
    brix::Timer timer(600);
    pass(100);
    EXPECT_EQ(500, timer.secondsLeft());
    EXPECT_EQ(-1, timer.serverAnchor);
    ServerTimeRefresher::anchor(SERVER);
    pass(50);
    // Valid now: the anchor is taken, the step itself counted by the system clock.
    EXPECT_EQ(450, timer.secondsLeft());
    EXPECT_EQ(SERVER + 50, timer.serverAnchor);
    pass(50);
    EXPECT_EQ(400, timer.secondsLeft());
}

TEST_F(ServerTimeTest, TheStoredFormHas41BytesAndRoundTrips) {
    ServerTimeRefresher::anchor(SERVER);
    brix::Timer timer(4102444800LL);
    pass(10);
    timer.secondsLeft();
    timer.reserved = 0x0102030405060708;
    std::string stored = timer.serialize();
    ASSERT_EQ(41u, stored.size());
    EXPECT_EQ(char(0x08), stored[32]);
    brix::Timer copy(1);
    ASSERT_TRUE(copy.deserialize(stored));
    EXPECT_EQ(stored, copy.serialize());
    EXPECT_EQ(timer.remaining, copy.remaining);
    for (size_t size : {40u, 42u, 0u}) {
        EXPECT_FALSE(copy.deserialize(std::string(size, '\x7f'))) << size;
    }
    EXPECT_EQ(stored, copy.serialize());
    std::string finished = stored;
    finished[40] = 2;
    ASSERT_TRUE(copy.deserialize(finished));
    EXPECT_TRUE(copy.finished);
}

TEST_F(ServerTimeTest, ACountdownSurvivesARestart) {
    ServerTimeRefresher::anchor(SERVER);
    brix::Timer bowl(3600);
    pass(600);
    EXPECT_EQ(3000, bowl.secondsLeft());
    std::string stored = bowl.serialize();

    // The device restarts: its steady clock counts from boot again, the wall clock went on for 5 minutes, and the
    // preferences come back from their file.
    release(prefs);
    KaNative::UserDefaults::resetStandard();
    prefs = kaAlloc<Preferences>()->init();
    steady = 20;
    system += 300;
    brix::Timer restored(0);
    ASSERT_TRUE(restored.deserialize(stored));
    long long now = 0;
    EXPECT_FALSE(brix::Time::serverTime(&now));
    // Until the server answers again the wall clock counts, and nothing is stored.
    EXPECT_EQ(2700, restored.secondsLeft());
    EXPECT_EQ(stored, restored.serialize());

    ServerTimeRefresher::anchor(SERVER + 900);
    pass(60);
    EXPECT_EQ(2640, restored.secondsLeft());
    EXPECT_EQ(SERVER + 960, restored.serverAnchor);
}

TEST_F(ServerTimeTest, TheTimeEndpointAnswersOverHttpsOnLoopback) {
    brixtest::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.ok());
    brixtest::LoopbackHttpServer server(authority);
    KaNative::Http::setCertificateAuthorityFile(authority.caFile());
    env.set("BRIX_CONFIG_SERVICE_HTTPS", server.baseUrl().c_str());
    // A good answer, a failed one, one far longer than any time (its digits would read as a time), and one far in
    // the future (it would end every running countdown).
    server.routeSequence("/configuration-feeder/time",
                         {brixtest::Answer::text("1690000042\n"), brixtest::Answer::text("1", 500),
                          brixtest::Answer::text("1" + std::string(ServerTimeRefresher::MAX_ANSWER_SIZE, '0')),
                          brixtest::Answer::text("4102444800")});

    ServerTimeRefresher refresher;
    refresher.elapsed = 12.0f;
    refresher.requestServerTime();
    EXPECT_EQ(0.0f, refresher.elapsed);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(std::vector<int64_t>{1690000042}, posted);
    EXPECT_EQ(1690000042, anchor("SS_TIMER_SERVER_TIME"));
    EXPECT_EQ(steady, anchor("SS_TIMER_STEADY_TIME"));
    EXPECT_EQ(system, anchor("SS_TIMER_SYSTEM_TIME"));
    EXPECT_TRUE(server.requests()[0].secure);
    EXPECT_EQ("GET", server.requests()[0].method);

    // A failed answer changes nothing, nor does one over the bound, nor a time far from the clocks (logged once).
    brixtest::LogCapture log;
    for (size_t sent : {2u, 3u, 4u}) {
        pass(5);
        refresher.requestServerTime();
        ASSERT_TRUE(brixtest::deliverUntil(
            [&] { return KaNative::Http::inFlightCount() == 0 && server.requestCount() == sent; }));
        EXPECT_EQ(1u, posted.size());
        EXPECT_EQ(1690000042, anchor("SS_TIMER_SERVER_TIME"));
    }
    EXPECT_TRUE(log.contains("Server time 4102444800 is more than 86400 s from the device's clocks: not taken"));
}

// An answer is taken near the wall clock; far from it (a wall clock set by hand), one near the last server time
// carried forward by the steady clock confirms that time, which is anchored instead; anything else would end or
// stretch every running countdown.
TEST_F(ServerTimeTest, OnlyATimeNearTheDevicesClocksIsTaken) {
    const int64_t day = ServerTimeRefresher::MAX_CLOCK_DISTANCE;
    const std::pair<int64_t, int64_t> nearTheWallClock[] = {
        {system, system},
        {system + day, system + day},
        {system - day, system - day},
        {system + day + 1, 0},
        {system - day - 1, 0},
        {0, 0},
        {-5, 0},
        {INT64_MAX, 0},
    };
    for (const auto& [answer, trusted] : nearTheWallClock) {
        EXPECT_EQ(trusted, ServerTimeRefresher::trustedTime(answer)) << answer;
    }

    // The wall clock is 115 days behind the server: the steady clock carries the last answer forward.
    ServerTimeRefresher::anchor(SERVER);
    pass(3600);
    const std::pair<int64_t, int64_t> carried[] = {
        {SERVER + 3600, SERVER + 3600},
        {SERVER + 3600 + day, SERVER + 3600},
        {SERVER + 3600 - 60, SERVER + 3600},
        {SERVER + 3600 + day + 1, 0},
        {SERVER - day, 0},
        {system, system},
    };
    for (const auto& [answer, trusted] : carried) {
        EXPECT_EQ(trusted, ServerTimeRefresher::trustedTime(answer)) << answer;
    }
    // After a restart of the device the steady clock starts again: only the wall clock vouches.
    steady = 10;
    EXPECT_EQ(0, ServerTimeRefresher::trustedTime(SERVER + 3600));
    EXPECT_EQ(system, ServerTimeRefresher::trustedTime(system));
}

// Answers coming every 20 s, each by the same rule, after an honest anchor and a 3-day countdown made with it. The
// trusted time never strays more than a day from the wall clock, or from the last server time carried forward when
// the wall clock is far off, however many answers come: a run of answers a day ahead each cannot walk it on, nor end
// the countdown. An answer near the true time still corrects a wall clock a little off or set back by hand.
TEST_F(ServerTimeTest, ASeriesOfAnswersCannotWalkTheServerTime) {
    constexpr int64_t day = ServerTimeRefresher::MAX_CLOCK_DISTANCE;
    constexpr int64_t countdown = 3 * day;
    constexpr int64_t period = 20;
    struct Case {
        const char* name;
        int64_t wallMoved;    // the wall clock moved by hand before the answers
        bool deviceRestarted; // the steady clock started over before the answers
        // Each answer is the true time plus by; with fromLastAnswer, the endpoint's own last answer plus by (before
        // the first, the anchor).
        bool fromLastAnswer;
        int64_t by;
        int answers;
        bool valid;            // the server time is valid after them
        int64_t trustedOffset; // then the server time minus the true time
    };
    const Case cases[] = {
        {"a day ahead of its last answer each time", 0, false, true, 86000, 10, true, 86000 - period},
        {"a day behind its last answer each time", 0, false, true, -86000, 10, true, -86000 - period},
        {"the true time, the wall clock five minutes slow", -300, false, false, 0, 3, true, 0},
        {"the true time, the wall clock set back 115 days", -115 * day, false, false, 0, 3, true, 0},
        {"a day ahead each time, the wall clock set back 115 days", -115 * day, false, true, 86000, 10, true, 0},
        {"an hour ahead of the true time after a restart", 0, true, false, 3600, 1, true, 3600},
        {"two days ahead of the true time after a restart", 0, true, false, 2 * day, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steady = 5000;
        system = SERVER;
        int64_t trueTime = SERVER;
        ServerTimeRefresher::anchor(trueTime);
        brix::Timer bowl(countdown);
        ASSERT_EQ(SERVER, bowl.serverAnchor);
        system += c.wallMoved;
        if (c.deviceRestarted) {
            steady = 10;
        }
        int64_t lastAnswer = trueTime;
        for (int i = 0; i < c.answers; ++i) {
            pass(period);
            trueTime += period;
            lastAnswer = c.fromLastAnswer ? lastAnswer + c.by : trueTime + c.by;
            ServerTimeRefresher::takeAnswer(lastAnswer);
        }
        const int64_t elapsed = period * c.answers;
        long long now = 0;
        EXPECT_EQ(c.valid, brix::Time::serverTime(&now));
        if (c.valid) {
            EXPECT_EQ(c.trustedOffset, now - trueTime);
            EXPECT_EQ(countdown - elapsed - c.trustedOffset, bowl.secondsLeft());
        } else {
            // Nothing taken: the honest anchor stays, and the countdown runs on the wall clock.
            EXPECT_EQ(SERVER, anchor("SS_TIMER_SERVER_TIME"));
            EXPECT_EQ(countdown - elapsed, bowl.secondsLeft());
        }
        EXPECT_FALSE(bowl.finished);
    }
}

TEST_F(ServerTimeTest, ThePlainAddressIsNoTimeEndpoint) {
    brixtest::LoopbackHttpServer plain;
    plain.route("/configuration-feeder/time", brixtest::Answer::text("123"));
    env.set("BRIX_CONFIG_SERVICE_HTTPS", plain.baseUrl().c_str());
    ServerTimeRefresher refresher;
    refresher.requestServerTime();
    KaNative::MainThreadQueue::deliver(0.0f);
    EXPECT_EQ(0u, plain.requestCount());
    EXPECT_EQ(0u, KaNative::Http::inFlightCount());
}

TEST_F(ServerTimeTest, TheRefreshRunsEvery20SecondsOfUnpausedFrameTime) {
    ServerTimeRefresher refresher;
    // 19.8 s of frames, then a paused stretch that counts nothing.
    for (int i = 0; i < 198; ++i) {
        refresher.update(0.1f, false);
    }
    refresher.update(100.0f, true);
    EXPECT_NEAR(19.8f, refresher.elapsed, 0.01f);
    refresher.update(0.25f, false);
    EXPECT_GE(refresher.elapsed, 20.0f);
    // The frame that finds 20 s requests (offline here) and starts counting again from nothing.
    refresher.update(0.1f, false);
    EXPECT_EQ(0.0f, refresher.elapsed);
}

} // namespace
