// The game controller over the shipped levels: the loading protocol, a won level's progression and the move to the
// next level, the loss's automatic restart with a rebuilt view, and the HUD and pause buttons.

#include "game/screens/game/GameController.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ScreenFlow.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/ads/HouseInterstitialLogic.h"
#include "game/elements/GameElementFactory.h"
#include "game/elements/abilities/AbilityButton.h"
#include "game/elements/hint/Darkness.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/popups/PopupHelper.h"
#include "game/world/level/KaMapLoader.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/media/MovieController.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/TempHome.h"
#include "tools/level-tool/LevelPlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using playtest::Swipe;

// Writes down what the level asks of the root controller.
class RecordingFlow : public ScreenFlow {
public:
    void loadView(int id, KaDictionary*, Pyx2View* view) override {
        loads.push_back(view ? view->className() : std::to_string(id));
    }
    void setLoadingParams(KaDictionary*) override {}
    void registerView(View* view, int id) override { registered[id] = view ? view->className() : "null"; }
    void showSimpleLoading(Pyx2View* next) override { simpleLoads.push_back(next ? next->className() : "null"); }
    Pyx2View* createGameView() override { return GameController::create(); }
    Pyx2View* createMapView() override { return Pyx2View::create(); }
    void noticeOnArrival(int stringIndex) override { notices.push_back(stringIndex); }
    bool switching() override { return switchingNow; }
    // The root's switch from the screen to itself, at once: the screen is deactivated, then activated.
    bool showAgain(Pyx2View* screen) override {
        shownAgain.push_back(screen ? screen->className() : "null");
        if (switchingNow || !screen) {
            return false;
        }
        screen->onDeactivated();
        screen->onActivated();
        return true;
    }
    bool switchingNow = false;
    std::vector<std::string> shownAgain;
    std::vector<std::string> loads;
    std::vector<int> notices;
    std::vector<std::string> simpleLoads;
    std::map<int, std::string> registered;
};

class GameControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        prefs = env.preferences();
        ASSERT_TRUE(worldtest::useShippedLevels(BRIX_BUNDLE_SOURCES, brixtest::homePath("bundle")));
        GameElementFactory::install();
        ScreenFlow::install(&flow);
    }
    void TearDown() override {
        ScreenFlow::install(nullptr);
        releaseAndNull(controller);
        env.tearDown();
    }

    // A controller for the level, through the loading protocol, activated.
    void open(int pack, int level) {
        prefs->setIntForKey(pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        prefs->setIntForKey(level, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
        controller = GameController::create();
        retain(controller);
        controller->startPreLoading();
        ASSERT_TRUE(controller->isPleLoaded());
        resources = controller->requiredResources();
        controller->startPostLoading();
        controller->onActivated();
        ASSERT_NE(controller->scene, nullptr);
    }

    // Steps the controller (and so its scene), swiping on the scene as listed.
    void play(const std::vector<Swipe>& swipes, int steps) {
        for (int step = 0; step < steps; ++step) {
            // The scene the controller holds now: a restart builds a new one.
            playtest::swipeAt(controller->scene, swipes, step);
            controller->update(GameScene::kStep);
        }
    }

    worldtest::WorldEnvironment env;
    Preferences* prefs = nullptr;
    RecordingFlow flow;
    GameController* controller = nullptr;
    ResourceBundle resources;
};

bool holds(const ResourceBundle& bundle, const int* pack) {
    for (; *pack != -1; ++pack) {
        if (!bundle.resources.count(*pack)) {
            return false;
        }
    }
    return true;
}

TEST_F(GameControllerTest, LoadsTheLevelAndAsksForItsLocationPack) {
    CommonProps::COMMON_SHOULD_PLAY_INTRO.set(true);
    open(0, 0);
    EXPECT_TRUE(holds(resources, PACK_GAME));
    EXPECT_TRUE(holds(resources, PACK_GAME_SKY));
    EXPECT_FALSE(holds(resources, PACK_GAME_SNAILS));
    EXPECT_EQ(controller->scene->objects.candies->count(), 1);
    EXPECT_EQ(controller->hud->stars, 3);
    // The level ships its hint journal: the hint button takes presses.
    ASSERT_NE(controller->hud->hintButton, nullptr);
    EXPECT_TRUE(controller->hud->hintButton->isEnabled());
    EXPECT_EQ(controller->id(), 2);
    EXPECT_EQ(flow.registered, (std::map<int, std::string>{{5, "Pyx2MapPickerController"}}));
    // The first level's first start counts the intro as seen, so the next launch goes to the map.
    EXPECT_FALSE(CommonProps::COMMON_SHOULD_PLAY_INTRO.get());
}

// A first start plays the intro movie over the level, which starts once the movie is gone (here at its first
// frame: the test bundle holds no movie file).
TEST_F(GameControllerTest, TheIntroMoviePlaysBeforeTheLevelStarts) {
    struct StartCount : GameStateDelegate {
        int starts = 0;
        void onStart(int32_t) override { ++starts; }
    } count;
    KaF::Application* app = KaF::Application::instance();
    ASSERT_EQ(app->movieManager, nullptr);
    app->movieManager = kaAlloc<MovieMgr>()->init();
    ASSERT_NE(app->movieManager->movieView, nullptr);
    MovieController::setThreadedPlayback(false);
    GameState::instance()->addDelegate(&count);
    CommonProps::COMMON_SHOULD_PLAY_INTRO.set(true);
    open(0, 0);
    EXPECT_FALSE(CommonProps::COMMON_SHOULD_PLAY_INTRO.get());
    EXPECT_EQ(app->movieManager->delegate, controller);
    BaseElement* movie = app->topModal();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(count.starts, 0);
    movie->update(1.0f / 60);
    EXPECT_EQ(count.starts, 1);
    GameState::instance()->removeDelegate(&count);
}

// The intro is the variant of the window's resolution, as the images are: the tall one on a large window.
TEST_F(GameControllerTest, TheIntroVariantFollowsTheWindowsResolution) {
    KaF::Application* app = KaF::Application::instance();
    // The game's catalogue in a manager of its own: the level's loading here goes without one.
    ASSERT_EQ(app->resourceManager, nullptr);
    app->resourceManager = kaAlloc<ResourceMgr>()->init();
    app->resourceManager->setResList(resData(), RES_COUNT);
    app->movieManager = kaAlloc<MovieMgr>()->init();
    auto* movies = static_cast<MovieController*>(app->movieManager->movieView);
    ASSERT_STREQ("MovieController", movies->className());
    MovieController::setThreadedPlayback(false);
    const struct {
        int32_t resolution;
        const char* movie;
    } cases[] = {{RESOLUTION_640x960, "intro_640_960.mp4"}, {RESOLUTION_1536x2048, "intro_1536_2048.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie);
        app->resourceManager->resolution = c.resolution;
        CommonProps::COMMON_SHOULD_PLAY_INTRO.set(true);
        open(0, 0);
        EXPECT_EQ(c.movie, movies->url);
        app->topModal()->update(1.0f / 60);
        releaseAndNull(controller);
    }
    releaseAndNull(app->resourceManager);
}

// The hint of the HUD's button and of the result screen: paid with one hint the first time, free once paid (status
// bit 2), the store when none is left; the level then restarts playing its journal, which wins it. A level without
// a journal has no live hint button and its hint does nothing.
TEST_F(GameControllerTest, AHintIsPaidOnceAndReplaysTheLevelsJournal) {
    struct Case {
        const char* what;
        bool fromResult;
        int hints;
        bool paidBefore;
        bool replays;
        int hintsAfter;
    };
    const Case cases[] = {
        {"paid from the HUD", false, 2, false, true, 1},
        {"paid from the result screen", true, 1, false, true, 0},
        {"free once paid", false, 0, true, true, 0},
        {"none left: the store", false, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(0, 1);
        std::vector<std::string> stores;
        controller->openStore = [&](const std::string& source) { stores.push_back(source); };
        // The first secure read signs a fresh record; a write before it would be dropped.
        SecureProps::SS_HINTS.get();
        SecureProps::SS_HINTS.set(c.hints);
        const int status = StateHelper::getLevelStatus(0, 1) & ~StateHelper::HINT_BOUGHT;
        StateHelper::setLevelStatus(0, 1, status | (c.paidBefore ? StateHelper::HINT_BOUGHT : 0));
        const int used = CommonProps::COMMON_HINTS_USED.get();
        ASSERT_TRUE(controller->scene->hasHintJournal());
        if (c.fromResult) {
            controller->onResultScreenEvent(GameController::RESULT_HINT);
        } else {
            controller->onGameHudEvent(GameHud::HINT);
        }
        EXPECT_EQ(controller->scene->replayMode, c.replays);
        EXPECT_EQ(SecureProps::SS_HINTS.get(), c.hintsAfter);
        EXPECT_EQ(CommonProps::COMMON_HINTS_USED.get(), used + (c.replays && !c.paidBefore ? 1 : 0));
        EXPECT_EQ((StateHelper::getLevelStatus(0, 1) & StateHelper::HINT_BOUGHT) != 0, c.replays || c.paidBefore);
        EXPECT_EQ(stores, c.replays ? std::vector<std::string>{} : std::vector<std::string>{"levscr"});
        if (c.replays) {
            // The player answers each hint where it shows; the journal wins the level.
            for (int frame = 0; frame < 3000 && !controller->scene->levelFinished; ++frame) {
                GameScene* scene = controller->scene;
                if (scene->currentHint && scene->replayPaused) {
                    // A press's hint is answered on the touch down and goes with it.
                    const Vector at(scene->currentHint->x, scene->currentHint->y);
                    scene->processTouchDown(at.x, at.y, 0);
                    scene->processTouchUp(at.x, at.y, 0);
                }
                controller->update(GameScene::kStep);
            }
            EXPECT_TRUE(controller->resultShown);
            EXPECT_EQ(GameState::instance()->collectedStars, 3);
        }
        releaseAndNull(controller);
        // Each case is a new game screen, as after a frame: the frame loop drains the pool, and a controller left
        // there still hears the game state's restart. The delegates go in address order, so under a plain allocator
        // the old one could reload its own scene after the new one, and the new scene's contacts lost their delegates.
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

// A player stuck on a level is shown the hint button: its attention animation after three restarts, and after five
// without ever taking a hint, a darkness with a hole over it that lets only a press on the button through.
TEST_F(GameControllerTest, AStuckPlayerIsShownTheHint) {
    open(0, 1);
    auto darknessOf = [this]() -> Darkness* {
        for (BaseElement* child : *controller->hud->children) {
            if (child && std::string(child->className()) == "Darkness") {
                return static_cast<Darkness*>(child);
            }
        }
        return nullptr;
    };
    CommonProps::COMMON_HINTS_USED.set(0);
    for (int restart = 1; restart <= 5; ++restart) {
        SCOPED_TRACE(restart);
        GameState::instance()->onRestart(GameState::RESTART_HUD);
        EXPECT_EQ(darknessOf() != nullptr, restart >= 5);
    }
    Darkness* darkness = darknessOf();
    ASSERT_NE(darkness, nullptr);
    EXPECT_EQ(darkness->type, Darkness::HINT_BUTTON);
    // The start's reset came before the build: the nudge holds the finger slot and the level's fingers wait.
    EXPECT_NE(controller->hud->tutorialFinger, nullptr);
    EXPECT_FALSE(controller->scene->tutorialFingersShown);
    controller->update(GameScene::kStep);
    EXPECT_NE(controller->hud->tutorialFinger, nullptr);
    EXPECT_TRUE(darkness->processTouchDown(100, 100, 0));
    EXPECT_FALSE(darkness->hiding);
    // A reset takes the darkness away with the finger.
    controller->hud->reset();
    EXPECT_EQ(darknessOf(), nullptr);
    EXPECT_EQ(controller->hud->tutorialFinger, nullptr);
    EXPECT_TRUE(controller->scene->tutorialFingersShown);
}

// The first levels of the packs teach through their scripts, seen through the controller: what the first frame
// shows and locks, and what two seconds later is free again; a hint replay of the same level runs no script.
TEST_F(GameControllerTest, ScriptedLevelsShowTheirTutorialAndAHintReplayDoesNot) {
    struct Case {
        const char* what;
        int pack, level;
        bool hint;
        bool hintButton, finger, darkness, sceneTouchable, hudTouchable, touchableLater;
    };
    const Case cases[] = {
        {"first level: the hint waits", 0, 0, false, false, false, false, true, true, true},
        {"second level: no script", 0, 1, false, true, false, false, true, true, true},
        {"shrink's first level: finger, darkness, locked", 1, 0, false, true, true, true, false, false, true},
        {"shrink's first level in a hint replay", 1, 0, true, true, false, false, true, true, true},
        {"ghost's first level: finger and darkness", 4, 0, false, true, true, true, true, true, true},
    };
    auto darknessIn = [](BaseElement* hud) {
        return std::any_of(hud->children->begin(), hud->children->end(),
                           [](BaseElement* c) { return c && std::string(c->className()) == "Darkness"; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.pack, c.level);
        if (c.hint) {
            StateHelper::setLevelStatus(c.pack, c.level,
                                        StateHelper::getLevelStatus(c.pack, c.level) | StateHelper::HINT_BOUGHT);
            controller->onGameHudEvent(GameHud::HINT);
            ASSERT_TRUE(controller->scene->replayMode);
        }
        controller->update(GameScene::kStep);
        GameHud* hud = controller->hud;
        EXPECT_EQ(hud->hintButton->isEnabled(), c.hintButton);
        EXPECT_EQ(hud->tutorialFinger != nullptr, c.finger);
        EXPECT_EQ(std::string(hud->tutorialFinger ? hud->tutorialFinger->className() : ""),
                  c.finger ? "TutorialFinger" : "");
        // One finger at a time: the level's own fingers wait while the HUD shows one.
        EXPECT_EQ(controller->scene->tutorialFingersShown, !c.finger);
        EXPECT_EQ(darknessIn(hud), c.darkness);
        EXPECT_EQ((controller->scene->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0, c.sceneTouchable);
        EXPECT_EQ((hud->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0, c.hudTouchable);
        for (int i = 0; i < 130; ++i) {
            controller->update(GameScene::kStep);
        }
        EXPECT_EQ((controller->scene->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0, c.touchableLater);
        EXPECT_EQ((hud->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0, c.touchableLater);
        releaseAndNull(controller);
    }
}

// The lure on the restart button (a tutorial level raises it once its ability was used): it shows after its delay
// at the restart button and stays; a reset, a restart or a lost level take it away, a pending one too.
TEST_F(GameControllerTest, TheRestartLureShowsAfterItsDelayUntilTheAttemptEnds) {
    enum End { NONE, RESET, RESTART, LOSS };
    struct Case {
        const char* what;
        End end;
        float endAt;
    };
    const Case cases[] = {
        {"kept", NONE, 0},
        {"reset while it waits", RESET, 1.0f},
        {"reset once it shows", RESET, 2.5f},
        {"restart while it waits", RESTART, 1.0f},
        {"restart once it shows", RESTART, 2.5f},
        {"lost once it shows", LOSS, 2.5f},
    };
    auto seconds = [this](float s) { play({}, static_cast<int>(std::lround(s / GameScene::kStep))); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(0, 1);
        controller->hud->addRestartFX(2.0f);
        seconds(c.end == NONE ? 1.9f : std::min(c.endAt, 1.9f));
        EXPECT_EQ(controller->hud->restartEffect, nullptr);
        if (c.endAt > 1.9f || c.end == NONE) {
            seconds((c.end == NONE ? 2.1f : c.endAt) - 1.9f);
            BaseElement* lure = controller->hud->restartEffect;
            ASSERT_NE(lure, nullptr);
            EXPECT_EQ(lure->parent.get(), controller->hud);
            EXPECT_FLOAT_EQ(lure->x, controller->hud->restartButton->x);
            EXPECT_FLOAT_EQ(lure->y, controller->hud->restartButton->y);
            EXPECT_TRUE(std::any_of(lure->children->begin(), lure->children->end(), [](BaseElement* e) {
                return e && std::string(e->className()) == "KaParticleSystem";
            }));
        }
        switch (c.end) {
        case RESET:
            controller->hud->reset();
            break;
        case RESTART:
            GameState::instance()->onRestart(GameState::RESTART_HUD);
            break;
        case LOSS:
            controller->scene->objects.firstHero()->candyLost();
            break;
        case NONE:
            break;
        }
        seconds(3.0f);
        EXPECT_EQ(controller->hud->restartEffect != nullptr, c.end == NONE);
        releaseAndNull(controller);
    }
}

TEST_F(GameControllerTest, TheHintStopsARunningReplay) {
    open(0, 1);
    StateHelper::setLevelStatus(0, 1, StateHelper::getLevelStatus(0, 1) | StateHelper::HINT_BOUGHT);
    controller->onGameHudEvent(GameHud::HINT);
    ASSERT_TRUE(controller->scene->replayMode);
    controller->onGameHudEvent(GameHud::HINT);
    EXPECT_FALSE(controller->scene->replayMode);
    EXPECT_EQ(controller->scene->dt, GameScene::kStep);
}

// A level with no file (an open node beyond the shipped levels) goes back to the map at once with a short notice,
// and never counts as loaded.
TEST_F(GameControllerTest, ALevelWithoutAFileGoesBackToTheMapWithANotice) {
    prefs->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    prefs->setIntForKey(40, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    controller = GameController::create();
    retain(controller);
    controller->startPreLoading();
    EXPECT_FALSE(controller->isPleLoaded());
    EXPECT_EQ(flow.loads, std::vector<std::string>{"Pyx2View"});
    EXPECT_EQ(flow.notices, std::vector<int>{PopupHelper::LEVEL_UNREADABLE});
}

// A level file that reads but cannot be built (here: no design block) goes back to the map with the same notice
// instead of playing an empty scene; of two design blocks only the first sets the level's look.
TEST_F(GameControllerTest, LevelDocumentsThatReadButDoNotBuildOrCarryTwoDesigns) {
    struct Case {
        const char* name;
        const char* settings;
        bool builds;
    };
    const Case cases[] = {
        {"no design block", "", false},
        {"two design blocks",
         "<gameDesign id=\"level_design\" location=\"sky\"/><gameDesign id=\"level_design\" location=\"snails\"/>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flow.loads.clear();
        flow.notices.clear();
        prefs->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        prefs->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
        releaseAndNull(controller);
        controller = GameController::create();
        retain(controller);
        const std::string text = std::string("<level><layer name=\"settings\">") + c.settings +
                                 "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">"
                                 "<candy id=\"candy\" x=\"160\" y=\"160\"/><gobbo id=\"gobbo\" x=\"160\" "
                                 "y=\"405\"/></layer></level>";
        controller->xmlLoaderFinished(worldtest::parseXml(text), KaString::createWithUtf8("made.xml"), true);
        const ResourceBundle asked = controller->requiredResources();
        if (c.builds) {
            EXPECT_TRUE(holds(asked, PACK_GAME_SKY));
            EXPECT_FALSE(holds(asked, PACK_GAME_SNAILS));
        }
        controller->startPostLoading();
        controller->onActivated();
        if (c.builds) {
            EXPECT_TRUE(flow.notices.empty());
            ASSERT_NE(controller->scene, nullptr);
            EXPECT_EQ(controller->scene->objects.candies->count(), 1);
        } else {
            EXPECT_EQ(flow.notices, std::vector<int>{PopupHelper::LEVEL_UNREADABLE});
            EXPECT_EQ(flow.loads, std::vector<std::string>{"Pyx2View"});
        }
    }
}

// The first press on the result screen offers the sign-in once and still goes where it was meant to: no sign-in
// service answers here.
TEST_F(GameControllerTest, AWinStoresTheProgressShowsTheResultAndItsNextButtonMovesOn) {
    open(0, 0);
    play({{30, 200, 200, 440, 200}}, 400);
    const int status = StateHelper::getLevelStatus(0, 0);
    EXPECT_TRUE(status & StateHelper::WON);
    EXPECT_EQ((status & StateHelper::STARS_MASK) >> StateHelper::STARS_SHIFT, 3);
    EXPECT_TRUE(StateHelper::getLevelStatus(0, 1) & StateHelper::UNLOCKED);
    ASSERT_NE(controller->resultScreen, nullptr);
    EXPECT_TRUE(controller->resultShown);
    EXPECT_TRUE(flow.simpleLoads.empty());
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_APPLE_GAMECENTER_POPUP_SHOWN));

    controller->resultScreen->onButtonPressed(Pyx3ResultScreen::NEXT_LEVEL);
    EXPECT_TRUE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_APPLE_GAMECENTER_POPUP_SHOWN));
    EXPECT_EQ(prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL), 1);
    EXPECT_EQ(flow.simpleLoads, std::vector<std::string>{"GameController"});
    EXPECT_TRUE(controller->deleteOnDeactivation);
}

// The "short" names of a shipped level list (the index or the picker's list), in order.
std::vector<std::string> shippedLevelNames(const char* list) {
    std::vector<std::string> names;
    XMLNode* root = worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/" + list);
    if (!root) {
        return names;
    }
    auto add = [&names](XMLNode* entry) {
        if (KaString* name = entry ? entry->stringAttr(KaString::createWithUtf8("short"), nullptr) : nullptr) {
            names.push_back(name->getUtf8());
        }
    };
    // The picker's list names its entries at the top; the index, inside its packs.
    for (XMLNode* child : *root->children()) {
        if (child) {
            add(child);
            for (XMLNode* entry : *child->children()) {
                add(entry);
            }
        }
    }
    return names;
}

// Finishing after the last level of the index's last pack goes to the map and stores no pack that does not exist.
TEST_F(GameControllerTest, TheLastLevelFinishesOnTheMap) {
    const auto packs = levelplay::indexedLevels(BRIX_BUNDLE_SOURCES);
    ASSERT_FALSE(packs.empty());
    const int lastPack = static_cast<int>(packs.size()) - 1;
    const int last = static_cast<int>(packs.back().size()) - 1;
    ASSERT_GE(last, 0);
    open(lastPack, last);
    controller->onFinish(GameState::FINISH_NEXT_LEVEL);
    EXPECT_EQ(prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK), lastPack);
    EXPECT_EQ(prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL), last);
    EXPECT_EQ(flow.loads, std::vector<std::string>{"Pyx2View"});
    EXPECT_TRUE(flow.simpleLoads.empty());
}

// A win is told to the event bus and to the map (the level passed), counted, and opens the next level by the
// game's table: the next of the pack, the first of the next pack, or after the very last level the outro.
TEST_F(GameControllerTest, AWinOpensTheNextLevelByTheGamesTable) {
    const std::vector<PackMetainfo>& packs = GameMetainfo::defaultInfo().packs;
    ASSERT_GE(packs.size(), 2u);
    const int lastPack = static_cast<int>(packs.size()) - 1;
    const int lastOfFirst = static_cast<int>(packs[0].levels.size()) - 1;
    const int lastOfLast = static_cast<int>(packs.back().levels.size()) - 1;
    struct Case {
        int pack, level;
        int openedPack, openedLevel; // -1: none
        bool outro;
    };
    const Case cases[] = {
        {0, 2, 0, 3, false},
        {0, lastOfFirst, 1, 0, false},
        {lastPack, lastOfLast, -1, -1, true},
    };
    open(0, 0);
    std::vector<Events::LevelWon> posted;
    SubscriptionHandle subscription =
        sharedEventBus().subscribe<Events::LevelWon>([&](Events::LevelWon e) { posted.push_back(e); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pack) + "-" + std::to_string(c.level));
        prefs->setIntForKey(c.pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        prefs->setIntForKey(c.level, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
        prefs->setBooleanForKey(false, Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO, false);
        posted.clear();
        controller->onWin();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].pack, c.pack);
        EXPECT_EQ(posted[0].level, c.level);
        EXPECT_FALSE(posted[0].alreadyWon);
        EXPECT_EQ(CommonProps::COMMON_NEW_LEVEL_PASSED.get(), LevelId(c.pack, c.level + 1).asString());
        EXPECT_EQ(prefs->getIntForKey(prefsIntIntKey(Pyx2Preferences::PREFS_TIMES_WON, c.pack, c.level)), 1);
        if (c.openedPack >= 0) {
            EXPECT_TRUE(StateHelper::getLevelStatus(c.openedPack, c.openedLevel) & StateHelper::UNLOCKED);
        }
        EXPECT_EQ(prefs->getBooleanForKey(Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO), c.outro);
        controller->hideMenu(true);
    }
    // Won again: the map has nothing new to present, and the count goes on.
    CommonProps::COMMON_NEW_LEVEL_PASSED.set("");
    prefs->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    prefs->setIntForKey(2, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    posted.clear();
    controller->onWin();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].alreadyWon);
    EXPECT_EQ(CommonProps::COMMON_NEW_LEVEL_PASSED.get(), "");
    EXPECT_EQ(prefs->getIntForKey(prefsIntIntKey(Pyx2Preferences::PREFS_TIMES_WON, 0, 2)), 2);
}

TEST(MusicFader, RampsTheVolumeOverTheirTimesAndStop) {
    struct Case {
        MusicFader::Ramp ramp;
        float after;
        float volume;
        bool running;
    };
    const Case cases[] = {
        {MusicFader::TO_HALF, 0.5f, 0.75f, true},     {MusicFader::TO_HALF, 1.0f, 0.5f, false},
        {MusicFader::FROM_HALF, 0.25f, 0.625f, true}, {MusicFader::FADE_OUT, 0.15f, 0.5f, true},
        {MusicFader::FADE_OUT, 0.5f, 0.0f, false},    {MusicFader::FADE_IN, 0.3f, 1.0f, false},
    };
    for (const Case& c : cases) {
        MusicFader* fader = MusicFader::create();
        fader->play(c.ramp);
        for (float t = 0; t < c.after - 1e-4f; t += 0.05f) {
            fader->update(0.05f);
        }
        EXPECT_NEAR(fader->volume, c.volume, 1e-3f) << c.ramp << " after " << c.after;
        EXPECT_EQ(fader->isRunning(c.ramp), c.running) << c.ramp << " after " << c.after;
    }
}

// Keeps a scene alive while a test compares it with the one that replaces it: freed, its address could be handed to
// the new scene (only AddressSanitizer's quarantine keeps it apart).
class KeptOldScene {
public:
    explicit KeptOldScene(GameScene* scene) : scene(scene) { retain(scene); }
    ~KeptOldScene() { release(scene); }
    KeptOldScene(const KeptOldScene&) = delete;
    KeptOldScene& operator=(const KeptOldScene&) = delete;
    GameScene* const scene;
};

TEST_F(GameControllerTest, ALossRestartsTheLevelWithANewScene) {
    open(0, 0);
    const KeptOldScene first(controller->scene);
    // Swiping the hero's side of the level away: the hero is never fed, so push the candy off by cutting nothing
    // and losing through the hero's own report.
    controller->scene->objects.firstHero()->candyLost();
    play({}, 120);
    EXPECT_NE(controller->scene, first.scene);
    EXPECT_EQ(controller->scene->objects.candies->count(), 1);
    EXPECT_FALSE(controller->scene->levelFinished);
    EXPECT_EQ(GameState::instance()->restartCount, 1);
}

// Counts the losses the game state hears.
class LossCount : public GameStateDelegate {
public:
    LossCount() { GameState::instance()->addDelegate(this); }
    ~LossCount() override { GameState::instance()->removeDelegate(this); }
    void onLose() override { ++losses; }
    int losses = 0;
};

// In a window of any shape the first level waits for the player: untouched for ten seconds, nothing is lost and the
// level is not restarted. Wide windows show more beside the level, tall ones more above and below it.
TEST_F(GameControllerTest, TheFirstLevelWaitsForThePlayerInWideAndTallWindows) {
    const struct {
        const char* window;
        float width, height;
    } windows[] = {{"640x960", 640, 960}, {"1280x720", 1280, 720}, {"900x400", 900, 400}, {"360x900", 360, 900}};
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(w.width, w.height);
        ScreenSizeMgr::calculateScreenVariables();
        releaseAndNull(controller);
        LossCount heard;
        open(0, 0);
        GameScene* scene = controller->scene;
        play({}, 600);
        EXPECT_EQ(heard.losses, 0);
        EXPECT_EQ(controller->scene, scene);
        EXPECT_FALSE(controller->scene->levelFinished);
        EXPECT_EQ(controller->scene->objects.candies->count(), 1);
    }
}

// A press of an ability button is journaled as a fraction of the full screen, and the HUD keeps its buttons at the
// window's bottom left corner: in a window of another shape than the recording's, each press's hint stood beside its
// button, or on the other ability's. Every shipped journal with presses, replayed in three window shapes: each press
// that shows a hint shows it on the button the moves file presses, as the HUD places that button now.
TEST_F(GameControllerTest, EveryPressHintOfTheShippedJournalsStandsOnItsButtonInEveryWindowShape) {
    const struct {
        const char* window;
        float width, height;
    } windows[] = {{"480x720", 480, 720}, {"1280x720", 1280, 720}, {"2560x1080", 2560, 1080}};
    // The shipped levels whose plays press a button, by pack and level.
    struct PressLevel {
        int pack, level;
        std::string file;
        levelplay::Moves moves;
    };
    std::vector<PressLevel> levels;
    // The HUD's layout, which places the buttons, without the game's pictures.
    levelplay::HudLayoutStandIn layout;
    // The level files by the index the controller's loader reads (its packs count from 1).
    open(0, 0);
    ASSERT_NE(controller->loader, nullptr);
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    for (size_t pack = 0; pack < info.packs.size(); ++pack) {
        for (size_t level = 0; level < info.packs[pack].levels.size(); ++level) {
            KaString* name = controller->loader->getMapName(static_cast<int>(pack) + 1, static_cast<int>(level));
            PressLevel row{static_cast<int>(pack), static_cast<int>(level), name ? name->getUtf8() : "", {}};
            std::string error;
            if (row.file.empty() ||
                !levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, row.file), &row.moves, &error) ||
                row.moves.presses.empty()) {
                continue;
            }
            levels.push_back(std::move(row));
        }
    }
    releaseAndNull(controller);
    KaAutoReleasePool::instance()->clearPool(true);
    ASSERT_GE(levels.size(), 20u);
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    std::vector<int> hintsPerWindow;
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(w.width, w.height);
        ScreenSizeMgr::calculateScreenVariables();
        int hints = 0;
        for (const PressLevel& l : levels) {
            SCOPED_TRACE(l.file);
            open(l.pack, l.level);
            SecureProps::SS_HINTS.get();
            SecureProps::SS_HINTS.set(1);
            controller->onGameHudEvent(GameHud::HINT);
            ASSERT_TRUE(controller->scene->replayMode);
            int lastPress = 0;
            for (const levelplay::Press& p : l.moves.presses) {
                lastPress = std::max(lastPress, p.atStep);
            }
            int shown = 0;
            for (int frame = 0; frame < 3000 && controller->scene->frameCounter <= lastPress; ++frame) {
                GameScene* scene = controller->scene;
                if (scene->currentHint && scene->replayPaused) {
                    const Vector at(scene->currentHint->x, scene->currentHint->y);
                    for (const levelplay::Press& p : l.moves.presses) {
                        if (p.atStep != scene->frameCounter) {
                            continue;
                        }
                        ++shown;
                        ASSERT_LT(static_cast<size_t>(p.ability), controller->hud->abilityButtons.size());
                        // Where the element tree puts the button's centre (its pictures are not loaded here).
                        BaseElement* button = controller->hud->abilityButtons[static_cast<size_t>(p.ability)];
                        calculateTopLeft(button, true);
                        const Vector centre(button->drawX + button->width / 2, button->drawY + button->height / 2);
                        EXPECT_GT(centre.y, ScreenSizeMgr::SCREEN.y / 2) << "the HUD's layout did not read";
                        EXPECT_LT(std::hypot(at.x - centre.x, at.y - centre.y), 2.0f)
                            << "the hint of the press at step " << p.atStep << " stands at (" << at.x << ", " << at.y
                            << "), button " << p.ability << " at (" << centre.x << ", " << centre.y << ")";
                    }
                    // Answered where it shows, as the player would.
                    scene->processTouchDown(at.x, at.y, 0);
                    scene->processTouchUp(at.x, at.y, 0);
                }
                controller->update(GameScene::kStep);
            }
            EXPECT_GE(shown, 1) << "no press of the level showed its hint";
            hints += shown;
            releaseAndNull(controller);
            KaAutoReleasePool::instance()->clearPool(true);
        }
        hintsPerWindow.push_back(hints);
    }
    // The same hints in every shape: the buttons keep their spacing, so no press's hint is dropped for another's.
    EXPECT_EQ(hintsPerWindow[0], hintsPerWindow[1]);
    EXPECT_EQ(hintsPerWindow[0], hintsPerWindow[2]);
}

