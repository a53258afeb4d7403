// The hint journals: a play recorded by the main recorder and played back as a hint replay gives the same world at
// every step, the same cuts and the same stars; every shipped level's journal in the bundle wins it with the stars
// its scripted win takes. With BRIX_RECORD_HINTS set to a folder, the recorded journals are written there (the
// bundle's journals are made so: the record_hint_journals target).

#include "common/classes/Local/General/State/CommonProps.h"
#include "game/elements/abilities/AbilityController.h"
#include "game/elements/hint/Curtains.h"
#include "game/elements/hint/TouchableHint.h"
#include "game/world/replay/LwRecorder.h"
#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using playtest::Swipe;

Swipe tapStep(int step, float x, float y) {
    return Swipe{step, x, y, x, y, 1};
}
Swipe acrossAt(int step, float grabX, float grabY, float reach = 120) {
    return Swipe{step, grabX - reach, grabY + 30, grabX + reach, grabY + 30, 3};
}

struct JournalWin {
    const char* file;
    std::vector<Swipe> moves;
    int stars;
    // Steps at which the player presses the first ability's button.
    std::vector<int> presses = {};
};

// The id of the level's first ability; 0 without abilities.
unsigned long firstAbilityId(GameScene* scene) {
    auto* controller = static_cast<AbilityController*>(scene->abilities.get());
    return controller && !controller->descriptors.empty() ? controller->descriptors[0]->id : 0;
}

// A winning play of every shipped level but the dig levels: a dig lands when the terrain's worker delivers it, so
// their play is not the same step for step.
const JournalWin kWins[] = {
    {"candy_one_rope.xml", {{30, 200, 200, 440, 200, 4}}, 1},
    {"candy_two_ropes.xml", {acrossAt(20, 160, 120), acrossAt(155, 480, 120, 200)}, 2},
    {"ropes_and_stars.xml", {acrossAt(20, 520, 140), acrossAt(40, 320, 80), acrossAt(177, 100, 135, 160)}, 2},
    {"grab_catches_candy.xml", {acrossAt(20, 180, 120)}, 1},
    {"cut_order.xml", {acrossAt(20, 120, 160), Swipe{108, 300, 172, 780, 172, 3}}, 1},
    {"bubble_lift.xml", {Swipe{150, 200, 870, 440, 870, 3}}, 2},
    {"bubble_slope.xml", {Swipe{150, 400, 870, 600, 870, 3}, tapStep(460, 211, 306)}, 3},
    {"pump_push.xml", {tapStep(60, 60, 464)}, 2},
    {"pump_swing.xml", {tapStep(50, 40, 400), Swipe{58, 100, 160, 300, 160, 3}}, 2},
    {"teleport_drop.xml", {Swipe{40, 60, 140, 220, 140, 3}}, 2},
    {"teleport_throw.xml", {Swipe{40, 40, 217, 160, 217, 3}}, 2},
    {"walk_to_hero.xml", {acrossAt(20, 140, 160)}, 3},
    {"walk_turn_back.xml", {acrossAt(20, 260, 120)}, 3},
    {"trigger_gate.xml", {acrossAt(20, 320, 100)}, 3},
    {"pin_seesaw.xml", {acrossAt(20, 220, 100)}, 3},
    {"trigger_two_gates.xml", {acrossAt(20, 320, 140, 160)}, 3},
    {"flow_carry.xml", {Swipe{30, 40, 200, 200, 200, 3}}, 3},
    {"flow_lift.xml", {Swipe{30, 60, 915, 220, 915, 3}}, 3},
    {"water_drop.xml", {Swipe{30, 240, 180, 400, 180, 3}}, 3},
    {"water_swing.xml", {Swipe{97, 80, 230, 200, 230, 3}}, 3},
    {"boss_magnet.xml", {Swipe{400, 100, 200, 260, 200, 3}}, 3},
    // Taps on the hero start and end its ability.
    {"ghost_through_shelf.xml", {tapStep(30, 320, 314), tapStep(58, 320, 536)}, 3},
    {"shrink_through_gap.xml", {tapStep(30, 320, 554)}, 2},
    {"fly_to_ledge.xml", {tapStep(30, 320, 820)}, 1},
    {"mouse_to_candy.xml", {tapStep(30, 120, 834)}, 2},
};

constexpr int kJournalMaxSteps = 1200;

struct PlayRun {
    std::vector<uint64_t> hashes;
    int wins = 0;
    int stars = 0;
    int cuts = 0;
    // Hints the player answered.
    int hints = 0;
};

class HintJournalTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!players.empty()) {
            players.back()->tearDown();
        }
    }
    playtest::Player& fresh() {
        if (!players.empty()) {
            players.back()->tearDown();
        }
        players.push_back(std::make_unique<playtest::Player>());
        players.back()->setUp();
        // The cut counter lives in the preferences.
        players.back()->env.preferences();
        CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(0);
        return *players.back();
    }

    // The scripted play, recorded by the main recorder from the level's start.
    PlayRun record(const JournalWin& win, std::string* journal) {
        playtest::Player& player = fresh();
        EXPECT_TRUE(player.load(win.file));
        player.scene->mainRecorder->startRecording(LwRecorder::BY_OBJECT);
        PlayRun run;
        for (; player.step < kJournalMaxSteps && player.outcome.wins + player.outcome.losses == 0; ++player.step) {
            playtest::swipeAt(player.scene, win.moves, player.step);
            if (std::find(win.presses.begin(), win.presses.end(), player.step) != win.presses.end()) {
                player.scene->clickAbility(firstAbilityId(player.scene));
            }
            player.scene->update(GameScene::kStep);
            run.hashes.push_back(worldtest::transformHash(player.scene->world));
        }
        EXPECT_TRUE(player.scene->mainRecorder->serialize(journal));
        return finish(player, run);
    }

    // The journal played as a hint replay; the player answers every hint by tapping on it.
    PlayRun replay(const JournalWin& win, const std::string& journal) {
        playtest::Player& player = fresh();
        EXPECT_TRUE(player.load(win.file));
        EXPECT_TRUE(player.scene->mainRecorder->parse(journal.data(), journal.size()));
        player.scene->switchToPowers(1);
        EXPECT_TRUE(player.scene->replayMode);
        PlayRun run;
        for (int frames = 0; frames < 4 * kJournalMaxSteps && player.outcome.wins + player.outcome.losses == 0;
             ++frames) {
            GameScene* scene = player.scene;
            if (scene->currentHint && scene->replayPaused) {
                const Vector at(scene->currentHint->x, scene->currentHint->y);
                scene->processTouchDown(at.x, at.y, 0);
                scene->processTouchUp(at.x, at.y, 0);
                ++run.hints;
            }
            const int before = scene->frameCounter;
            scene->update(GameScene::kStep);
            if (scene->frameCounter != before) {
                run.hashes.push_back(worldtest::transformHash(scene->world));
            }
        }
        return finish(player, run);
    }

    static PlayRun finish(playtest::Player& player, PlayRun run) {
        run.wins = player.outcome.wins;
        run.stars = player.outcome.stars;
        run.cuts = CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get();
        return run;
    }

    std::vector<std::unique_ptr<playtest::Player>> players;
};

TEST_F(HintJournalTest, ARecordedPlayReplaysStepForStep) {
    const char* out = std::getenv("BRIX_RECORD_HINTS");
    for (const JournalWin& win : kWins) {
        SCOPED_TRACE(win.file);
        std::string journal;
        const PlayRun live = record(win, &journal);
        ASSERT_EQ(live.wins, 1);
        EXPECT_EQ(live.stars, win.stars);
        const PlayRun played = replay(win, journal);
        EXPECT_EQ(played.wins, 1);
        EXPECT_EQ(played.stars, live.stars);
        EXPECT_EQ(played.cuts, live.cuts);
        EXPECT_GT(live.cuts + played.hints, 0);
        EXPECT_GT(played.hints, 0);
        ASSERT_EQ(played.hashes.size(), live.hashes.size());
        for (size_t i = 0; i < live.hashes.size(); ++i) {
            ASSERT_EQ(played.hashes[i], live.hashes[i]) << "step " << i + 1;
        }
        if (out && *out) {
            std::ofstream(std::string(out) + "/" + win.file + ".rep.lw", std::ios::binary) << journal;
        }
    }
}

// A press of an ability's button is in the journal and the replay presses it at the same step; the player's own
// presses during the replay are swallowed.
TEST_F(HintJournalTest, AbilityButtonPressesReplayStepForStep) {
    const JournalWin win{"ghost_through_shelf.xml", {}, 3, {31, 59}};
    std::string journal;
    const PlayRun live = record(win, &journal);
    ASSERT_EQ(live.wins, 1);
    const PlayRun played = replay(win, journal);
    EXPECT_EQ(played.wins, 1);
    EXPECT_EQ(played.stars, live.stars);
    ASSERT_EQ(played.hashes.size(), live.hashes.size());
    for (size_t i = 0; i < live.hashes.size(); ++i) {
        ASSERT_EQ(played.hashes[i], live.hashes[i]) << "step " << i + 1;
    }

    playtest::Player& player = fresh();
    ASSERT_TRUE(player.load(win.file));
    ASSERT_TRUE(player.scene->mainRecorder->parse(journal.data(), journal.size()));
    player.scene->switchToPowers(1);
    ASSERT_TRUE(player.scene->replayMode);
    player.scene->clickAbility(firstAbilityId(player.scene));
    ASSERT_NE(player.scene->abilities, nullptr);
    EXPECT_FALSE(player.scene->abilities->hasActiveAbility());
}

