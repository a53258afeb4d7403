// From the level nodes: the game as the window runs it (map, game screen, result screen) over the test bundle with
// the shipped levels and journals. Level k of a pack is opened from its node and won by its hint journal on the game
// screen, the result screen leads back to the map, and there node k + 1 is open and leads to the index's next level.
// A level from its node is also left for the map through the pause menu, tapped as a player taps it.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/game/GameController.h"
#include "game/screens/game/GameHud.h"
#include "game/screens/game/PauseScreen.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "game/screens/root/GameScreens.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/game/screens/root/ScreenShapes.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/TempHome.h"
#include "tools/element-convert/XmlToSerialized.h"
#include "tools/level-tool/LevelPlay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

class LevelNodesFlow : public mapviewtest::MapViewFlow {
protected:
    void SetUp() override {
        MapViewFlow::SetUp();
        ASSERT_TRUE(worldtest::useShippedLevels(BRIX_BUNDLE_SOURCES, brixtest::homePath("map-bundle")));
        installGameScreens();
        packs = levelplay::indexedLevels(BRIX_BUNDLE_SOURCES);
        ASSERT_EQ(packs.size(), 5u);
    }
    void TearDown() override {
        if (GameState::instance()) {
            GameState::instance()->removeDelegate(&outcome);
        }
        MapViewFlow::TearDown();
    }

    GameController* game() {
        View* view = root->getView(VIEW_GAME);
        return view ? dynamic_cast<GameController*>(view) : nullptr;
    }
    std::string levelOnScreen() {
        GameController* g = game();
        return g && g->scene ? g->scene->levelFileName : "";
    }