// What each start heard from the game state.
class StartReasons : public GameStateDelegate {
public:
    StartReasons() { GameState::instance()->addDelegate(this); }
    ~StartReasons() override { GameState::instance()->removeDelegate(this); }
    void onStart(int32_t reason) override { reasons.push_back(reason); }
    std::vector<int32_t> reasons;
};

// Every restart goes through the root's switch from the level to itself, and the attempt it starts hears the
// reason the restart names (a hint replay is not a plain new attempt); during a switch a restart is ignored.
TEST_F(GameControllerTest, ARestartShowsTheLevelAgainThroughTheRootWithItsStartReason) {
    struct Case {
        GameState::RestartReason restart;
        int32_t start;
    };
    const Case cases[] = {
        {GameState::RESTART_HUD, GameState::START_SAME_LEVEL},
        {GameState::RESTART_PAUSE, GameState::START_SAME_LEVEL},
        {GameState::RESTART_AUTO, GameState::START_SAME_LEVEL},
        {GameState::RESTART_HINT, GameState::START_HINT_REPLAY},
    };
    open(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restart);
        flow.shownAgain.clear();
        StartReasons heard;
        const KeptOldScene before(controller->scene);
        GameState::instance()->onRestart(c.restart);
        EXPECT_EQ(flow.shownAgain, std::vector<std::string>{"GameController"});
        EXPECT_EQ(heard.reasons, std::vector<int32_t>{c.start});
        EXPECT_NE(controller->scene, before.scene);
    }
    flow.switchingNow = true;
    flow.shownAgain.clear();
    const KeptOldScene before(controller->scene);
    const int losses = prefs->getIntForKey(Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER);
    controller->onGameHudEvent(GameHud::RESTART);
    EXPECT_TRUE(flow.shownAgain.empty());
    EXPECT_EQ(controller->scene, before.scene);
    EXPECT_EQ(prefs->getIntForKey(Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER), losses);
}

