// The shipped levels played from scripted swipes at the fixed step: each is won with its stars; a candy that flies
// off screen, and the wrong cut order, lose.

#include "game/elements/flow/Flow.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/elements/rope/Rope.h"
#include "game/elements/star/Star.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/WorldScale.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using playtest::Swipe;

class PlayLevelTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { players.back()->tearDown(); }
    // A new player for the next level (the previous one torn down).
    playtest::Player& fresh() {
        if (!players.empty()) {
            players.back()->tearDown();
        }
        players.push_back(std::make_unique<playtest::Player>());
        players.back()->setUp();
        return *players.back();
    }
    std::vector<std::unique_ptr<playtest::Player>> players;
};

struct LevelScript {
    const char* file;
    std::vector<Swipe> swipes;
    bool won;
    int stars;
    // Plays the level's moves file instead of the swipes.
    bool itsMoves = false;
};

// Horizontal swipes across a rope just below its grab (design pixels), at the step given.
Swipe across(int step, float grabX, float grabY, float reach = 120) {
    return Swipe{step, grabX - reach, grabY + 30, grabX + reach, grabY + 30, 3};
}

const LevelScript kScripts[] = {
    {"candy_one_rope.xml", {{30, 200, 200, 440, 200, 4}}, true, 3},
    // Left rope first: the candy swings through the first star and back; the right one at the turn over the hero
    // drops it through the other two. Cut at once, the right one drops it short of the first star.
    {"candy_two_ropes.xml", {across(12, 160, 120), across(154, 480, 120, 200)}, true, 3},
    {"candy_two_ropes.xml", {across(12, 160, 120), across(24, 480, 120, 200)}, true, 2},
    // Left, then middle: a swing on the right rope through two stars; the right rope at the turn drops it through
    // the third.
    {"ropes_and_stars.xml",
     {{20, 180, 220, 340, 180, 3}, {40, 240, 140, 400, 140, 3}, {86, 420, 220, 600, 220, 3}},
     true,
     3},
    // Two ropes cut in order: the swing through the star on the right, then the drop into the funnel.
    {"grab_catches_candy.xml", {}, true, 3, true},
    {"cut_order.xml", {{20, 140, 190, 340, 190, 3}, {91, 400, 200, 600, 200, 3}}, true, 3},
    // The wrong order: the candy swings left and never reaches the hero.
    {"cut_order.xml", {across(20, 520, 160), across(40, 120, 160)}, false, 0},
    // The walking candy lands and walks into the hero; turned round by the wall, it steps down to it.
    {"walk_to_hero.xml", {across(20, 140, 160)}, true, 3},
    {"walk_turn_back.xml", {across(20, 260, 120)}, true, 3},
    // The candy swings through the button, which lifts the gate, and the second cut drops it down the chute; the
    // plank tips the candy home once it hangs over the hero's half; two gates stacked, each opened by the button
    // above it as the candy falls.
    {"trigger_gate.xml", {}, true, 3, true},
    {"pin_seesaw.xml", {}, true, 3, true},
    {"trigger_two_gates.xml", {}, true, 3, true},
};

TEST_F(PlayLevelTest, ScriptedSwipesWinOrLose) {
    for (const LevelScript& script : kScripts) {
        SCOPED_TRACE(script.file);
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.load(script.file));
        std::vector<Swipe> swipes = script.swipes;
        if (script.itsMoves) {
            levelplay::Moves moves;
            std::string error;
            ASSERT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, script.file), &moves, &error))
                << error;
            swipes = moves.swipes;
        }
        player.play(swipes, 900);
        EXPECT_EQ(player.outcome.wins, script.won ? 1 : 0);
        EXPECT_EQ(player.outcome.losses, script.won ? 0 : 1);
        EXPECT_EQ(player.outcome.stars, script.stars);
        EXPECT_EQ(player.scene->levelFinished, true);
    }
}

