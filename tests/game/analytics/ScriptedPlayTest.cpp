// A first session played headless, as the game runs it: the analytics set up as the application object and the root
// controller set them up, the map shown, the first shipped level paused, lost and won through the game's own
// controller, a stardust pack bought (posted as the store posts it), the app sent to the background and quit. The
// two services' files then hold exactly the expected events, in order, each with its own parameters and with what the
// declaration table routes to that service.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ScreenFlow.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "game/analytics/AnalyticsEvent.h"
#include "game/analytics/AnalyticsSupervisor.h"
#include "game/analytics/GameAnalytics.h"
#include "game/elements/GameElementFactory.h"
#include "game/screens/game/GameController.h"
#include "game/screens/game/GameHud.h"
#include "game/screens/game/PauseScreen.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/ios/KaString.h"
#include "tests/game/analytics/AnalyticsTestSupport.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace analyticstest;

// The level asks for no other screen in this play.
class NoOtherScreens : public ScreenFlow {
public:
    void loadView(int, KaDictionary*, Pyx2View*) override {}
    void setLoadingParams(KaDictionary*) override {}
    void registerView(View*, int) override {}
    void showSimpleLoading(Pyx2View*) override {}
    Pyx2View* createGameView() override { return nullptr; }
    Pyx2View* createMapView() override { return nullptr; }
};

const AnalyticsEvent* declared(const std::string& name) {
    for (const AnalyticsEvent* event : AnalyticsEvents::declared()) {
        if (event->name->getUtf8() == name) {
            return event;
        }
    }
    return nullptr;
}

class ScriptedPlay : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        KaNative::CloudKeyValueStore::defaultStore().setPollInterval(0);
        prefs = kaAlloc<BrixPreferences>()->init();
        ASSERT_TRUE(worldtest::useShippedLevels(BRIX_BUNDLE_SOURCES, brixtest::homePath("bundle")));
        GameElementFactory::install();
        ScreenFlow::install(&flow);
    }
    void TearDown() override {
        ScreenFlow::install(nullptr);
        releaseAndNull(controller);
        release(prefs);
        env.tearDown();
    }

    void openFirstLevel() {
        prefs->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        prefs->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
        controller = GameController::create();
        retain(controller);
        controller->startPreLoading();
        ASSERT_TRUE(controller->isPleLoaded());
        controller->startPostLoading();
        controller->onActivated();
        ASSERT_NE(controller->scene, nullptr);
    }
    // Steps the level; with a swipe, across the first level's rope from the step given.
    void play(int steps, bool cutTheRope) {
        constexpr int kSwipeAt = 30, kSwipeSteps = 4;
        for (int step = 0; step < steps; ++step) {
            const int into = step - kSwipeAt;
            if (cutTheRope && into >= 0 && into <= kSwipeSteps) {
                const float x = 200 + 240.0f * static_cast<float>(into) / kSwipeSteps;
                if (into == 0) {
                    controller->scene->processTouchDown(x, 200, 0);
                } else {
                    controller->scene->processTouchMove(x, 200, 0);
                    if (into == kSwipeSteps) {
                        controller->scene->processTouchUp(x, 200, 0);
                    }
                }
            }
            controller->update(GameScene::kStep);
        }
    }

    ScriptedClock clock{utc(2015, 3, 5, 10)};
    worldtest::WorldEnvironment env;
    BrixPreferences* prefs = nullptr;
    NoOtherScreens flow;
    GameController* controller = nullptr;
};

