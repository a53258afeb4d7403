// The interstitial policy over scripted game events: which events count, when a house interstitial is due, and
// what the bus events (a watched video, a new session) change; and the after-load attempt over the map.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/ads/HouseInterstitialLogic.h"
#include "game/ads/Pyx3InterstitialSystem.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

using namespace ExtInterstitial;

// Sets up the shared banner manager with two interstitial systems and a curtain, and a policy
// whose questions about the game are answered from the fixture's members. A test changes the game
// by assigning won, mode or gameActive, and reads in requests how often a house interstitial was
// asked for.
class InterstitialPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No service address, which is also what the after-load test uses for being offline.
        env.set("BRIX_BANNER_SERVICE", nullptr);
        prefs = kaAlloc<Preferences>()->init();
        manager = BannerSystemManager::sharedInstance();
        for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_AFTER_LOAD}) {
            auto* system = kaAlloc<InterstitialBannerSystem>()->initWithLocationCaps(location, {2, 4, -1, -1, -1, 1});
            manager->addBannerSystem(system);
            // The fixture gives up its own reference once the manager has the system. The same
            // goes for curtain below: the pointer stays usable because the manager holds it.
            release(system);
        }
        curtain = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_PAUSE_MENU);
        manager->addBannerSystem(curtain);
        release(curtain);
        logic = HouseInterstitialLogic::create();
        // These functions read the members at each call, so a change made between two events
        // counts from the next event on.
        logic->game.levelsWon = [this] { return won; };
        logic->game.appMode = [this] { return mode; };
        logic->game.gameScreenActive = [this] { return gameActive; };
        logic->game.requestHouseInterstitial = [this] { ++requests; };
    }
    void TearDown() override {
        // Nodes returned by parse belong to these documents, so they stay valid until the test is
        // over.
        for (XMLDocument* d : documents) {
            release(d);
        }
        KaAutoReleasePool::instance()->clearPool(true);
        release(prefs);
    }
    XMLNode* parse(const std::string& xml) {
        XMLDocument* document = kaAlloc<XMLDocument>();
        document->init();
        // Recorded before parsing, so a document that fails to parse is released in TearDown like
        // the others. The caller then gets null instead of a root.
        documents.push_back(document);
        return document->parseData(KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()))) ? document->root
                                                                                                    : nullptr;
    }
    // Hands the manager a fresh configuration with body (no pictures to fetch).
    void configure(const std::string& body) {
        XMLNode* root = parse("<config><response>change</response>" + body + "</config>");
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with
        // the earlier configuration and a recorded failure.
        ASSERT_NE(nullptr, root);
        manager->configurationRead(
            std::make_shared<const BannerConfiguration::Document>(BannerConfiguration::readDocument(root)), false);
        ASSERT_FALSE(manager->isBusy());
    }
    void setAdsRemoved(bool removed) { prefs->setBooleanForKey(removed, Pyx2Preferences::PREFS_AD_DISABLED, false); }

    brixtest::EnvGuard env;
    Preferences* prefs = nullptr;
    BannerSystemManager* manager = nullptr;
    CurtainBannerSystem* curtain = nullptr;
    HouseInterstitialLogic* logic = nullptr;
    std::vector<XMLDocument*> documents;
    int won = 0;
    int mode = HouseInterstitialLogic::APP_MODE_NORMAL;
    bool gameActive = true;
    int requests = 0;
};

// An event is counted first and judged afterwards. A house interstitial is due when the count has
// reached the interval (5 by default), enough levels are won (7 by default), the mode is normal
// play and ads aren't removed. A refusal doesn't undo the count.
TEST_F(InterstitialPolicyTest, ScriptedEventsGetAHouseInterstitialOnlyWhenEverythingAllows) {
    struct Step {
        const char* what;
        int event; // ad event; -1: a watched video of kind `video`
        int video;
        int won;
        int mode;
        bool adsRemoved;
        int status; // expected answer (ignored for videos)
        int count;  // the counter afterwards
    };
    const int N = AD_STATUS_NONE, S = AD_STATUS_SHOW_HOUSE;
    // The steps share one counter. Events 3, 11 and 12 leave it alone, while 4 and 10 are the ends
    // of the counted range. Five events with 6 levels won bring it to 5 without a banner; the
    // sixth, with 7 won, is answered with one. That answer doesn't restart the count: it goes on
    // to 7, 8 and 9. Watched videos of kinds 2 and 4 set it to 0, kind 1 doesn't.
    const Step steps[] = {
        {"menu shown: not counted", 0, 0, 6, 1, false, N, 0},
        {"pause button: not counted", 1, 0, 6, 1, false, N, 0},
        {"session start: not counted", 11, 0, 6, 1, false, N, 0},
        {"below the counted range", 3, 0, 6, 1, false, N, 0},
        {"above the counted range", 12, 0, 6, 1, false, N, 0},
        {"HUD restart, 6 won", 8, 0, 6, 1, false, N, 1},
        {"pause restart", 9, 0, 6, 1, false, N, 2},
        {"result action", 4, 0, 6, 1, false, N, 3},
        {"level lost", 10, 0, 6, 1, false, N, 4},
        {"fifth event, still 6 won", 8, 0, 6, 1, false, N, 5},
        {"7 won: due", 8, 0, 7, 1, false, S, 6},
        {"not normal play", 9, 0, 7, 0, false, N, 7},
        {"ads removed", 9, 0, 7, 1, true, N, 8},
        {"ads back", 10, 0, 7, 1, false, S, 9},
        {"autoplay video keeps the count", -1, 1, 7, 1, false, 0, 9},
        {"rewarded video restarts it", -1, 2, 7, 1, false, 0, 0},
        {"after a reset", 8, 0, 7, 1, false, N, 1},
        {"cartoon pre-roll restarts it", -1, 4, 7, 1, false, 0, 0},
    };
    for (const Step& s : steps) {
        won = s.won;
        mode = s.mode;
        setAdsRemoved(s.adsRemoved);
        if (s.event < 0) {
            // The policy hears of videos over the bus. The counter is checked right after the
            // post, so the handler must have run by the time post returns.
            sharedEventBus().post(Events::VideoAdWatched{s.video});
        } else {
            EXPECT_EQ(s.status, logic->adInterstitialStatus(s.event)) << s.what;
        }
        EXPECT_EQ(s.count, HouseInterstitialLogic::eventsWithoutAds()) << s.what;
    }
}