// The second level's tutorial sensor guards the far end of the swing: a cut there is ignored and the candy swings
// on, still on its rope; the cut at the turn over the hero goes through.
TEST_F(PlayLevelTest, TheTutorialSensorIgnoresACutWhileTheCandySwingsFarOut) {
    playtest::Player& player = *players.back();
    ASSERT_TRUE(player.load("candy_two_ropes.xml"));
    const std::vector<Swipe> cuts = {across(12, 160, 120), across(80, 480, 120)};
    // The ropes not cut yet (a cut rope leaves the scene once its pieces have faded).
    auto whole = [&] {
        size_t n = 0;
        for (SceneRope* rope : player.scene->objects.liveRopes()) {
            n += static_cast<Rope*>(rope)->isCut() ? 0 : 1;
        }
        return n;
    };
    player.play(cuts, 70);
    const size_t ropesAfterTheFirstCut = whole();
    EXPECT_EQ(ropesAfterTheFirstCut, 1u);
    player.play(cuts, 140);
    EXPECT_EQ(whole(), ropesAfterTheFirstCut);
    EXPECT_EQ(player.outcome.losses, 0);
    player.play({across(154, 480, 120, 200)}, 900);
    EXPECT_EQ(player.outcome.wins, 1);
    EXPECT_EQ(player.outcome.stars, 3);
}

// A candy that comes to rest inside a tutorial sensor must not lock the level: once its swing has died under the
// last rope, the cut is heard again.
TEST_F(PlayLevelTest, ACandyAtRestInATutorialSensorDoesNotLockTheLevel) {
    struct Case {
        const char* file;
        std::vector<Swipe> early;
        Swipe late;
    };
    const Case cases[] = {
        {"ropes_and_stars.xml",
         {{20, 180, 220, 340, 180, 3}, {40, 240, 140, 400, 140, 3}},
         Swipe{600, 420, 220, 600, 220, 3}},
        {"candy_two_ropes.xml", {across(20, 160, 120)}, across(600, 480, 120, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.load(c.file));
        player.play(c.early, 590);
        ASSERT_EQ(player.outcome.wins + player.outcome.losses, 0);
        std::vector<Swipe> all = c.early;
        all.push_back(c.late);
        player.play(all, 620);
        for (SceneRope* rope : player.scene->objects.liveRopes()) {
            EXPECT_TRUE(static_cast<Rope*>(rope)->isCut());
        }
        // Cut at rest the candy falls: the level ends on its own either way.
        player.play(all, 1400);
        EXPECT_TRUE(player.scene->levelFinished);
    }
}

// The same swipes give the same world, step for step.
TEST_F(PlayLevelTest, PlayIsDeterministic) {
    auto finalHash = [](playtest::Player& p) {
        EXPECT_TRUE(p.load("ropes_and_stars.xml"));
        p.play({across(20, 520, 140), across(40, 320, 80)}, 150);
        return worldtest::transformHash(p.scene->world);
    };
    const uint64_t first = finalHash(*players.back());
    EXPECT_EQ(finalHash(fresh()), first);
}

// The levels of pins, triggers and the walking candy too: contacts, motors and state machines replay exactly.
TEST_F(PlayLevelTest, ElementLevelsPlayDeterministically) {
    for (const char* file : {"trigger_gate.xml", "pin_seesaw.xml", "walk_turn_back.xml"}) {
        SCOPED_TRACE(file);
        auto finalHash = [file](playtest::Player& p) {
            EXPECT_TRUE(p.load(file));
            p.play({Swipe{20, 0, 130, 640, 130, 3}}, 150);
            return worldtest::transformHash(p.scene->world);
        };
        const uint64_t first = finalHash(fresh());
        EXPECT_EQ(finalHash(fresh()), first);
    }
}

// The hint button (and its badge) stands in the bottom right corner: the first pack's heroes stand clear of it.
TEST_F(PlayLevelTest, TheHeroStandsClearOfTheHintButton) {
    // The button's place and its badge's top at the design size, in design pixels.
    const float left = 520, top = 826;
    for (const char* file : {"candy_one_rope.xml", "candy_two_ropes.xml", "ropes_and_stars.xml"}) {
        SCOPED_TRACE(file);
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.load(file));
        player.play({}, 1);
        const b2Body* body = player.scene->objects.firstHero()->body;
        ASSERT_NE(body, nullptr);
        b2AABB box = body->GetFixtureList()->GetAABB(0);
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            box.Combine(f->GetAABB(0));
        }
        const Vector low = toDesign(box.lowerBound);
        const Vector high = toDesign(box.upperBound);
        EXPECT_TRUE(high.x <= left || high.y <= top) << low.x << "," << low.y << " " << high.x << "," << high.y;
    }
}