// A restart in a later frame, when the loader alone holds the level's file name: the picker that reloads it still
// remembers that name as the last loaded (it used to write the name the loader had just let go).
TEST_F(GameControllerTest, ARestartInALaterFrameRemembersTheLevelFileItReloads) {
    open(0, 0);
    ASSERT_NE(controller->picker, nullptr);
    const std::string file = controller->loader->getCurrentFileName()->getUtf8();
    KaAutoReleasePool::instance()->clearPool(true);
    // The old scene is let go as in the game (kept, it could keep the name alive): the restart is counted instead.
    const int restarts = GameState::instance()->restartCount;
    controller->onGameHudEvent(GameHud::PAUSE);
    controller->onPauseScreenEvent(PauseScreen::RESTART);
    EXPECT_EQ(GameState::instance()->restartCount, restarts + 1);
    KaString* remembered = prefs->getStringForKey(KaString::createWithAscii(KaMapPickerView::kLastLoadedMap));
    ASSERT_NE(remembered, nullptr);
    EXPECT_EQ(remembered->getUtf8(), file);
}

TEST_F(GameControllerTest, HudPausesAndThePauseScreenResumesRestartsAndExits) {
    open(0, 0);
    // The buttons' own presses (their touches are tried over the drawn bundle in the HUD's tests).
    controller->hud->onButtonPressed(GameHud::PAUSE);
    EXPECT_TRUE(controller->paused);
    EXPECT_TRUE(controller->pauseScreen->isShown());
    EXPECT_FALSE(controller->scene->updateable);
    // The menu heard the press: its next one brings a new promo banner.
    EXPECT_TRUE(controller->pauseScreen->firstPause);

    controller->pauseScreen->onButtonPressed(PauseScreen::RESUME);
    EXPECT_FALSE(controller->paused);
    EXPECT_FALSE(controller->pauseScreen->isShown());
    EXPECT_TRUE(controller->scene->updateable);

    const KeptOldScene before(controller->scene);
    controller->onGameHudEvent(GameHud::PAUSE);
    controller->onPauseScreenEvent(PauseScreen::RESTART);
    EXPECT_NE(controller->scene, before.scene);
    EXPECT_FALSE(controller->paused);

    controller->onGameHudEvent(GameHud::PAUSE);
    EXPECT_TRUE(env.sounds->paused);
    controller->onPauseScreenEvent(PauseScreen::EXIT);
    EXPECT_EQ(flow.loads, std::vector<std::string>{"Pyx2View"});
    // Leaving for the map lets the sound go on there.
    controller->onDeactivated();
    EXPECT_FALSE(env.sounds->paused);
}

