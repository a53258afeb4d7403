// The hint journals: a play recorded by the main recorder and played back as a hint replay gives the same world at
// every step, the same cuts and the same stars; every shipped level's journal in the bundle wins it with the stars
// its moves file (bundle-src/replays/moves) expects. With BRIX_RECORD_HINTS set to a folder, the journals recorded
// from the moves files are written there (the record_hint_journals target; level-tool play --record writes one).

#include "common/classes/Local/General/State/CommonProps.h"
#include "game/elements/abilities/AbilityController.h"
#include "game/elements/hint/Curtains.h"
#include "game/elements/hint/TouchableHint.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/replay/LwRecorder.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "tests/game/elements/PlayKit.h"

#include <box2d/b2_body.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using playtest::Swipe;

// A level's winning play, from its moves file.
struct JournalWin {
    std::string file;
    levelplay::Moves moves;
};

// A level's play from its moves file.
JournalWin shippedWin(const std::string& name) {
    JournalWin win{name, {}};
    std::string error;
    EXPECT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, name), &win.moves, &error)) << error;
    return win;
}

// Every level with a moves file in the bundle's sources (the dig levels' plays are not the same step for step while
// the terrain's worker delivers their holes when it finishes, so they have none yet).
std::vector<JournalWin> shippedWins() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(BRIX_BUNDLE_SOURCES) + "/replays/moves")) {
        if (entry.path().extension() == ".moves") {
            names.push_back(entry.path().stem().string() + ".xml");
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<JournalWin> wins;
    for (const std::string& name : names) {
        wins.push_back(shippedWin(name));
        EXPECT_GE(wins.back().moves.expectStars, 1) << name << " has no expect line";
    }
    return wins;
}

// The level's journal, read where the game reads it; empty when it cannot be read.
std::string shippedJournal(const std::string& file) {
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/" + LwRecorder::journalPath(file, 0), std::ios::binary);
    return in.good() ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : "";
}

// The id of the level's first ability; 0 without abilities.
unsigned long firstAbilityId(GameScene* scene) {
    auto* controller = static_cast<AbilityController*>(scene->abilities.get());
    return controller && !controller->descriptors.empty() ? controller->descriptors[0]->id : 0;
}

struct PlayRun : levelplay::PlayRun {
    std::vector<uint64_t> hashes;
    // The hero's speed after each step, metres per second.
    std::vector<float> heroSpeeds;
};

class HintJournalTest : public ::testing::Test {
protected:
    playtest::Player& fresh() {
        playtest::Player& player = players.fresh();
        // The cut counter lives in the preferences.
        player.env.preferences();
        return player;
    }

    // The scripted play, recorded by the main recorder from the level's start.
    PlayRun record(const JournalWin& win, std::string* journal) {
        playtest::Player& player = fresh();
        EXPECT_TRUE(player.load(win.file));
        PlayRun run;
        static_cast<levelplay::PlayRun&>(run) = player.record(win.moves, journal, [&](GameScene* scene) {
            run.hashes.push_back(worldtest::transformHash(scene->world));
            auto* hero = dynamic_cast<SingleBodyObject*>(scene->objects.firstHero());
            run.heroSpeeds.push_back(hero && hero->body ? hero->body->GetLinearVelocity().Length() : 0.0f);
        });
        EXPECT_FALSE(journal->empty());
        return run;
    }

    // The journal played as a hint replay; the player answers every hint by tapping on it.
    PlayRun replay(const JournalWin& win, const std::string& journal) {
        playtest::Player& player = fresh();
        EXPECT_TRUE(player.load(win.file));
        PlayRun run;
        bool parsed = false;
        static_cast<levelplay::PlayRun&>(run) = player.replay(
            journal, [&](GameScene* scene) { run.hashes.push_back(worldtest::transformHash(scene->world)); }, &parsed);
        EXPECT_TRUE(parsed);
        return run;
    }

    // What a hint replay of each shipped journal came to, played once for the suites that ask (each replays all).
    struct ShippedReplay {
        JournalWin win;
        bool hasJournal = false;
        bool parsed = false;
        levelplay::PlayRun run;
        bool hasPortals = false;
        // The hero's longest move in one step, design pixels.
        float longestHeroStep = 0;
    };
    const std::vector<ShippedReplay>& shippedReplays() {
        static const std::vector<ShippedReplay> replays = [this] {
            std::vector<ShippedReplay> out;
            for (const JournalWin& win : shippedWins()) {
                ShippedReplay r;
                r.win = win;
                const std::string journal = shippedJournal(win.file);
                r.hasJournal = !journal.empty();
                if (r.hasJournal) {
                    playtest::Player& player = fresh();
                    EXPECT_TRUE(player.load(win.file)) << win.file;
                    r.hasPortals = !player.scene->objects.teleports.empty();
                    Vector last(-1, -1);
                    r.run = player.replay(
                        journal,
                        [&](GameScene* scene) {
                            const SceneHero* hero = scene->objects.firstHero();
                            if (!hero || !hero->body) {
                                return;
                            }
                            const Vector at = toDesign(hero->body->GetWorldCenter());
                            if (last.x >= 0) {
                                r.longestHeroStep =
                                    std::max(r.longestHeroStep, std::hypot(at.x - last.x, at.y - last.y));
                            }
                            last = at;
                        },
                        &r.parsed);
                }
                out.push_back(std::move(r));
            }
            return out;
        }();
        return replays;
    }

    playtest::PlayerSeries players;
};

TEST_F(HintJournalTest, ARecordedPlayReplaysStepForStep) {
    const char* out = std::getenv("BRIX_RECORD_HINTS");
    const std::vector<JournalWin> wins = shippedWins();
    EXPECT_GE(wins.size(), 25u);
    for (const JournalWin& win : wins) {
        SCOPED_TRACE(win.file);
        std::string journal;
        const PlayRun live = record(win, &journal);
        ASSERT_EQ(live.wins, 1);
        EXPECT_EQ(live.stars, win.moves.expectStars);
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

// A press of an ability's button is in the journal and the replay presses it at the same step, also while the hero
// moves: the world is the same after every step, the press's own step included. The player's own presses during
// the replay are swallowed.
TEST_F(HintJournalTest, AbilityButtonPressesReplayStepForStep) {
    struct Case {
        const char* what;
        JournalWin win;
        // The press made while the hero moves, or -1.
        int movingPress;
    };
    const Case cases[] = {
        // Turned solid again as the ghost falls below the shelf.
        {"ghost on and off", {"ghost_through_shelf.xml", {{}, {{13, 0}, {43, 0}}, -1}}, 43},
        {"taking off at once", {"fly_to_ledge.xml", {{{240, 244, 220, 444, 220}}, {{5, 0}}, -1}}, -1},
        {"taking off later", {"fly_to_ledge.xml", {{{240, 244, 220, 444, 220}}, {{30, 0}}, -1}}, -1},
        // The second ghost pressed while the hero still rolls down the slope.
        {"a second ghost", shippedWin("ghost_twice.xml"), 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string journal;
        const PlayRun live = record(c.win, &journal);
        ASSERT_EQ(live.wins, 1);
        if (c.movingPress >= 0) {
            // The speed after the step before the press: the hero moves when the press comes.
            ASSERT_GT(live.heroSpeeds.size(), static_cast<size_t>(c.movingPress));
            EXPECT_GT(live.heroSpeeds[static_cast<size_t>(c.movingPress) - 1], 0.5f);
        }
        const PlayRun played = replay(c.win, journal);
        EXPECT_EQ(played.wins, 1);
        EXPECT_EQ(played.stars, live.stars);
        ASSERT_EQ(played.hashes.size(), live.hashes.size());
        for (size_t i = 0; i < live.hashes.size(); ++i) {
            ASSERT_EQ(played.hashes[i], live.hashes[i]) << "step " << i + 1;
        }
    }

    const JournalWin win = cases[0].win;
    std::string journal;
    record(win, &journal);
    playtest::Player& player = fresh();
    ASSERT_TRUE(player.load(win.file));
    ASSERT_TRUE(player.scene->mainRecorder->parse(journal.data(), journal.size()));
    player.scene->switchToPowers(1);
    ASSERT_TRUE(player.scene->replayMode);
    player.scene->clickAbility(firstAbilityId(player.scene));
    ASSERT_NE(player.scene->abilities, nullptr);
    EXPECT_FALSE(player.scene->abilities->hasActiveAbility());
}

// Every tap on the hero is the player's move and a stop of the hint replay, though it starts no ability (the level
// has none).
TEST_F(HintJournalTest, ATapOnTheHeroIsJournaledEvenWhenItSwitchesNothing) {
    JournalWin win = shippedWin("candy_two_ropes.xml");
    std::string plain;
    record(win, &plain);
    const PlayRun without = replay(win, plain);
    ASSERT_EQ(without.wins, 1);
    // The hero stands at (186, 378) of the level: (372, 756) on the design screen.
    win.moves.swipes.push_back(Swipe{5, 372, 756, 372, 756, 1});
    std::string tapped;
    record(win, &tapped);
    const PlayRun with = replay(win, tapped);
    EXPECT_EQ(with.wins, 1);
    EXPECT_EQ(with.hints, without.hints + 1);
}

// The states of the level's abilities, in button order: whether each runs.
std::vector<bool> abilitiesRunning(GameScene* scene) {
    std::vector<bool> running;
    if (auto* controller = static_cast<AbilityController*>(scene->abilities.get())) {
        for (const auto& d : controller->descriptors) {
            running.push_back(d->active);
        }
    }
    return running;
}

// A press of an ability button is journaled where the HUD puts the button; its hint replay stops with a tap hint
// there, holds play (the press not yet made) until the player taps there, and then presses and plays on to the
// win. A phone screen as the game sets it up: the hint's place is the journal's fraction of it.
TEST_F(HintJournalTest, AButtonPressStopsTheReplayAtTheButtonUntilTheTapThere) {
    struct Case {
        const char* level;
        // The step and the button of the press the hint is for.
        int pressStep;
        int button;
    };
    const Case cases[] = {
        // The ghost turned solid again: presses only, the first button.
        {"ghost_through_shelf.xml", 42, 0},
        // The second button, pressed while the first one's ability runs.
        {"tiny_portal.xml", 22, 1},
    };
    // A phone whose screen is the 640 x 960 design screen.
    const Vector screen(640, 960);
    struct PhoneScreen {
        explicit PhoneScreen(Vector size) { FULLSCREEN = size; }
        ~PhoneScreen() { FULLSCREEN = before; }
        const Vector before = FULLSCREEN;
    } phone(screen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const JournalWin win = shippedWin(c.level);
        ASSERT_TRUE(std::any_of(win.moves.presses.begin(), win.moves.presses.end(), [&](const levelplay::Press& p) {
            return p.atStep == c.pressStep && p.ability == c.button;
        }));
        const Vector button = levelplay::abilityButtonCentre(c.button);
        // The HUD's bottom left row, one step per button: not the screen's origin of a layout that did not read.
        EXPECT_LT(button.x, screen.x / 2);
        EXPECT_GT(button.y, screen.y * 3 / 4);
        EXPECT_LT(button.x, levelplay::abilityButtonCentre(c.button + 1).x);
        std::string journal;
        record(win, &journal);

        playtest::Player& player = fresh();
        ASSERT_TRUE(player.load(win.file));
        GameScene* scene = player.scene;
        ASSERT_TRUE(scene->mainRecorder->parse(journal.data(), journal.size()));
        scene->switchToPowers(1);
        // The earlier hints answered on their places, up to the one at the button.
        bool atButton = false;
        for (int frames = 0; frames < 4 * levelplay::Play::kMaxSteps && !atButton; ++frames) {
            if (scene->currentHint && scene->replayPaused) {
                const Vector at(scene->currentHint->x, scene->currentHint->y);
                atButton = std::hypot(at.x - button.x, at.y - button.y) < 1;
                if (!atButton) {
                    scene->processTouchDown(at.x, at.y, 0);
                    scene->processTouchUp(at.x, at.y, 0);
                }
            }
            if (!atButton) {
                scene->update(GameScene::kStep);
            }
        }
        ASSERT_TRUE(atButton);
        EXPECT_EQ(scene->frameCounter, c.pressStep);
        const std::vector<bool> before = abilitiesRunning(scene);
        // Play holds: a tap away from the button (and the hero) does not answer.
        scene->processTouchDown(600, 120, 0);
        scene->processTouchUp(600, 120, 0);
        for (int i = 0; i < 5; ++i) {
            scene->update(GameScene::kStep);
        }
        EXPECT_TRUE(scene->replayPaused);
        EXPECT_EQ(scene->frameCounter, c.pressStep);
        EXPECT_EQ(abilitiesRunning(scene), before);
        // The tap on the button: the press comes at the next step.
        scene->processTouchDown(button.x, button.y, 0);
        scene->processTouchUp(button.x, button.y, 0);
        EXPECT_FALSE(scene->replayPaused);
        scene->update(GameScene::kStep);
        EXPECT_EQ(scene->frameCounter, c.pressStep + 1);
        EXPECT_NE(abilitiesRunning(scene), before);
        // And on to the win.
        for (int frames = 0; frames < 4 * levelplay::Play::kMaxSteps && player.outcome.wins == 0; ++frames) {
            if (scene->currentHint && scene->replayPaused) {
                // A later press's hint is answered on the touch down and goes with it.
                const Vector at(scene->currentHint->x, scene->currentHint->y);
                scene->processTouchDown(at.x, at.y, 0);
                scene->processTouchUp(at.x, at.y, 0);
            }
            scene->update(GameScene::kStep);
        }
        EXPECT_EQ(player.outcome.wins, 1);
        EXPECT_EQ(player.outcome.stars, win.moves.expectStars);
    }
}

// What the bundle ships: each level's journal, read where the game reads it, wins it with the stars of its play.
TEST_F(HintJournalTest, EveryShippedLevelsJournalWinsIt) {
    for (const ShippedReplay& r : shippedReplays()) {
        SCOPED_TRACE(r.win.file);
        ASSERT_TRUE(r.hasJournal);
        EXPECT_TRUE(r.parsed);
        EXPECT_EQ(r.run.wins, 1);
        EXPECT_EQ(r.run.stars, r.win.moves.expectStars);
    }
}

// A journal's rope cut of a link the rope does not have (the int's top crashed the game) cuts nothing: the replay
// plays on without the cut and the level is not won.
TEST_F(HintJournalTest, ACutOfALinkTheRopeHasNotCutsNothing) {
    const JournalWin win = shippedWin("candy_one_rope.xml");
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/" + LwRecorder::journalPath(win.file, 0), std::ios::binary);
    RecordLw::Journal journal;
    ASSERT_TRUE(journal.ParseFromIstream(&in));
    // Without the swipe's touches (which cut in a replay too) only the journal's cut can cut; without the snapshots,
    // which carry the candy along its recorded fall, only a cut can bring it down to the hero.
    journal.clear_snapshots();
    auto* events = journal.mutable_events();
    events->erase(std::remove_if(events->begin(), events->end(),
                                 [](const RecordLw::Event& e) {
                                     return e.type() >= RecordLw::Event::TOUCH_DOWN &&
                                            e.type() <= RecordLw::Event::TOUCH_UP;
                                 }),
                  events->end());
    for (int segment : {std::numeric_limits<int>::max(), -1}) {
        SCOPED_TRACE(segment);
        int cuts = 0;
        for (RecordLw::Event& event : *journal.mutable_events()) {
            if (event.type() == RecordLw::Event::ROPE_CUT) {
                event.set_segment(segment);
                ++cuts;
            }
        }
        ASSERT_GT(cuts, 0);
        const PlayRun played = replay(win, journal.SerializeAsString());
        EXPECT_EQ(played.cuts, 0);
        EXPECT_EQ(played.wins, 0);
    }
}

// A hint replay moves the hero as the play did: journals recorded before the mouse changed made it jump to where the
// old mouse had been. Only a portal moves the hero far in one step.
TEST_F(HintJournalTest, NoShippedJournalMakesTheHeroJump) {
    // Far more than a hero runs or falls in one step.
    const float kLongestStep = 30;
    for (const ShippedReplay& r : shippedReplays()) {
        SCOPED_TRACE(r.win.file);
        ASSERT_TRUE(r.hasJournal);
        if (r.hasPortals) {
            continue;
        }
        EXPECT_EQ(r.run.wins, 1);
        EXPECT_LT(r.longestHeroStep, kLongestStep);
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