// The win comes 2 s after the candy is eaten; the stars ring up in order and start again with the next level.
TEST_F(PlayLevelTest, TheWinFollowsTheEatAndStarSoundsRise) {
    playtest::Player& player = *players.back();
    ASSERT_TRUE(player.load("candy_two_ropes.xml"));
    Gobbo2* hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
    int eatenAt = -1;
    for (int step = 0; step < 900 && player.outcome.wins == 0; ++step) {
        player.play({across(12, 160, 120), across(154, 480, 120, 200)}, step + 1);
        if (hero->eating && eatenAt < 0) {
            eatenAt = player.step;
        }
    }
    ASSERT_GE(eatenAt, 0);
    EXPECT_NEAR((player.step - eatenAt) * GameScene::kStep, Gobbo2::kWinDelay, 2 * GameScene::kStep);
    std::vector<int> starSounds;
    for (int id : player.env.sounds->played) {
        if (id >= Star::kFirstSound && id <= Star::kLaterSound) {
            starSounds.push_back(id);
        }
    }
    EXPECT_EQ(starSounds, (std::vector<int>{Star::kFirstSound, Star::kSecondSound, Star::kLaterSound}));
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    EXPECT_EQ(Star::collectedInLevel, 0);
}

// A lost candy loses 1 s after the hero hears of it, once.
TEST_F(PlayLevelTest, ALostCandyLosesOnceASecondLater) {
    playtest::Player& player = *players.back();
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    Gobbo2* hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
    hero->candyLost();
    hero->candyLost();
    player.play({}, 59);
    EXPECT_EQ(player.outcome.losses, 0);
    player.play({}, 62);
    EXPECT_EQ(player.outcome.losses, 1);
    EXPECT_EQ(hero->act, gobbo::FAIL);
}

// A level of `count` grab ropes of the given length, all tied to one candy.
std::string levelOfRopes(int count, int length) {
    std::string grabs;
    for (int i = 0; i < count; ++i) {
        grabs +=
            "<grab x=\"" + std::to_string(20 + i % 280) + "\" y=\"60\" length=\"" + std::to_string(length) + "\"/>";
    }
    return "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/><gobbo_abilities/>"
           "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">" +
           grabs + "<candy id=\"candy\" x=\"160\" y=\"160\"/><gobbo id=\"gobbo\" x=\"160\" y=\"405\"/></layer></level>";
}

// A level of those objects and a hero (theirs, or one out of sight).
std::string levelOfObjects(const std::string& objects) {
    return "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/><gobbo_abilities/>"
           "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">" +
           playtest::withHeroAndCandy(objects) + "</layer></level>";
}

std::string times(int n, const std::string& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// A flow of the most pivots and segments a flow may have: 2 x 63 x 20 sensor quads.
std::string longestFlow() {
    std::string course;
    for (int i = 0; i < Flow::kMaxPivots; ++i) {
        const std::string x = std::to_string(i * 20);
        course += (i ? "," : "") + std::string("{'x':") + x + ",'y':200,'ex':" + x + ",'ey':175}";
    }
    return "<flow segments=\"" + std::to_string(Flow::kMaxSegments) + "\" flow=\"[" + course + "]\"/>";
}

// The shipped design document with another bone length for every rope, written beside the test's files.
std::string designWithBoneLength(const std::string& boneLength) {
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string document = text.str();
    const std::string shipped = "bone_length=\"10\"";
    const size_t at = document.find(shipped);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) {
        document.replace(at, shipped.size(), "bone_length=\"" + boneLength + "\"");
    }
    const std::string path = ::testing::TempDir() + "design_bone_" + boneLength + ".xml";
    std::ofstream(path) << document;
    return path;
}