TEST_F(ScriptedPlay, TheServicesFilesHoldExactlyTheSessionsEventsWithTheirParameters) {
    int ropesCutForTheWin = -1;
    SubscriptionHandle won =
        sharedEventBus().subscribe<Events::LevelWon>([&](Events::LevelWon e) { ropesCutForTheWin = e.ropesCut; });

    // The application object sets the attribution up; the root controller starts the services, makes the processor
    // and the session helper and posts the launch; the activation reports the launch to the attribution client.
    GameAnalytics::setupAttribution();
    GameAnalytics::startServices("1.2.3", "key", "token");
    GameAnalytics::createProcessor();
    GameAnalytics::createSessionHelper();
    sharedEventBus().post(Events::Launch{});
    reportAppLaunchAndLand();
    // The map, as it tells the bus when it comes up on the book's first pack.
    sharedEventBus().post(Events::MapViewActivated{0});

    // The first level, chosen on the map: started, paused and resumed, lost (and restarted), then won.
    openFirstLevel();
    controller->hud->onButtonPressed(GameHud::PAUSE);
    controller->pauseScreen->onButtonPressed(PauseScreen::RESUME);
    controller->scene->objects.firstHero()->candyLost();
    play(120, false);
    play(400, true);
    ASSERT_TRUE(controller->resultShown);

    // A stardust pack bought: the store credits it, then tells the bus.
    const int balanceBefore = SecureProps::SS_STARDUST.get();
    DustHelper::gainDust(100, Sources::IAP);
    sharedEventBus().post(Events::Purchase(100, false, 2, "com.tavlolab.brix.dust1", "dust"));

    // Ten minutes after the launch the app goes to the background, then quits.
    clock.advance(600);
    sharedEventBus().post(Events::DidEnterBackground{});
    AnalyticsServices::flush();

    const Json::Value none(Json::objectValue);
    struct Expected {
        const char* name;
        Json::Value params;
        const char* levelsWon;
    };
    const std::vector<Expected> expected = {
        {"LAUNCH_FIRST_TIME", none, "0_0"},
        {"LAUNCH_SESSION_STARTED", object({{"time_offline", 0}}), "0_0"},
        {"LAUNCH_SOURCE_TRACKED", none, "0_0"},
        {"MAP_SCREEN_SHOWN", object({{"pack", 1}}), "0_0"},
        {"GAME_LEVEL_STARTED", object({{"already_won", 0}, {"reason", "start"}}), "0_0"},
        {"GAME_MENUBT_PRESSED", none, "0_0"},
        {"GAME_LEVEL_COMPLETED",
         object({{"already_won", 0}, {"hint", 0}, {"reason", "lose"}, {"result", 0}, {"ropes_cut", 0}}), "0_0"},
        {"GAME_LEVEL_STARTED", object({{"already_won", 0}, {"reason", "autorestart"}}), "0_0"},
        {"GAME_LEVEL_COMPLETED",
         object({{"already_won", 0}, {"hint", 0}, {"reason", "won"}, {"result", 3}, {"ropes_cut", ropesCutForTheWin}}),
         "1_1"},
        {"CURRENCY_HARD_GAINED", object({{"value", 100}, {"reason", "iap"}}), "1_1"},
        {"SHOP_PURCHASE_ADDED",
         object({{"value", 100}, {"sale", 0}, {"price", 2}, {"pack", "com.tavlolab.brix.dust1"}, {"type", "dust"}}),
         "1_1"},
        {"LAUNCH_SESSION_COMPLETED", object({{"session_time", 600}}), "1_1"},
        {"SHOP_PURCHASE_REASON",
         object({{"reason", "none"}, {"pack", "com.tavlolab.brix.dust1"}, {"number_of_packs", 1}}), "1_1"},
    };
    EXPECT_GT(ropesCutForTheWin, 0);

    // The first service: every event, with "levels_won" as it stood and the event's own parameters.
    const std::vector<Json::Value> first = ServiceLines().all(FIRST);
    std::vector<std::string> expectedNames;
    for (const Expected& e : expected) {
        expectedNames.push_back(e.name);
    }
    ASSERT_EQ(names(first), expectedNames);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(ownParams(first[i], FIRST), expected[i].params);
        EXPECT_EQ(first[i]["params"]["levels_won"], expected[i].levelsWon);
        ASSERT_NE(declared(expected[i].name), nullptr);
    }

    // The second service: the events the declaration table routes there, each with the player's whole state.
    std::set<std::string> stateKeys(std::begin(AnalyticsSupervisor::GLOBAL_PARAMETERS),
                                    std::end(AnalyticsSupervisor::GLOBAL_PARAMETERS));
    stateKeys.insert({"packs_unlocked", "tablet"});
    const std::vector<Json::Value> second = ServiceLines().all(SECOND);
    std::vector<const Expected*> routed;
    for (const Expected& e : expected) {
        if (declared(e.name)->flags & AnalyticsEvent::SECOND_SERVICE) {
            routed.push_back(&e);
        }
    }
    ASSERT_EQ(second.size(), routed.size());
    for (size_t i = 0; i < routed.size(); ++i) {
        SCOPED_TRACE(routed[i]->name);
        EXPECT_EQ(second[i]["event"], routed[i]->name);
        EXPECT_EQ(ownParams(second[i], SECOND), routed[i]->params);
        for (const std::string& key : stateKeys) {
            EXPECT_TRUE(second[i]["params"].isMember(key)) << key;
        }
    }

    // The player's state as the last event reports it.
    const Json::Value state = second.back()["params"];
    EXPECT_EQ(state["session"], 1);
    EXPECT_EQ(state["days_after_install"], 1);
    EXPECT_EQ(state["cohort_day"], "5.3.2015");
    EXPECT_EQ(state["media_source"], "Organic");
    EXPECT_EQ(state["levels_won"], "1_1");
    EXPECT_EQ(state["levels_completed"], 1);
    EXPECT_EQ(state["packs_unlocked"], 1);
    EXPECT_EQ(state["money_spent"], 2);
    EXPECT_EQ(state["number_of_purchases"], 1);
    EXPECT_EQ(state["current_hard"], balanceBefore + 100);
    EXPECT_EQ(state["paid_hard_got"], 100);
}

} // namespace