// The interstitials hear of every restart before it runs, and a pause's cover is lifted for the action.
TEST_F(GameControllerTest, RestartsAndLossesAreToldToTheInterstitialsFirst) {
    open(0, 0);
    std::vector<int> heard;
    std::vector<std::string> restarts;
    int byPlayer = 0, losses = 0, pauses = 0;
    controller->interstitialEvent = [&](int event) { heard.push_back(event); };
    SubscriptionHandle a =
        sharedEventBus().subscribe<Events::Restart>([&](Events::Restart e) { restarts.push_back(e.reason); });
    SubscriptionHandle b =
        sharedEventBus().subscribe<Events::LevelRestartedByPlayer>([&](Events::LevelRestartedByPlayer) { ++byPlayer; });
    SubscriptionHandle c = sharedEventBus().subscribe<Events::LevelLose>([&](Events::LevelLose) { ++losses; });
    SubscriptionHandle d =
        sharedEventBus().subscribe<Events::PauseButtonPressed>([&](Events::PauseButtonPressed) { ++pauses; });
    controller->onGameHudEvent(GameHud::RESTART);
    controller->onGameHudEvent(GameHud::PAUSE);
    ASSERT_TRUE(controller->menuShown);
    controller->onPauseScreenEvent(PauseScreen::RESTART);
    EXPECT_FALSE(controller->menuShown);
    controller->onLose();
    EXPECT_EQ(heard, (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(controller->deferredRestartReason, GameState::RESTART_AUTO);
    controller->update(GameScene::kStep);
    // The analytics hear the two restarts by the player and the automatic one after the loss.
    EXPECT_EQ(restarts, (std::vector<std::string>{"restart", "restart", "autorestart"}));
    EXPECT_EQ(byPlayer, 2);
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(pauses, 1);
}

// A house interstitial asked for while an action leaves the attempt waits for the next attempt and comes at its
// first update; a new level drops it; with no banner to show, the policy's count starts again.
TEST_F(GameControllerTest, AHouseInterstitialWaitsForTheNextAttempt) {
    open(0, 0);
    HouseInterstitialLogic::setEventsWithoutAds(7);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool pending;
        bool atNextStart;
    };
    const Step steps[] = {
        {"asked", [&] { controller->requestHouseInterstitial(); }, true, false},
        {"an action leaves", [&] { controller->processAdEventAndContinue(8, [] {}); }, false, true},
        {"the next attempt", [&] { controller->onStart(GameState::START_NEXT_LEVEL); }, true, false},
        {"its first update", [&] { controller->update(GameScene::kStep); }, false, false},
        {"asked again", [&] { controller->requestHouseInterstitial(); }, true, false},
        {"and left", [&] { controller->processAdEventAndContinue(9, [] {}); }, false, true},
        {"a new level", [&] { controller->onStart(GameState::START_NEW_LEVEL); }, false, false},
    };
    controller->interstitialEvent = [](int) {};
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(s.pending, controller->interstitialPending) << s.what;
        EXPECT_EQ(s.atNextStart, GameController::interstitialAtNextStart) << s.what;
    }
    EXPECT_EQ(0, HouseInterstitialLogic::eventsWithoutAds()) << "no banner: the count starts again";
    EXPECT_EQ(nullptr, controller->getChildWithName(KaString::createWithAscii("interstitial")));
}