// Dynamic boxes of 20 design pixels, all at one point or each on a point of its own 16 pixels from the next.
std::string boxesAtOnePoint(int n) {
    return times(n, "<rectangle x=\"160\" y=\"200\" width=\"20\" height=\"20\" body_type=\"dynamic\" "
                    "density=\"1\"/>");
}

// Wider than the small bodies a level may pile only so many of (kMaxSmallDynamicBodies), and apart.
std::string boxesApart(int n) {
    std::string boxes;
    for (int i = 0; i < n; ++i) {
        boxes += "<rectangle x=\"" + std::to_string(12 + i % 40 * 25) + "\" y=\"" + std::to_string(12 + i / 40 * 25) +
                 "\" width=\"42\" height=\"42\" body_type=\"dynamic\" density=\"1\"/>";
    }
    return boxes;
}

// The captured lines, one a line, for a failure's message.
std::string joined(const brixtest::LogCapture& log) {
    std::string text;
    for (const std::string& line : log.lines()) {
        text += line + "\n";
    }
    return text;
}

const char* const kHeroNode = "<gobbo x=\"160\" y=\"405\"/>";

// A level that would build or cost more than any real level is refused at load, with one line saying why, as an
// unreadable one is; the scene is left empty and steps on. Each crafted level is a few kilobytes.
TEST_F(PlayLevelTest, ALevelBuildingTooMuchIsRefused) {
    struct Case {
        const char* what;
        std::string level;
        const char* boneLength;
        bool loads;
        const char* reason = nullptr;
    };
    const Case cases[] = {
        {"10 ropes of 50 points", levelOfRopes(10, 500), nullptr, true},
        {"10 long ropes", levelOfRopes(10, 100000), nullptr, false},
        {"30 long ropes", levelOfRopes(30, 100000), nullptr, false},
        {"300 ropes", levelOfRopes(300, 128), nullptr, false},
        {"a tiny bone length", "", "0.001", false},
        // Elements without a body count too, before anything is built (the settings' three, the hero, the candy and
        // its grab); fixtures count as they are made.
        {"as many pins as a level may have", levelOfObjects(times(GameScene::kMaxLevelElements - 6, "<pin/>")), nullptr,
         true},
        {"a pin more", levelOfObjects(times(GameScene::kMaxLevelElements - 5, "<pin/>")), nullptr, false},
        {"100000 pumps", levelOfObjects(times(100000, "<pump/>")), nullptr, false},
        {"two of the longest flows", levelOfObjects(times(2, longestFlow())), nullptr, true},
        {"forty of the longest flows", levelOfObjects(times(40, longestFlow())), nullptr, false},
        // One hero per level: four hundred took 844 MB in five steps.
        {"a hero", levelOfObjects(kHeroNode), nullptr, true},
        {"two heroes", levelOfObjects(times(2, kHeroNode)), nullptr, false, "more than 1 \"gobbo\" element"},
        {"400 heroes", levelOfObjects(times(400, kHeroNode)), nullptr, false, "more than 1 \"gobbo\" element"},
        // Overlapping shapes are contacts from the first step on: a thousand boxes at one point never finished it.
        {"63 boxes at one point", levelOfObjects(boxesAtOnePoint(63)), nullptr, true},
        {"64 boxes at one point", levelOfObjects(boxesAtOnePoint(64)), nullptr, false, "overlap as it starts"},
        // A pile of small bodies is refused before it is built.
        {"1000 boxes at one point", levelOfObjects(boxesAtOnePoint(1000)), nullptr, false,
         "dynamic bodies no wider than 40 pixels"},
        // The candy is one of them.
        {"as many dynamic boxes apart as a level may have",
         levelOfObjects(boxesApart(GameScene::kMaxLevelDynamicBodies - 1)), nullptr, true},
        {"a dynamic box more", levelOfObjects(boxesApart(GameScene::kMaxLevelDynamicBodies)), nullptr, false,
         "dynamic bodies, more than"},
        {"1990 boxes at one point", levelOfObjects(boxesAtOnePoint(1990)), nullptr, false, "dynamic bodies"},
        {"1500 boxes under a world pin",
         levelOfObjects("<pin x=\"160\" y=\"200\" pin_to_world=\"true\"/>" + boxesAtOnePoint(1500)), nullptr, false,
         "dynamic bodies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::Player& player = fresh();
        if (c.boneLength) {
            ASSERT_TRUE(worldtest::useDesignDocument(designWithBoneLength(c.boneLength)));
        }
        brixtest::LogCapture log;
        XMLNode* level = c.level.empty()
                             ? worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/candy_two_ropes.xml")
                             : worldtest::parseXml(c.level);
        ASSERT_NE(level, nullptr);
        if (player.scene->loadMap(level) != c.loads) {
            // A level let through that should not be may never finish its first step.
            ADD_FAILURE() << (c.loads ? "refused" : "loaded");
            continue;
        }
        EXPECT_EQ(log.contains("it is not loaded"), !c.loads);
        if (c.reason) {
            EXPECT_TRUE(log.contains(c.reason)) << c.reason;
        }
        EXPECT_LE(player.scene->world->GetBodyCount(), GameScene::kMaxLevelBodies);
        EXPECT_LE(player.scene->world->GetJointCount(), GameScene::kMaxLevelJoints);
        // Once the bound is reached the other ropes are not built out point by point (it took seconds).
        const std::vector<std::string> lines = log.lines();
        EXPECT_LE(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("it is cut short") != std::string::npos; }),
            1);
        if (!c.loads) {
            EXPECT_TRUE(player.scene->objects.liveRopes().empty());
        }
        player.play({}, 2);
    }
}