// The configuration can move both the interval and the number of won levels. Values that are
// empty, zero or negative must not switch the rule off or make it fire at every event.
TEST_F(InterstitialPolicyTest, ParametersAndCapsMoveTheRule) {
    struct Case {
        const char* body;
        int won;
        int countBefore;
        int status;
    };
    // The event itself adds one to countBefore: with an interval of 2, a count of 1 becomes 2 and
    // is due. An interval of 0 with 3 before gives 4, still short of the default 5, while -3 with
    // 4 before gives 5 and is due. The won levels must reach their threshold, so 2 won is enough
    // for 2, and 6 won isn't enough when an empty text falls back to 7.
    const Case cases[] = {
        {"", 7, 4, AD_STATUS_SHOW_HOUSE},
        {"<bms_game_parameter_show_cross_promo_interval>2</bms_game_parameter_show_cross_promo_interval>", 7, 1,
         AD_STATUS_SHOW_HOUSE},
        {"<bms_game_parameter_show_cross_promo_interval>0</bms_game_parameter_show_cross_promo_interval>", 7, 3,
         AD_STATUS_NONE},
        {"<bms_game_parameter_show_cross_promo_interval>-3</bms_game_parameter_show_cross_promo_interval>", 7, 4,
         AD_STATUS_SHOW_HOUSE},
        {"<bms_game_parameter_show_cross_promo_after>2</bms_game_parameter_show_cross_promo_after>", 2, 4,
         AD_STATUS_SHOW_HOUSE},
        {"<bms_game_parameter_show_cross_promo_after></bms_game_parameter_show_cross_promo_after>", 6, 4,
         AD_STATUS_NONE},
        {"<bms_game_parameter_show_cross_promo_after>0</bms_game_parameter_show_cross_promo_after>", 7, 4,
         AD_STATUS_SHOW_HOUSE},
    };
    for (const Case& c : cases) {
        configure(c.body);
        won = c.won;
        // Set directly for each case, because the previous case's event has moved the counter.
        HouseInterstitialLogic::setEventsWithoutAds(c.countBefore);
        EXPECT_EQ(c.status, logic->adInterstitialStatus(AD_EVENT_HUD_ACTION)) << c.body;
    }
    // The session cap of the between-levels system holds the policy back too.
    configure("");
    HouseInterstitialLogic::setEventsWithoutAds(10);
    // Everything else allows a banner here, with 7 levels won and a count far above the interval,
    // so the refusal comes from the cap alone.
    InterstitialBannerSystem::sessionShows = 2;
    EXPECT_EQ(AD_STATUS_NONE, logic->adInterstitialStatus(AD_EVENT_HUD_ACTION));
    EXPECT_EQ(11, HouseInterstitialLogic::eventsWithoutAds()) << "still counted";
}

TEST_F(InterstitialPolicyTest, OnlyTheLevelScreenTakesTheRequest) {
    won = 7;
    HouseInterstitialLogic::setEventsWithoutAds(4);
    // The event is still counted, taking 4 to 5, so the interstitial is due; what holds back the
    // request is the screen. The same event with the level screen active then goes through.
    gameActive = false;
    Pyx3InterstitialSystem::event(AD_EVENT_LEVEL_LOST);
    EXPECT_EQ(0, requests) << "due, but the map is active";
    gameActive = true;
    Pyx3InterstitialSystem::event(AD_EVENT_LEVEL_LOST);
    EXPECT_EQ(1, requests);
    // Showing the menu isn't a counted event, so it asks for nothing although the count is already
    // past the interval.
    Pyx3InterstitialSystem::event(AD_EVENT_MENU_SHOWN);
    EXPECT_EQ(1, requests);
}

