// The bowl tutorial on the running map, through taps: the view glides to the bowl, filled with its first reward;
// only the bowl's button takes a tap, first to collect, then (the view frozen meanwhile) to start the bowl again;
// then the map is free. Once shown, neither map tutorial comes back after a restart. And a rewarded video for the
// bowl: watched, it shortens the countdown; cut short or failed, a notice.

#include "game/screens/mapoverlays/BowlTutorial.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/BowlConfiguration.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/ads/NativeAdsMgr.h"
#include "game/elements/tutorial/TutorialFinger.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/BossPresentation.h"
#include "game/screens/mapoverlays/Bowl.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

namespace {

// These flows run the whole game over the test bundle and reach the bowl through the map.
// mapWithBowl wins the first level, opens the map and replaces the bowl's configuration; the tests
// then call the tutorial's hooks in their order, before and after the unlock, or hand the bowl the
// end of a video. Progress is read from three places: the rules' state, the blocker on top of the
// map, and the touch flags of the HUD and the scroll container. Flags in CommonProps decide
// whether a tutorial is still due, so they are set before the hooks run.
class BowlTutorialFlow : public settingstest::SettingsBundleFlow {
protected:
    void SetUp() override {
        SettingsBundleFlow::SetUp();
        installMapOverlays();
    }
    MapView* mapWithBowl() {
        MapView* map = firstLevelWonThenMap();
        if (!map || !map->bowl) {
            ADD_FAILURE() << "no map with a bowl";
            return nullptr;
        }
        // Set once the map exists, so these values count for what the bowl does from here on. The
        // first reward and first period differ from the later ones, which lets a test tell them
        // apart.
        BowlConfiguration bowl;
        bowl.firstRewardType = "hints";
        bowl.firstRewardAmount = 3;
        bowl.firstPeriod = 600;
        bowl.period = 3600;
        bowl.speedupPercent = 50;
        Configuration::instance()->bowl = std::make_unique<BowlConfiguration>(bowl);
        return map;
    }
    // The blocker counts only as the map's last child, and one already marked for removal counts
    // as gone. The class name is checked before the cast; an empty map gives null.
    static TutorialBlocker* blockerOf(MapView* map) {
        BaseElement* last = map->childrenCount() > 0 ? map->getChild(map->childrenCount() - 1) : nullptr;
        return last && !last->markedForRemoval && std::string(last->className()) == "TutorialBlocker"
                   ? static_cast<TutorialBlocker*>(last)
                   : nullptr;
    }
    // A frame runs first so that the element's place on screen is current, and another after the
    // touch so that its effects are in place when the caller looks. A null element fails here but
    // returns only from this helper, so callers assert buttons they depend on.
    void tapOn(BaseElement* e) {
        ASSERT_NE(nullptr, e);
        frame();
        const Vector p = onScreen(e);
        root->processTouchDown(p.x, p.y, 0);
        root->processTouchUp(p.x, p.y, 0);
        frame();
    }
    // Reads the element's own flag only; a parent that takes no touches does not show here.
    static bool takesTouches(BaseElement* e) { return (e->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0; }
};

TEST_F(BowlTutorialFlow, OnlyTheBowlsButtonTakesTapsUntilTheFirstRewardIsCollectedAndTheBowlStartedAgain) {
    MapView* map = mapWithBowl();
    ASSERT_NE(nullptr, map);
    auto* bowl = static_cast<Bowl*>(map->bowl);
    ASSERT_NE(nullptr, bowl->button);

    // The first hook only blocks the map; the second fills the bowl and starts the glide. The
    // blocker with the finger comes once the glide has ended.
    MapView::hooks.bowlTutorialPreUnlock(map);
    EXPECT_FALSE(takesTouches(map->hud));
    MapView::hooks.bowlTutorialPostUnlock(map);
    EXPECT_TRUE(CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get()) << "stored before it runs";
    EXPECT_EQ(BowlRules::FULL, bowl->rules.state);
    EXPECT_EQ("hints", SecureProps::SS_BOWL_REWARD_TYPE.get());
    EXPECT_TRUE(map->tweenActive);
    ASSERT_TRUE(runUntil([&] { return blockerOf(map) != nullptr; }, 900)) << "no finger step";
    EXPECT_FALSE(map->tweenActive);
    EXPECT_NEAR(0, map->scrollOffset(), 0.5f) << "the view rests on the side panel";
    ASSERT_NE(nullptr, bowl->button);

    // Elsewhere: the gear does not open the settings, the bowl stays full.
    const int hints = SecureProps::SS_HINTS.get();
    tapOn(map->hud->settingsButton);
    // Time enough for a settings view to show itself, had the tap gone through.
    run(0.5f);
    EXPECT_EQ(nullptr, map->getActiveView());
    EXPECT_EQ(BowlRules::FULL, bowl->rules.state);
    ASSERT_NE(nullptr, blockerOf(map));

    tapOn(bowl->button);
    EXPECT_EQ(BowlRules::EMPTY, bowl->rules.state);
    EXPECT_EQ(hints + 3, SecureProps::SS_HINTS.get());
    EXPECT_EQ(nullptr, blockerOf(map));
    // Frozen on the panel until the second step.
    EXPECT_TRUE(map->scrollContainer->dragDisabled);
    // A move made from code, not a drag: the view must hold against this too, not just against the
    // finger.
    map->scrollContainer->moveContainerBy(Vector(-200, 0));
    EXPECT_NEAR(0, map->scrollOffset(), 0.5f);

    run(BowlTutorial::kSecondStepWait + 0.2f);
    ASSERT_NE(nullptr, blockerOf(map)) << "the second step";
    // Read from the bowl again, since the collect button has given way to the start button.
    ASSERT_NE(nullptr, bowl->button) << "the start button";
    tapOn(map->hud->settingsButton);
    EXPECT_EQ(BowlRules::EMPTY, bowl->rules.state);
    tapOn(bowl->button);
    EXPECT_EQ(BowlRules::COOKING, bowl->rules.state);
    EXPECT_EQ(nullptr, blockerOf(map));
    // All that the tutorial took is given back: touches on the HUD and the pages, dragging, and
    // free scrolling without limits.
    EXPECT_TRUE(takesTouches(map->hud));
    EXPECT_TRUE(takesTouches(map->scrollContainer));
    EXPECT_FALSE(map->scrollContainer->dragDisabled);
    EXPECT_FALSE(map->scrollContainer->positionLimits);
}

TEST_F(BowlTutorialFlow, AUsedBowlCancelsTheTutorialAndLeavesTheMapFree) {
    MapView* map = mapWithBowl();
    ASSERT_NE(nullptr, map);
    // Must be set before the hooks, which look at it to decide whether the tutorial runs. A
    // cancelled tutorial is not stored as shown.
    CommonProps::COMMON_BOWL_USED.set(true);
    MapView::hooks.bowlTutorialPreUnlock(map);
    MapView::hooks.bowlTutorialPostUnlock(map);
    EXPECT_FALSE(CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get());
    EXPECT_TRUE(takesTouches(map->hud));
    EXPECT_FALSE(map->tweenActive);
    // Long enough for a late finger step to appear, if one had been queued.
    run(2);
    EXPECT_EQ(nullptr, blockerOf(map));
}

TEST_F(BowlTutorialFlow, TutorialsShownOnceStayShownAfterARestart) {
    MapView* map = mapWithBowl();
    ASSERT_NE(nullptr, map);
    // Opening hooks on pack 0's nodes block the map while a tutorial is due.
    auto anyNodeBlocks = [&](MapView* m) {
        bool blocked = false;
        for (auto& [id, node] : m->book->levelNodes) {
            if (id.pack == 0) {
                node->m_onPreUnlocked();
                blocked = blocked || !takesTouches(m->hud);
                // Frees the map after each node, so that one node's block is not counted for the
                // next and the map is not left frozen.
                BossPresentation::unblock(m);
            }
        }
        return blocked;
    };
    EXPECT_TRUE(anyNodeBlocks(map)) << "a fresh install hooks the first boss's tutorial";
    // Both flags are set by hand in place of playing the tutorials; the restart then has to read
    // them from storage.
    CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
    CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.set(true);

    quit();
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    // The old map went with the first run, so the new one is fetched from the root and the earlier
    // pointer is not used again.
    auto* again = static_cast<MapView*>(root->getView(VIEW_MAP));
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get());
    EXPECT_TRUE(CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.get());
    EXPECT_FALSE(anyNodeBlocks(again));
    // Enough of pack 0 open for the bowl tutorial to start by itself, were it still due.
    for (int level = 0; level < 8; ++level) {
        // The unlocked bit is added to the level's status, which keeps what the won level already
        // holds.
        StateHelper::setLevelStatus(0, level, StateHelper::getLevelStatus(0, level) | StateHelper::UNLOCKED);
    }
    again->book->updatePack();
    run(1);
    EXPECT_EQ(nullptr, blockerOf(again));
    EXPECT_FALSE(again->tweenActive);
    EXPECT_TRUE(takesTouches(again->hud));
}

// One way a video can end, with what the bowl, the event bus and the player should see after it.
struct Video {
    const char* name;
    bool error;
    // The share of the video seen, from 0 to 1.
    float watched;
    long long leftAfter; // of 3600 s, 600 of them gone
    int watchedEvents;
    int notices;
};

class BowlVideo : public BowlTutorialFlow, public ::testing::WithParamInterface<Video> {};

TEST_P(BowlVideo, AWatchedVideoShortensTheCountdownByItsShareAndAnyOtherEndTellsThePlayer) {
    const Video& c = GetParam();
    MapView* map = mapWithBowl();
    ASSERT_NE(nullptr, map);
    auto* bowl = static_cast<Bowl*>(map->bowl);
    CommonProps::COMMON_BOWL_USED.set(true);
    bowl->rules.period = 3600;
    ASSERT_TRUE(bowl->rules.start(true));
    // Replaces the full hour with 3000 s, as if 600 s had passed. A watched video takes 50 percent
    // of the whole period, not of what is left: 3000 - 1800 = 1200.
    bowl->rules.timer = brix::Timer(3000);
    int watchedEvents = 0;
    SubscriptionHandle h =
        sharedEventBus().subscribe<Events::VideoAdWatched>([&](auto e) { watchedEvents += e.type == 2; });
    ExternalAdsPresenter* presenter = ExternalAdsPresenter::instance();
    presenter->showAds(bowl, ExternalAdsPresenter::KIND_REWARDED_VIDEO, {});
    EXPECT_TRUE(SoundMgr::current()->paused) << "the video has the sound";
    // The end is built here and handed straight to the bowl, so the outcome does not depend on a
    // real video.
    const ExternalAdsPresenterDelegate::Params end{0, ExternalAdsPresenter::KIND_REWARDED_VIDEO, c.watched, {}};
    if (c.error) {
        bowl->onError(presenter, end);
    } else {
        bowl->onExternalAdsPostShow(presenter, end);
        EXPECT_FALSE(SoundMgr::current()->paused);
    }
    run(0.2f);
    EXPECT_EQ(c.watchedEvents, watchedEvents);
    // A second of slack, as the countdown may step while the frames run.
    EXPECT_NEAR(c.leftAfter, bowl->rules.storedSecondsLeft(), 1);
    int notices = 0;
    for (int i = 0; i < map->childrenCount(); ++i) {
        BaseElement* child = map->getChild(i);
        // A notice is a popup directly on the map; one already leaving is not counted.
        notices += child && std::string(child->className()) == "Pyx3Popup" && !child->markedForRemoval;
    }
    EXPECT_EQ(c.notices, notices);
}

// A share of 0.95 earns the full cut and 0.5 earns none: nothing is paid in proportion.
INSTANTIATE_TEST_SUITE_P(Ends, BowlVideo,
                         ::testing::Values(Video{"watched", false, 1.0f, 1200, 1, 0},
                                           Video{"watched to the threshold", false, 0.95f, 1200, 1, 0},
                                           Video{"cut short", false, 0.5f, 3000, 0, 1},
                                           Video{"failed", true, 0, 3000, 0, 1}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // Test names may not hold spaces, so "cut short" becomes
                                 // "cut_short". The cast matters because isalnum is undefined for
                                 // negative char values.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

} // namespace