// The menu's toggles switch the sound manager's effects and music; music switched back on restarts the level's
// track when the menu goes.
TEST_F(GameControllerTest, ThePauseMenuTogglesSwitchEffectsAndMusic) {
    open(0, 0);
    env.sounds->state = AUDIO_MASTER | AUDIO_EFFECTS | AUDIO_MUSIC;
    controller->onGameHudEvent(GameHud::PAUSE);
    controller->onPauseScreenEvent(PauseScreen::SOUND);
    EXPECT_FALSE(env.sounds->isEnabled(AUDIO_EFFECTS));
    EXPECT_TRUE(env.sounds->isEnabled(AUDIO_MUSIC));
    controller->onPauseScreenEvent(PauseScreen::MUSIC);
    EXPECT_FALSE(env.sounds->isEnabled(AUDIO_MUSIC));
    controller->onPauseScreenEvent(PauseScreen::MUSIC);
    EXPECT_TRUE(env.sounds->isEnabled(AUDIO_MUSIC));
    ASSERT_GE(controller->musicTrack, 0);
    env.sounds->played.clear();
    controller->onPauseScreenEvent(PauseScreen::RESUME);
    EXPECT_EQ(env.sounds->played, std::vector<int>{controller->musicTrack});
    // Without a change the track is left alone.
    env.sounds->played.clear();
    controller->onGameHudEvent(GameHud::PAUSE);
    env.sounds->played.clear();
    controller->onPauseScreenEvent(PauseScreen::RESUME);
    EXPECT_TRUE(env.sounds->played.empty());
}

