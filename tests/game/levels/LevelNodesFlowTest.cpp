// From the level nodes: the game as the window runs it (map, game screen, result screen) over the test bundle with
// the shipped levels and journals. Level k of a pack is opened from its node and won by its hint journal on the game
// screen, the result screen leads back to the map, and there node k + 1 is open and leads to the index's next level.

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/game/GameController.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "game/screens/root/GameScreens.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/TempHome.h"
#include "tools/level-tool/LevelPlay.h"

#include <gtest/gtest.h>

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