// What the bundle ships: each level's journal, read where the game reads it, wins it with the stars of its play.
TEST_F(HintJournalTest, EveryShippedLevelsJournalWinsIt) {
    for (const JournalWin& win : kWins) {
        SCOPED_TRACE(win.file);
        std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/" + LwRecorder::journalPath(win.file, 0),
                         std::ios::binary);
        ASSERT_TRUE(in.good());
        const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const PlayRun played = replay(win, journal);
        EXPECT_EQ(played.wins, 1);
        EXPECT_EQ(played.stars, win.stars);
    }
}

// The scene reads the journal of the level file it is given from the bundle; a level without one has no hint.
TEST_F(HintJournalTest, TheSceneFindsTheLevelsJournalInTheBundle) {
    playtest::Player& player = fresh();
    setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
    player.scene->levelFileName = "pump_push.xml";
    ASSERT_TRUE(player.load("pump_push.xml"));
    EXPECT_TRUE(player.scene->hasHintJournal());
    // Another level's journal under this level's name is refused.
    player.scene->levelFileName = "pump_swing.xml";
    ASSERT_TRUE(player.load("pump_push.xml"));
    EXPECT_FALSE(player.scene->hasHintJournal());
    player.scene->switchToPowers(1);
    EXPECT_FALSE(player.scene->replayMode);
    player.scene->levelFileName = "no_such_level.xml";
    ASSERT_TRUE(player.load("pump_push.xml"));
    EXPECT_FALSE(player.scene->hasHintJournal());
    unsetenv("BRIX_BUNDLE");
}

// The curtains close when a hint replay starts and open when it stops, also while they are still closing; once
// open they stop drawing.
TEST_F(HintJournalTest, CurtainsCloseOverAReplayAndOpenAfterIt) {
    playtest::Player& player = fresh();
    player.env.resources->addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements",
                                        {{Curtains::kTreeResource, "hint_firefly"}});
    ASSERT_TRUE(player.load("pump_push.xml"));
    GameScene* scene = player.scene;
    ASSERT_NE(scene->curtains, nullptr);
    EXPECT_EQ(scene->curtains->active, 0);
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/" + LwRecorder::journalPath("pump_push.xml", 0),
                     std::ios::binary);
    const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int stepsBeforeStop : {60, 3}) {
        SCOPED_TRACE(stepsBeforeStop);
        ASSERT_TRUE(scene->mainRecorder->parse(journal.data(), journal.size()));
        scene->switchToPowers(1);
        EXPECT_EQ(scene->curtains->active, 1);
        for (int i = 0; i < stepsBeforeStop; ++i) {
            scene->update(GameScene::kStep);
        }
        EXPECT_EQ(scene->curtains->active, 1);
        scene->switchToPowers(0);
        EXPECT_FALSE(scene->replayMode);
        for (int i = 0; i < 60 && scene->curtains->active; ++i) {
            scene->update(GameScene::kStep);
        }
        EXPECT_EQ(scene->curtains->active, 0);
    }
}

// The hints themselves: a tap hint answers a touch down inside it; a swipe hint a swipe through it.
TEST(TouchableHintTest, HintsAnswerWhatTheyAskFor) {
    struct Touch {
        char phase;
        float x, y;
        int result;
    };
    struct Case {
        const char* what;
        int action;
        std::vector<Touch> touches;
    };
    const Case cases[] = {
        {"tap inside", SceneHint::TAP, {{'d', 110, 100, 3}, {'u', 110, 100, 1}}},
        {"tap 80 away", SceneHint::TAP, {{'d', 180, 100, 0}, {'u', 180, 100, 4}}},
        {"swipe through",
         SceneHint::SWIPE,
         {{'d', 0, 100, 0}, {'m', 100, 100, 0}, {'m', 200, 100, 2}, {'u', 250, 100, 1}}},
        {"swipe past", SceneHint::SWIPE, {{'d', 0, 300, 0}, {'m', 200, 300, 0}, {'u', 250, 300, 4}}},
        {"passive", SceneHint::PASSIVE, {{'d', 100, 100, 0}, {'u', 100, 100, 0}}},
        {"foreign", 7, {{'d', 100, 100, 6}, {'m', 100, 100, 5}, {'u', 100, 100, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TouchableHint* hint = kaAlloc<TouchableHint>()->initWith(70, Vector(100, 100), c.action);
        for (const Touch& t : c.touches) {
            const int result = t.phase == 'd'   ? hint->handleTouchDown(t.x, t.y)
                               : t.phase == 'm' ? hint->handleTouchMove(t.x, t.y)
                                                : hint->handleTouchUp(t.x, t.y);
            EXPECT_EQ(result, t.result) << t.phase << " at " << t.x << ", " << t.y;
        }
        release(hint);
    }
}

} // namespace