    // The level on the game screen won by the bundle's journal as the hint plays it, the hints answered by a tap
    // on them; then the result screen's way to the map.
    void winByJournalThenMap() {
        GameController* g = game();
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->scene, nullptr);
        GameScene* scene = g->scene;
        ASSERT_TRUE(scene->hasHintJournal()) << scene->levelFileName;
        GameState::instance()->addDelegate(&outcome);
        outcome = levelplay::Outcome();
        scene->switchToPowers(1);
        ASSERT_TRUE(scene->replayMode) << scene->levelFileName;
        for (int i = 0; i < 6000 && outcome.wins == 0 && outcome.losses == 0; ++i) {
            if (scene->currentHint && scene->replayPaused) {
                const float x = scene->currentHint->x, y = scene->currentHint->y;
                scene->processTouchDown(x, y, 0);
                scene->processTouchUp(x, y, 0);
            }
            frame();
        }
        GameState::instance()->removeDelegate(&outcome);
        ASSERT_EQ(outcome.wins, 1) << scene->levelFileName;
        ASSERT_TRUE(runUntil([&] { return g->resultShown; })) << "no result screen";
        run(1);
        g->onResultScreenEvent(Pyx3ResultScreen::LEVEL_SELECT);
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); })) << "the result screen does not lead to the map";
    }

    MapView* map() {
        View* view = root->getView(VIEW_MAP);
        return view ? dynamic_cast<MapView*>(view) : nullptr;
    }

    // The node of the pack's level (1-based) opens the index's level.
    void nodeLeadsToItsLevel(int pack, int level) {
        MapView* m = map();
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->book, nullptr);
        auto found = m->book->levelNodes.find(LevelId(pack, level));
        ASSERT_NE(found, m->book->levelNodes.end()) << "no node " << level << " in pack " << pack;
        EXPECT_NE(LevelRegistry().levelInfo(LevelId(pack, level)).state, LevelInfo::LOCKED);
        const Vector p = onScreen(found->second);
        BaseElement* layer = m->scrollContainer->container;
        layer->processTouchDown(p.x, p.y, 0);
        layer->processTouchUp(p.x, p.y, 0);
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); })) << "node " << level << " leads nowhere";
        EXPECT_EQ(levelOnScreen(), packs[static_cast<size_t>(pack)][static_cast<size_t>(level - 1)]);
    }

    // A later start with the pack's first `won` levels won and the next one open, on the pack's page of the map.
    void startWithWon(int pack, int won) {
        launch();
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
        ASSERT_NE(Preferences::instance, nullptr);
        for (int p = 0; p <= pack; ++p) {
            StateHelper::setPackStatus(p, StateHelper::PACK_OPEN);
        }
        for (int level = 0; level < won; ++level) {
            StateHelper::setLevelStatus(pack, level, StateHelper::UNLOCKED | StateHelper::WON | (3 << 3));
        }
        StateHelper::setLevelStatus(pack, won, StateHelper::UNLOCKED);
        CommonProps::COMMON_SHOULD_PLAY_INTRO.set(false);
        // The map opens on the page of the pack played last.
        StateHelper::setLastPlayedPack(pack);
        Preferences::instance->setIntForKey(pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        Preferences::instance->setIntForKey(won, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
        quit();
        launch();
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    }

    // The shipped element trees of these names in the bundle copy, in place of the test bundle's full-screen
    // placeholders: a player's tap reaches the HUD's and the pause menu's buttons at their own places, where over
    // the placeholders the last button made (the HUD's restart or hint button) takes every tap.
    void useShippedTrees(std::initializer_list<const char*> names) {
        namespace fs = std::filesystem;
        for (const char* name : names) {
            std::ifstream in(fs::path(BRIX_BUNDLE_SOURCES) / "elements" / (std::string(name) + ".xml"));
            const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const elementconvert::Result tree = elementconvert::convertXmlText(xml, false);
            ASSERT_TRUE(tree.ok && !tree.bytes.empty()) << name;
            // The copy links the test bundle's files: the link goes, the test bundle stays as it is.
            const fs::path target = fs::path(brixtest::homePath("map-bundle")) / (std::string(name) + ".pb");
            std::error_code error;
            fs::remove(target, error);
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(tree.bytes.data(), static_cast<std::streamsize>(tree.bytes.size()));
            ASSERT_TRUE(out.good()) << "cannot write " << target;
        }
    }

    std::vector<std::vector<std::string>> packs;
    levelplay::Outcome outcome;
};

// The first start plays the first level of pack 0 at once.
TEST_F(LevelNodesFlow, TheFirstLevelWonOpensTheSecondNode) {
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    EXPECT_EQ(levelOnScreen(), packs[0][0]);
    ASSERT_NO_FATAL_FAILURE(winByJournalThenMap());
    nodeLeadsToItsLevel(0, 2);
}

// A level opened from its node, paused by the HUD's pause button and left by the pause menu's map button, both tapped
// as a player taps them: the map comes back and no level starts on the way.
TEST_F(LevelNodesFlow, ThePauseMenusMapButtonLeadsBackToTheMap) {
    ASSERT_NO_FATAL_FAILURE(useShippedTrees({"hud_btn_pause", "hud_btn_restart", "hud_btn_hint", "promo"}));
    ASSERT_NO_FATAL_FAILURE(startWithWon(0, 1));
    ASSERT_NO_FATAL_FAILURE(nodeLeadsToItsLevel(0, 2));
    GameController* g = game();
    ASSERT_TRUE(runUntil([&] { return g->scene && g->scene->updateable; })) << "the level does not start";
    run(1);
    int starts = 0;
    SubscriptionHandle counted = sharedEventBus().subscribe<Events::Start>([&starts](Events::Start) { ++starts; });
    ASSERT_TRUE(g->hud && g->hud->pauseButton);
    playerTap(flowtest::drawnPoint(g->hud->pauseButton, 0.5f, 0.5f));
    ASSERT_TRUE(runUntil([&] { return g->paused && g->pauseScreen && g->pauseScreen->isShown(); }, 60))
        << "the pause button does not pause";
    // The menu's buttons pop in.
    run(1);
    ASSERT_NE(g->pauseScreen->mapButton, nullptr);
    playerTap(flowtest::drawnPoint(g->pauseScreen->mapButton, 0.5f, 0.5f));
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }, 2400)) << "the map does not come back";
    EXPECT_EQ(starts, 0) << "a level started on the way to the map";
    EXPECT_EQ(game(), nullptr) << "the level stays behind the map";
}

// Level k of a pack (1-based; 0 for the last but one) from its node, won, and node k + 1.
struct NodeCase {
    int pack;
    int level;
};

class LevelNodesFlowOfPack : public LevelNodesFlow, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(LevelNodesFlowOfPack, ALevelWonFromItsNodeOpensTheNext) {
    const int pack = GetParam().pack;
    const int count = static_cast<int>(packs[static_cast<size_t>(pack)].size());
    const int level = GetParam().level > 0 ? GetParam().level : count - 1;
    if (level < 1 || level + 1 > count) {
        GTEST_SKIP() << "pack " << pack << " has " << count << " levels so far";
    }
    ASSERT_NO_FATAL_FAILURE(startWithWon(pack, level - 1));
    ASSERT_NO_FATAL_FAILURE(nodeLeadsToItsLevel(pack, level));
    ASSERT_NO_FATAL_FAILURE(winByJournalThenMap());
    nodeLeadsToItsLevel(pack, level + 1);
}

void PrintTo(const NodeCase& c, std::ostream* out) {
    *out << "pack " << c.pack << " level " << c.level;
}

INSTANTIATE_TEST_SUITE_P(Nodes, LevelNodesFlowOfPack,
                         ::testing::Values(NodeCase{1, 1}, NodeCase{2, 1}, NodeCase{3, 1}, NodeCase{4, 1},
                                           NodeCase{0, 0}));

} // namespace