// Back pauses a running level, resumes a paused one, and leaves the result screen for the map.
TEST_F(GameControllerTest, BackPausesResumesAndLeavesTheResultForTheMap) {
    open(0, 0);
    EXPECT_TRUE(controller->processButtonDown(KA_BUTTON_BACK));
    EXPECT_TRUE(controller->paused);
    EXPECT_TRUE(controller->processButtonDown(KA_BUTTON_BACK));
    EXPECT_FALSE(controller->paused);
    play({{30, 200, 200, 440, 200}}, 400);
    ASSERT_TRUE(controller->resultShown);
    EXPECT_TRUE(controller->processButtonDown(KA_BUTTON_BACK));
    EXPECT_EQ(flow.loads, std::vector<std::string>{"Pyx2View"});
}

// The picker lists the bundle's levels (never the design document) and any of them loads into the game view.
TEST_F(GameControllerTest, TheLevelPickerListsAndLoadsTheBundleLevels) {
    open(0, 0);
    Pyx2MapPickerController* picker = controller->picker;
    ASSERT_NE(picker, nullptr);
    picker->onButtonPressed(KaMapPickerView::REFRESH);
    const std::vector<std::string> listed = shippedLevelNames("allmaps.xml");
    ASSERT_GE(listed.size(), 5u);
    EXPECT_EQ(picker->entryNames(), listed);
    // Sorting takes the list's order, then the names' order.
    picker->onButtonPressed(KaMapPickerView::SORT);
    EXPECT_EQ(picker->entryNames(), listed);
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    picker->onButtonPressed(KaMapPickerView::SORT);
    EXPECT_EQ(picker->entryNames(), sorted);

    const KeptOldScene before(controller->scene);
    // The entry of "ropes_and_stars.xml", pressed and released.
    const int index = static_cast<int>(std::find(sorted.begin(), sorted.end(), "ropes_and_stars.xml") - sorted.begin());
    ASSERT_EQ(picker->entryNames().at(index), "ropes_and_stars.xml");
    MapPickerElement* entry = picker->entries->objectAt(index);
    picker->processTouchDown(entry->x + 5, entry->y + 5, 0);
    picker->processTouchUp(entry->x + 5, entry->y + 5, 0);
    EXPECT_NE(controller->scene, before.scene);
    EXPECT_EQ(controller->scene->objects.grabs->count(), 3);
    EXPECT_EQ(controller->hud->stars, 3);
    // The last level picked is remembered.
    picker->onButtonPressed(KaMapPickerView::LOAD_LAST);
    EXPECT_EQ(controller->scene->objects.grabs->count(), 3);
}

} // namespace