// The hero's size comes from its node: a hero of no size, as one of less, touches and eats nothing. Without a hero
// nothing ends the level (the candy's loss is the hero's to report): such a level is refused, with one line, as a
// level without a hero is.
TEST_F(PlayLevelTest, ALevelWithoutAHeroOfSomeSizeIsRefused) {
    struct Case {
        const char* attributes;
        // Design pixels; 0 for a level refused.
        float radius;
    };
    const Case cases[] = {
        {"", 46},
        {"scale=\"50\"", 23},
        {"radius=\"30\"", 30},
        {"scale=\"0\"", 0},
        {"radius=\"0\"", 0},
        {"scale=\"-50\"", 0},
        {"radius=\"-5\"", 0},
        {"radius=\"30\" scale=\"0\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        playtest::Player& player = fresh();
        brixtest::LogCapture log;
        XMLNode* level =
            worldtest::parseXml(levelOfObjects("<gobbo x=\"160\" y=\"405\" " + std::string(c.attributes) + "/>"));
        ASSERT_NE(level, nullptr);
        const bool loaded = player.scene->loadMap(level);
        ASSERT_EQ(loaded, c.radius > 0);
        SceneHero* hero = player.scene->objects.firstHero();
        if (!loaded) {
            EXPECT_EQ(hero, nullptr);
            EXPECT_EQ(log.lines().size(), 1u) << joined(log);
            EXPECT_TRUE(log.contains("is no hero; it is not loaded")) << joined(log);
            continue;
        }
        EXPECT_FALSE(log.contains("no hero"));
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->body, nullptr);
        ASSERT_NE(hero->body->GetFixtureList(), nullptr);
        EXPECT_NEAR(toDesign(hero->body->GetFixtureList()->GetShape()->m_radius), c.radius, 0.01f);
    }
}