TEST_F(InterstitialPolicyTest, ASessionStartOpensTheAfterLoadAttemptAndANewAdSession) {
    curtain->forcedShown = true;
    // The ad session number comes from the preferences, so the test compares with the value before
    // the event instead of a fixed one.
    int session = prefs->getCurrentAdSession();
    EXPECT_FALSE(Pyx3InterstitialSystem::sessionStarted());
    // A single bus event has to open the after-load attempt, start a new ad session, clear the
    // curtain's forced showing and restart the event count, all before post returns.
    sharedEventBus().post(Events::SessionStart{2, 1000});
    EXPECT_TRUE(Pyx3InterstitialSystem::sessionStarted());
    EXPECT_EQ(session + 1, prefs->getCurrentAdSession());
    EXPECT_FALSE(curtain->forcedShown);
    EXPECT_EQ(0, HouseInterstitialLogic::eventsWithoutAds());
}

// A delegate that provides no buttons and writes down what it hears.
class Owner : public InterstitialBannerDelegate {
public:
    void interstitialActionPressed(BaseBanner*) override { calls.push_back("action"); }
    void interstitialCancelPressed(BaseBanner*) override { calls.push_back("cancel"); }
    void interstitialOpened(BaseBanner*) override { calls.push_back("opened"); }
    void interstitialClosed(BaseBanner*) override { calls.push_back("closed"); }
    Button* provideActionButton(BaseBanner*) override { return nullptr; }
    Button* provideCloseButton(BaseBanner*) override { return nullptr; }
    std::vector<std::string> calls;
};

// The attempt is used up by trying, whether or not a banner appears. The banner shows from the
// second launch on, and offline only if the configuration allows it.
TEST_F(InterstitialPolicyTest, TheAfterLoadInterstitialIsTriedOncePerSession) {
    std::string picture;
    ASSERT_TRUE(KaNative::FileManager::readFile(brixtest::fixturePath("images/rgb8.png"), picture));
    // Stored under picture number 5, the image_id of the banner below. The check has to be
    // finished before the cases run, or the banner's picture wouldn't yet count as present.
    KaNative::FileManager::writeBytes(picture.data(), picture.size(), BaseBanner::getImagePath(5)->getUtf8());
    BaseBanner::requestPictureCheck(5);
    BaseBanner::waitForPictureChecks();
    // A constant in place of the random number makes the system's choice the same in every run.
    InterstitialBannerSystem::random = [] { return 0u; };
    struct Case {
        const char* what;
        int launches;
        bool offline;
        bool offlineAllowed;
        bool shown;
    };
    // Online: a service address where nothing answers.
    const std::string refused = "http://127.0.0.1:" + std::to_string(brixtest::LoopbackHttpServer::refusedPort());
    const Case cases[] = {
        {"first launch", 1, false, true, false},
        {"second launch", 2, false, true, true},
        {"offline, allowed", 2, true, true, true},
        {"offline, not allowed", 2, true, false, false},
    };
    for (const Case& c : cases) {
        // A new configuration for each case, since the offline permission is read from it. The
        // banner is added after it, so that it belongs to the configuration in force.
        configure(std::string("<bms_game_parameter_show_offline_crosspromo>") + (c.offlineAllowed ? "1" : "0") +
                  "</bms_game_parameter_show_offline_crosspromo>");
        // The banner goes straight to the system: its picture is already on disk.
        manager->getBannerSystemWithTypeLocation(BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_AFTER_LOAD)
            ->cacheWithConfiguration(BannerConfiguration::readDocument(
                parse("<c><banner id=\"50\" type=\"interstitial\" location=\"after_load\" "
                      "image_id=\"5\"><url>u</url></banner></c>")));
        // Being online here means that an address is set, even one that refuses connections; with
        // no address the game counts as offline.
        env.set("BRIX_BANNER_SERVICE", c.offline ? nullptr : refused.c_str());
        prefs->setIntForKey(c.launches, Preferences::PREFS_LAUNCHES_COUNT, false);
        // The counter is static and outlives a case. Starting from zero keeps the session cap out
        // of the result, so the last case is refused for being offline and not for the shows
        // before it.
        InterstitialBannerSystem::sessionShows = 0;
        BaseElement* map = kaAlloc<BaseElement>()->init();
        Owner owner;
        // Opens the attempt directly, without posting a SessionStart, so that each case begins as
        // a new session.
        Pyx3InterstitialSystem::onSessionStart();
        Pyx3InterstitialSystem::tryToShowAfterloadInterstitial(map, &owner);
        BaseElement* shown = map->getChildWithName(KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME));
        EXPECT_EQ(c.shown, shown != nullptr) << c.what;
        // Holds for the refused first launch too: a refusal also closes the attempt.
        EXPECT_FALSE(Pyx3InterstitialSystem::sessionStarted()) << c.what;
        // A second attempt in the same session does nothing, shown or not.
        int children = map->childrenCount();
        // Compared by the number of children, which catches a second banner as well as a first one
        // arriving late.
        Pyx3InterstitialSystem::tryToShowAfterloadInterstitial(map, &owner);
        EXPECT_EQ(children, map->childrenCount()) << c.what;
        // The owner was handed over as the delegate, and it is still alive when the map goes.
        release(map);
    }
}

} // namespace
