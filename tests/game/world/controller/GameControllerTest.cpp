// The game controller over the shipped levels: the loading protocol, a won level's progression and the move to the
// next level, the loss's automatic restart with a rebuilt view, and the HUD and pause buttons.

#include "game/world/controller/GameController.h"
#include "common/classes/Local/General/ScreenFlow.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/elements/GameElementFactory.h"
#include "game/resources/ResourcePacks.h"
#include "kaframework/core/Preferences.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using playtest::Swipe;

// Writes down what the level asks of the root controller.
class RecordingFlow : public ScreenFlow {
public:
    void loadView(int id, KaDictionary*, Pyx2View* view) override {
        loads.push_back(view ? view->className() : std::to_string(id));
    }
    KaDictionary* getLoadingParams() override { return nullptr; }
    void setLoadingParams(KaDictionary*) override {}
    void showSimpleLoading(Pyx2View* next) override { simpleLoads.push_back(next ? next->className() : "null"); }
    Pyx2View* createGameView() override { return GameController::create(); }
    Pyx2View* createMapView() override { return Pyx2View::create(); }
    std::vector<std::string> loads;
    std::vector<std::string> simpleLoads;
};

class GameControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        prefs = env.preferences();
        // A bundle of the shipped levels and design document.
        const fs::path bundle = brixtest::homePath("bundle");
        fs::create_directories(bundle / "maps");
        for (const auto& entry : fs::directory_iterator(fs::path(BRIX_BUNDLE_SOURCES) / "levels")) {
            fs::copy_file(entry.path(), bundle / "maps" / entry.path().filename());
        }
        fs::copy_file(fs::path(BRIX_BUNDLE_SOURCES) / "!_MasterGameDesignDocument.xml",
                      bundle / "maps" / "!_MasterGameDesignDocument.xml");
        setenv("BRIX_BUNDLE", bundle.c_str(), 1);
        ASSERT_TRUE(worldtest::useDesignDocument((bundle / "maps" / "!_MasterGameDesignDocument.xml").string()));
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
            for (const Swipe& s : swipes) {
                const int into = step - s.atStep;
                if (into < 0 || into > s.steps) {
                    continue;
                }
                const float f = static_cast<float>(into) / static_cast<float>(s.steps);
                const float x = s.x1 + f * (s.x2 - s.x1), y = s.y1 + f * (s.y2 - s.y1);
                if (into == 0) {
                    controller->scene->processTouchDown(x, y, 0);
                } else {
                    controller->scene->processTouchMove(x, y, 0);
                    if (into == s.steps) {
                        controller->scene->processTouchUp(x, y, 0);
                    }
                }
            }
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
    open(0, 0);
    EXPECT_TRUE(holds(resources, PACK_GAME));
    EXPECT_TRUE(holds(resources, PACK_GAME_SKY));
    EXPECT_FALSE(holds(resources, PACK_GAME_SNAILS));
    EXPECT_EQ(controller->scene->candies->count(), 1);
    EXPECT_EQ(controller->hud->stars, 1);
    EXPECT_EQ(controller->id(), 2);
}

TEST_F(GameControllerTest, AWinStoresTheProgressAndMovesToTheNextLevelOfThePack) {
    open(0, 0);
    play({{30, 200, 200, 440, 200}}, 400);
    const int status = StateHelper::getLevelStatus(0, 0);
    EXPECT_TRUE(status & StateHelper::WON);
    EXPECT_EQ((status & StateHelper::STARS_MASK) >> StateHelper::STARS_SHIFT, 1);
    EXPECT_TRUE(StateHelper::getLevelStatus(0, 1) & StateHelper::UNLOCKED);
    EXPECT_EQ(prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL), 1);
    EXPECT_EQ(flow.simpleLoads, std::vector<std::string>{"GameController"});
    EXPECT_TRUE(controller->deleteOnDeactivation);
}

// Finishing after the last level of the last pack goes to the map and stores no pack that does not exist.
TEST_F(GameControllerTest, TheLastLevelFinishesOnTheMap) {
    open(0, 4);
    controller->onFinish(GameState::FINISH_NEXT_LEVEL);
    EXPECT_EQ(prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK), 0);
    EXPECT_EQ(prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL), 4);
    EXPECT_EQ(flow.loads, std::vector<std::string>{"Pyx2View"});
    EXPECT_TRUE(flow.simpleLoads.empty());
}

TEST_F(GameControllerTest, ALossRestartsTheLevelWithANewScene) {
    open(0, 0);
    GameScene* first = controller->scene;
    retain(first);
    // Swiping the hero's side of the level away: the hero is never fed, so push the candy off by cutting nothing
    // and losing through the hero's own report.
    controller->scene->firstHero()->candyLost();
    play({}, 120);
    EXPECT_NE(controller->scene, first);
    EXPECT_EQ(controller->scene->candies->count(), 1);
    EXPECT_FALSE(controller->scene->levelFinished);
    EXPECT_EQ(GameState::instance()->restartCount, 1);
    release(first);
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

    GameScene* before = controller->scene;
    controller->onGameHudEvent(GameHud::PAUSE);
    controller->onPauseScreenEvent(PauseScreen::RESTART);
    EXPECT_NE(controller->scene, before);
    EXPECT_FALSE(controller->paused);

    controller->onGameHudEvent(GameHud::PAUSE);
    controller->onPauseScreenEvent(PauseScreen::EXIT);
    EXPECT_EQ(flow.loads, std::vector<std::string>{"Pyx2View"});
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

// The picker lists the bundle's levels (never the design document) and any of them loads into the game view.
TEST_F(GameControllerTest, TheLevelPickerListsAndLoadsTheBundleLevels) {
    open(0, 0);
    Pyx2MapPickerController* picker = controller->picker;
    ASSERT_NE(picker, nullptr);
    picker->onButtonPressed(KaMapPickerView::REFRESH);
    EXPECT_EQ(picker->entryNames(),
              (std::vector<std::string>{"candy_one_rope.xml", "candy_two_ropes.xml", "ropes_and_stars.xml",
                                        "grab_catches_candy.xml", "cut_order.xml"}));
    picker->onButtonPressed(KaMapPickerView::SORT);
    EXPECT_EQ(picker->entryNames().front(), "candy_one_rope.xml");
    picker->onButtonPressed(KaMapPickerView::SORT);
    EXPECT_EQ(picker->entryNames()[2], "cut_order.xml");

    GameScene* before = controller->scene;
    // The entry of "ropes_and_stars.xml", pressed and released.
    const int index = 4;
    ASSERT_EQ(picker->entryNames()[index], "ropes_and_stars.xml");
    MapPickerElement* entry = picker->entries->objectAt(index);
    picker->processTouchDown(entry->x + 5, entry->y + 5, 0);
    picker->processTouchUp(entry->x + 5, entry->y + 5, 0);
    EXPECT_NE(controller->scene, before);
    EXPECT_EQ(controller->scene->grabs->count(), 3);
    EXPECT_EQ(controller->hud->stars, 3);
    // The last level picked is remembered.
    picker->onButtonPressed(KaMapPickerView::LOAD_LAST);
    EXPECT_EQ(controller->scene->grabs->count(), 3);
}

} // namespace