// Level files without a built hero, which would wait for ever once their candy is lost, or without a candy: refused
// with one line, and the scene left empty steps on.
TEST_F(PlayLevelTest, ALevelFileWithoutABuiltHeroOrACandyIsRefused) {
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"no_hero.xml", "fewer than 1 \"gobbo\" element; it is not loaded"},
        {"hero_of_no_size.xml", "is no hero; it is not loaded"},
        // Nor without a candy: the hero waits for one to eat or to lose.
        {"no_candy.xml", "fewer than 1 \"candy\" element; it is not loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        playtest::Player& player = fresh();
        brixtest::LogCapture log;
        XMLNode* level = worldtest::readXml(std::string(BRIX_LEVEL_FIXTURES) + "/" + c.file);
        ASSERT_NE(level, nullptr);
        EXPECT_FALSE(player.scene->loadMap(level));
        EXPECT_EQ(log.lines().size(), 1u) << joined(log);
        EXPECT_TRUE(log.contains(c.says)) << joined(log);
        EXPECT_EQ(player.scene->objects.firstHero(), nullptr);
        EXPECT_EQ(player.scene->objects.firstCandy(), nullptr);
        player.play({}, 2);
    }
}

// An outline of fifty thousand points (782 KB) took 20 s to smooth and triangulate: refused before its spline, with
// one line, and the level loads without it.
TEST_F(PlayLevelTest, AnOutlineOfTooManyPointsIsRefusedBeforeItsSpline) {
    // Round outlines, every corner an ear, in level units.
    auto roundOutline = [](size_t points, double radius) {
        std::string outline;
        for (size_t i = 0; i < points; ++i) {
            const double angle = 6.283185307 * static_cast<double>(i) / static_cast<double>(points);
            outline += (i ? "," : "") + std::to_string(std::lround(radius * std::cos(angle))) + "," +
                       std::to_string(std::lround(radius * std::sin(angle)));
        }
        return outline;
    };
    const std::string longest = roundOutline(SmoothPath::kMaxEditorPathPoints, 3000);
    const std::string tooLong = roundOutline(50000, 3000);
    struct Case {
        const char* what;
        std::string objects;
        int staticPolygons;
        const char* says;
    };
    const Case cases[] = {
        {"a static polygon of the most points",
         "<polygon x=\"160\" y=\"240\" body_type=\"static\" polygon=\"" + longest + "\"/>", 1, nullptr},
        {"a static polygon of 50000 points",
         "<polygon x=\"160\" y=\"240\" body_type=\"static\" polygon=\"" + tooLong + "\"/>", 0, "more than 2048"},
        {"a hittest area of 50000 points", "<hittest_area purpose=\"no_grow_up\" hittestarea=\"" + tooLong + "\"/>", 0,
         "more than 2048"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::Player& player = fresh();
        brixtest::LogCapture log;
        XMLNode* level = worldtest::parseXml(levelOfObjects(c.objects));
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(player.scene->loadMap(level));
        EXPECT_EQ(player.scene->objects.staticPolygons->count(), c.staticPolygons);
        if (c.says) {
            EXPECT_TRUE(log.contains(c.says));
        }
        player.play({}, 2);
    }
}

// A level whose candy hangs in sight for ever, so that only the hero's place decides: a hero at rest with its box
// wholly outside the visible screen (beside it, above, under it, short of the bounds that count as off the screen)
// loses the level half a second after it rests; one whose box is just in sight, or that only passes out of sight,
// does not.
TEST_F(PlayLevelTest, AHeroAtRestOutOfSightLosesTheLevel) {
    const std::string candy = "<grab x=\"160\" y=\"60\" length=\"50\"/><candy id=\"candy\" x=\"160\" y=\"110\"/>";
    const std::string shelfBesideTheScreen =
        "<rectangle x=\"400\" y=\"300\" width=\"200\" height=\"16\" body_type=\"static\"/>";
    const char* const falling = "body_type=\"dynamic\" density=\"1\" gravityScale=\"1\"";
    const struct {
        const char* what;
        std::string objects;
        bool loses;
    } cases[] = {
        {"fixed beside the screen", "<gobbo x=\"-60\" y=\"240\"/>", true},
        {"fixed over the screen", "<gobbo x=\"160\" y=\"-60\"/>", true},
        {"fixed, its box just in sight", "<gobbo x=\"-20\" y=\"240\"/>", false},
        // As the test levels have it.
        {"fixed, its box touching the screen's corner", "<gobbo x=\"-23\" y=\"-23\"/>", false},
        {"falling onto a shelf beside the screen",
         shelfBesideTheScreen + "<gobbo x=\"400\" y=\"240\" " + falling + "/>", true},
        {"falling onto a shelf in sight",
         "<rectangle x=\"160\" y=\"300\" width=\"200\" height=\"16\" body_type=\"static\"/><gobbo x=\"160\" "
         "y=\"240\" " +
             std::string(falling) + "/>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(levelOfObjects(candy + c.objects))));
        Gobbo2* hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
        int restedAt = -1;
        int lostAt = -1;
        for (int step = 1; step <= 240 && lostAt < 0; ++step) {
            player.scene->update(GameScene::kStep);
            // The last time it came to rest out of sight.
            if (hero->outOfSightRest <= 0) {
                restedAt = -1;
            } else if (restedAt < 0) {
                restedAt = step;
            }
            if (player.outcome.losses > 0) {
                lostAt = step;
            }
        }
        EXPECT_EQ(lostAt >= 0, c.loses) << "lost at step " << lostAt;
        if (c.loses) {
            // Half a second at rest out of sight, not at once.
            EXPECT_GE(lostAt - restedAt, 29);
            EXPECT_LE(lostAt - restedAt, 31);
            EXPECT_TRUE(hero->failed);
        }
    }
}

// What leaves the screen for good goes: a magnet boss that fell off the level is finished and removed, body and
// all; a bubble carrying the candy away loses the level and, empty once the lost candy goes, is removed too.
// Neither falls or rises for ever. (Each step ends as a frame does: what was let go of is freed.)
TEST_F(PlayLevelTest, ABossOrAnEmptyBubbleOffTheScreenIsRemoved) {
    auto frame = [](GameScene* scene) {
        scene->update(GameScene::kStep);
        KaAutoReleasePool::instance()->clearPool(true);
    };
    auto bodiesOfKind = [](GameScene* scene, GameBodyType kind) {
        int n = 0;
        for (const b2Body* b = scene->world->GetBodyList(); b; b = b->GetNext()) {
            const SingleBodyObject* owner = SingleBodyObject::objectOf(b);
            n += owner && (owner->kind & kind) ? 1 : 0;
        }
        return n;
    };
    {
        SCOPED_TRACE("the boss");
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(
            levelOfObjects("<boss x=\"160\" y=\"100\"/><grab x=\"40\" y=\"60\" length=\"30\"/><candy id=\"candy\" "
                           "x=\"40\" y=\"90\"/><gobbo x=\"280\" y=\"405\"/>"))));
        ASSERT_NE(player.scene->objects.boss, nullptr);
        ASSERT_EQ(bodiesOfKind(player.scene, GameBody::BossMagnet), 1);
        int removedAt = -1;
        for (int step = 1; step <= 240 && removedAt < 0; ++step) {
            frame(player.scene);
            if (!player.scene->objects.boss) {
                removedAt = step;
            }
        }
        ASSERT_GT(removedAt, 0) << "the boss still falls";
        EXPECT_EQ(bodiesOfKind(player.scene, GameBody::BossMagnet), 0);
        // The level goes on: the candy still hangs.
        EXPECT_EQ(player.outcome.losses, 0);
        for (int step = 0; step < 10; ++step) {
            frame(player.scene);
        }
    }
    {
        SCOPED_TRACE("the bubble");
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(levelOfObjects(
            "<bubble x=\"160\" y=\"300\"/><candy id=\"candy\" x=\"160\" y=\"300\"/><gobbo x=\"60\" y=\"405\"/>"))));
        ASSERT_EQ(player.scene->objects.bubbles->count(), 1);
        int removedAt = -1;
        for (int step = 1; step <= 1800 && removedAt < 0; ++step) {
            frame(player.scene);
            if (player.scene->objects.bubbles->count() == 0) {
                removedAt = step;
            }
        }
        ASSERT_GT(removedAt, 0) << "the bubble still rises";
        EXPECT_EQ(bodiesOfKind(player.scene, GameBody::Bubble), 0);
        EXPECT_EQ(player.scene->objects.firstCandy(), nullptr);
    }
}

} // namespace
