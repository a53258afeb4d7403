// The level scan: how it reshapes a play's moves, what it finds on small levels made to fail one check each, how
// alike it finds two layouts, and how its findings meet the list of those known today.

#include "tools/level-tool/LevelScan.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/world/scene/GameScene.h"
#include "tests/game/elements/PlayKit.h"
#include "tools/level-tool/LevelLayouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using levelplay::Moves;

// Fresh players of shipped levels, or of one made-up level whatever name is asked for.
levelscan::PlayMaker playersOf(playtest::PlayerSeries& players, const std::string& objects = "") {
    return [&players, objects](const std::string& level) -> levelplay::Play* {
        playtest::Player& p = players.fresh();
        // The cut counter lives in the preferences.
        p.env.preferences();
        if (objects.empty()) {
            return p.load(level) ? &p : nullptr;
        }
        if (!p.scene->loadMap(playtest::levelOf(objects))) {
            return nullptr;
        }
        CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(0);
        return &p;
    };
}

// Players of the levels under scan-fixtures: shipped levels as they stood when a check was written to catch them,
// kept so that the check goes on catching them once the shipped ones are mended. One player, each play a restart.
levelscan::PlayMaker playersOfFixtures(playtest::PlayerSeries& players) {
    return [&players](const std::string& level) -> levelplay::Play* {
        if (players.players.empty()) {
            // The cut counter lives in the preferences.
            players.fresh().env.preferences();
        }
        playtest::Player& p = players.current();
        p.bundleSources = BRIX_SCAN_FIXTURES;
        return p.restart(level) ? &p : nullptr;
    };
}

Moves fixtureMoves(const std::string& level) {
    Moves moves;
    std::string error;
    EXPECT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_SCAN_FIXTURES, level), &moves, &error)) << error;
    return moves;
}

// A plan with every check off but those the test turns on.
levelscan::Plan nothingBut() {
    levelscan::Plan plan;
    plan.singleInputs = plan.scribbles = plan.earlyMoves = plan.gappedMoves = plan.shiftedMoves = plan.leaveOneOut =
        plan.timingWindows = plan.waiting = plan.lockedByWaiting = plan.onScreen = false;
    plan.pairEvery = 0;
    return plan;
}

// The checks of the findings, in order.
std::vector<std::string> checksOf(const std::vector<levelscan::Finding>& found) {
    std::vector<std::string> checks;
    for (const levelscan::Finding& f : found) {
        checks.push_back(f.check);
    }
    return checks;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A candy on one rope over three stars and the hero: any swipe across the rope wins it with three stars.
const char* const kOneCutWins = "<grab x=\"160\" y=\"60\" length=\"100\"/><candy id=\"candy\" x=\"160\" y=\"160\"/>"
                                "<star x=\"160\" y=\"220\"/><star x=\"160\" y=\"280\"/><star x=\"160\" y=\"340\"/>"
                                "<gobbo id=\"gobbo\" x=\"160\" y=\"410\"/>";

// The candy swings from the left on its rope; cut at the right end of the swing (steps 60 to 77) it drops through
// the stars into the hero.
const char* const kSwing = "<grab x=\"160\" y=\"60\" length=\"100\"/><candy id=\"candy\" x=\"60\" y=\"60\"/>"
                           "<star x=\"260\" y=\"150\"/><star x=\"260\" y=\"250\"/><star x=\"260\" y=\"350\"/>"
                           "<gobbo id=\"gobbo\" x=\"260\" y=\"430\"/>";

// One swipe at the step, for three stars: down through the swing's right end, or across kOneCutWins's rope.
Moves oneCut(int step, bool atTheEnd) {
    Moves m;
    m.swipes = {atTheEnd ? levelplay::Swipe{step, 400, 0, 400, 960, 3} : levelplay::Swipe{step, 200, 200, 440, 200, 3}};
    m.expectStars = 3;
    return m;
}

// kSwing on a short rope: cut at the swing's right end (steps 23 to 35 only) it drops through the stars into the hero.
const char* const kShortSwing = "<grab x=\"190\" y=\"60\" length=\"14\"/><candy id=\"candy\" x=\"176\" y=\"60\"/>"
                                "<star x=\"204\" y=\"150\"/><star x=\"204\" y=\"250\"/><star x=\"204\" y=\"350\"/>"
                                "<gobbo id=\"gobbo\" x=\"204\" y=\"430\"/>";

// A tap on nothing, then oneCut's swipe through the swing's right end.
Moves tapThenCut(int tap, int cut) {
    Moves m;
    m.swipes = {{tap, 300, 900, 300, 900, 1}, {cut, 400, 0, 400, 960, 3}};
    m.expectStars = 3;
    return m;
}

// Moves played on a made-up level, and the details of what one check finds there.
struct DetailCase {
    const char* what;
    const char* objects;
    Moves moves;
    std::vector<std::string> details;
};

// Every case scanned with the plan: its findings, all of the check, say its details.
void expectDetails(const levelscan::Plan& plan, const std::vector<DetailCase>& cases, const std::string& check) {
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(plan, playersOf(players, c.objects));
        std::vector<std::string> details;
        for (const levelscan::Finding& f : scanner.scan({"fixture", 6, false}, c.moves)) {
            EXPECT_EQ(f.check, check);
            details.push_back(f.detail);
        }
        EXPECT_EQ(details, c.details);
    }
}

// What the plan finds on a level of scan-fixtures with its moves there: the checks, and each finding's detail says
// that.
void expectFound(const levelscan::Plan& plan, const std::string& level, bool timing,
                 const std::vector<std::string>& checks, const std::string& said) {
    playtest::PlayerSeries players;
    levelscan::Scanner scanner(plan, playersOfFixtures(players));
    const std::vector<levelscan::Finding> found = scanner.scan({level + ".xml", 6, timing}, fixtureMoves(level));
    EXPECT_EQ(checksOf(found), checks);
    for (const levelscan::Finding& f : found) {
        EXPECT_NE(f.detail.find(said), std::string::npos) << f.line();
    }
}

TEST(LevelScanTest, MovesAreRushedShiftedAndPausedInTheirOrder) {
    Moves moves;
    moves.swipes = {{50, 0, 100, 640, 100, 3}, {20, 0, 300, 640, 300, 5}};
    moves.presses = {{90, 1}};
    moves.expectStars = 3;
    struct Case {
        const char* what;
        Moves made;
        // The steps of the first swipe, the second swipe and the press.
        int first, second, press;
    };
    const Case cases[] = {
        // The second swipe comes first; each next move starts the step after the one before ends.
        {"earliest", levelscan::earliest(moves), 7, 1, 11},
        {"8 later", levelscan::shifted(moves, 8), 58, 28, 98},
        {"30 earlier, never before the start", levelscan::shifted(moves, -30), 20, 0, 60},
        {"a pause before each", levelscan::paused(moves, 300), 650, 320, 990},
        // In the order of the moves: the second swipe, the first, the press.
        {"the first move alone 8 later", levelscan::shiftedOne(moves, 0, 8), 50, 28, 90},
        {"the last move alone 8 earlier", levelscan::shiftedOne(moves, 2, -8), 50, 20, 82},
        {"no move at that place", levelscan::shiftedOne(moves, 3, 8), 50, 20, 90},
        // One wait made another length, the later moves keeping theirs.
        {"the wait before the first move cut to 1", levelscan::withWait(moves, 0, 1), 31, 1, 71},
        {"the wait before the second cut to 6", levelscan::withWait(moves, 1, 6), 26, 20, 66},
        {"the wait before the press made longer", levelscan::withWait(moves, 2, 100), 50, 20, 150},
        // One move moved to a step, the later moves keeping their waits.
        {"the second move to 30", levelscan::movedTo(moves, 1, 30), 30, 20, 70},
        {"the first move to 25", levelscan::movedTo(moves, 0, 25), 55, 25, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.made.swipes[0].atStep, c.first);
        EXPECT_EQ(c.made.swipes[1].atStep, c.second);
        EXPECT_EQ(c.made.presses[0].atStep, c.press);
        EXPECT_EQ(c.made.swipes[1].steps, 5);
        EXPECT_EQ(c.made.expectStars, 3);
    }
    EXPECT_EQ(levelscan::describe(moves), "cut 50 0 100 640 100;cut 20 0 300 640 300 5;press 90 1");
    EXPECT_EQ(levelscan::describe(levelscan::without(moves, {1})), "cut 20 0 300 640 300 5;press 90 1");
    EXPECT_EQ(levelscan::describe(levelscan::without(moves, {0, 2})), "cut 50 0 100 640 100");
    EXPECT_EQ(levelscan::waitsOf(moves), (std::vector<int>{20, 30, 40}));
    // The first move from step 1; the next after the 5-step swipe before it ends, the press after the 3-step one.
    EXPECT_EQ(levelscan::shortestWait(moves, 0), 1);
    EXPECT_EQ(levelscan::shortestWait(moves, 1), 6);
    EXPECT_EQ(levelscan::shortestWait(moves, 2), 4);
}

// Single inputs are tried at the plan's steps and every so often after the first through the designed moves' end.
TEST(LevelScanTest, SingleInputsAreTriedThroughTheEndOfTheSolution) {
    Moves moves;
    moves.swipes = {{20, 0, 300, 640, 300, 5}, {170, 0, 100, 640, 100, 3}};
    struct Case {
        const char* what;
        std::vector<int> inputSteps;
        int laterEvery;
        std::vector<int> steps;
        int settled = 0;
    };
    const Case cases[] = {
        // The last touch's release is at step 174.
        {"every 60 through the end", {30, 150}, 60, {30, 90, 150}},
        {"every 30, the plan's own step among them", {30, 150}, 30, {30, 60, 90, 120, 150}},
        {"none later", {30, 150}, 0, {30, 150}},
        {"a plan's step past the moves", {30, 400}, 72, {30, 102, 174, 400}},
        // The untouched level settles at step 400: inputs go on through it.
        {"through the level's settling", {30, 150}, 60, {30, 90, 150, 210, 270, 330, 390}, 400},
        {"a level settled before the moves end", {30, 150}, 60, {30, 90, 150}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levelscan::Plan plan;
        plan.inputSteps = c.inputSteps;
        plan.laterEvery = c.laterEvery;
        EXPECT_EQ(levelscan::singleInputSteps(plan, moves, c.settled), c.steps);
    }
}

// A dig is one gesture however many strokes it takes: strokes that each carve terrain, one soon after the other.
TEST(LevelScanTest, TheStrokesOfOneDigAreOneGesture) {
    Moves moves;
    // A tap, a cut, three strokes one step apart, a stroke long after them; a press.
    moves.swipes = {{12, 100, 394, 100, 394, 1},  {28, 540, 560, 620, 560, 4},  {240, 510, 410, 510, 520, 6},
                    {247, 540, 410, 540, 520, 6}, {254, 570, 410, 570, 520, 6}, {400, 300, 410, 300, 520, 6}};
    moves.presses = {{300, 0}};
    using Gestures = std::vector<std::vector<size_t>>;
    struct Case {
        const char* what;
        std::set<int> dug;
        Gestures gestures;
    };
    const Case cases[] = {
        {"nothing dug", {}, {{0}, {1}, {2}, {3}, {4}, {5}, {6}}},
        {"the three strokes dug", {2, 3, 4}, {{0}, {1}, {2, 3, 4}, {5}, {6}}},
        {"the cut long before them dug too", {1, 2, 3, 4}, {{0}, {1}, {2, 3, 4}, {5}, {6}}},
        {"a stroke between them that dug nothing", {2, 4}, {{0}, {1}, {2}, {3}, {4}, {5}, {6}}},
        // The press between them parts the stroke after it from the dig.
        {"a stroke after a press", {2, 3, 4, 5}, {{0}, {1}, {2, 3, 4}, {5}, {6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(levelscan::gesturesOf(moves, c.dug), c.gestures);
    }
}

TEST(LevelScanTest, SingleInputsCoverTheScreen) {
    const std::vector<Moves> inputs = levelscan::singleInputs(30, 2);
    // Full-height swipes every 40 px (15), full-width ones (23), a 4 x 6 grid of taps, 2 presses.
    ASSERT_EQ(inputs.size(), 15u + 23u + 24u + 2u);
    std::vector<float> columns;
    int taps = 0;
    for (const Moves& m : inputs) {
        ASSERT_EQ(m.swipes.size() + m.presses.size(), 1u);
        for (const levelplay::Swipe& s : m.swipes) {
            EXPECT_EQ(s.atStep, 30);
            taps += s.x1 == s.x2 && s.y1 == s.y2 ? 1 : 0;
            EXPECT_TRUE((s.y1 == 0 && s.y2 == 960) || (s.x1 == 0 && s.x2 == 640) || s.steps == 1);
            if (s.y1 == 0 && s.y2 == 960) {
                columns.push_back(s.x1);
            }
        }
    }
    EXPECT_EQ(taps, 24);
    // No band of the screen 40 px wide is missed.
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i], 40.0f * static_cast<float>(i + 1));
    }
    EXPECT_EQ(inputs.back().presses[0].ability, 1);
    // The level tool's sweep is finer.
    EXPECT_EQ(levelscan::singleInputs(30, 0, 20, 80).size(), 31u + 47u + 8u * 12u);
}

// A scribble rubs the whole screen: full-width swipes 40 px apart, back and forth, each pressed the step after the
// one before is released; down and up the screen, each starting from either side.
TEST(LevelScanTest, ScribblesRubTheWholeScreenBackAndForth) {
    const std::vector<Moves> all = levelscan::scribbles(30);
    ASSERT_EQ(all.size(), 4u);
    std::set<std::pair<bool, bool>> kinds;
    for (const Moves& m : all) {
        ASSERT_EQ(m.swipes.size(), 23u);
        EXPECT_TRUE(m.presses.empty());
        EXPECT_EQ(m.swipes.front().atStep, 30);
        const bool down = m.swipes.front().y1 < m.swipes.back().y1;
        kinds.insert({down, m.swipes.front().x1 == 0});
        for (size_t i = 0; i < m.swipes.size(); ++i) {
            const levelplay::Swipe& s = m.swipes[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(s.y1, s.y2);
            EXPECT_EQ(s.y1, down ? 40.0f * static_cast<float>(i + 1) : 920.0f - 40.0f * static_cast<float>(i));
            EXPECT_EQ(std::abs(s.x2 - s.x1), 640.0f);
            if (i > 0) {
                const levelplay::Swipe& before = m.swipes[i - 1];
                EXPECT_EQ(s.atStep, before.atStep + before.steps + 1);
                EXPECT_EQ(s.x1, before.x2);
            }
        }
    }
    EXPECT_EQ(kinds.size(), 4u);
    EXPECT_EQ(levelscan::scribbles(0, 20).front().swipes.size(), 47u);
}

// pump_in_pond as it stood: a scribble down the screen whose swipe at y 560 is pressed at the left edge, on the pump,
// cuts the rope, then blows the candy off the shelf to the hero: won with three stars from any step. Its designed
// moves are no scribble, and a teaching level may be won so.
TEST(LevelScanTest, AScribbleThatWinsPumpInPondIsCaught) {
    levelscan::Plan plan = nothingBut();
    plan.scribbles = true;
    plan.inputSteps = {30, 150};
    plan.laterEvery = 0;
    expectFound(plan, "pump_in_pond", false, {"scribble"},
                "2 of 8 scribbles of full-width swipes give 3 stars, e.g. 23 swipes down the screen from step 30, "
                "the first \"cut 30 640 40 0 40 8\"");
    playtest::PlayerSeries players;
    levelscan::Scanner scanner(plan, playersOfFixtures(players));
    EXPECT_TRUE(
        scanner.scan({"pump_in_pond.xml", levelscan::kTeachingNodes - 1, false}, fixtureMoves("pump_in_pond")).empty());
}

// A level a single swipe wins is caught past its pack's first levels, and its rushed moves too; its first levels
// may be won so.
TEST(LevelScanTest, ALevelASingleInputWinsIsCaught) {
    playtest::PlayerSeries players;
    levelscan::Plan plan = nothingBut();
    plan.inputSteps = {30};
    // Its one cut needs no wait either: that is another check's.
    plan.singleInputs = true;
    plan.earlyMoves = true;
    levelscan::Scanner scanner(plan, playersOf(players, kOneCutWins));
    Moves moves;
    moves.swipes = {{60, 200, 200, 440, 200, 3}};
    moves.expectStars = 3;
    const std::vector<std::string> later = checksOf(scanner.scan({"one_cut", levelscan::kTeachingNodes, false}, moves));
    EXPECT_TRUE(has(later, "single input"));
    EXPECT_TRUE(has(later, "early moves"));
    EXPECT_FALSE(has(later, "no input"));
    EXPECT_TRUE(checksOf(scanner.scan({"one_cut", levelscan::kTeachingNodes - 1, false}, moves)).empty());
}

// A rope that only a swipe at y = 240 crosses (its candy hangs over the stars and the hero): a sweep every 80 px from
// y = 40 passes it by, one every 40 px cuts it.
TEST(LevelScanTest, ASwipeBetweenTheCoarseLinesIsCaught) {
    const char* const narrow = "<grab x=\"150\" y=\"110\" length=\"20\"/><candy id=\"candy\" x=\"150\" y=\"130\"/>"
                               "<star x=\"150\" y=\"200\"/><star x=\"150\" y=\"260\"/><star x=\"150\" y=\"320\"/>"
                               "<gobbo id=\"gobbo\" x=\"150\" y=\"400\"/>";
    playtest::PlayerSeries players;
    levelscan::Plan plan = nothingBut();
    plan.inputSteps = {30};
    plan.singleInputs = true;
    levelscan::Scanner scanner(plan, playersOf(players, narrow));
    EXPECT_EQ(checksOf(scanner.scan({"narrow", levelscan::kTeachingNodes, false}, Moves{})),
              std::vector<std::string>{"single input"});
}

// kSwing waited on: a tap that does nothing, then the cut at the swing's right end (steps 60 to 77) wins. A level
// whose moves wait long between them is caught when that wait cut short wins as well, and so is one whose first
// move waits long for nothing; a wait that only a shorter one than the slack of two shifts does as well is left
// alone, as are moves without a wait.
TEST(LevelScanTest, MovesThatWinWithoutTheirWaitAreCaught) {
    const std::vector<DetailCase> cases = {
        {"a long wait between the moves",
         kSwing,
         tapThenCut(17, 400),
         {"the wait of 383 steps before move 2 cut to 44 gives 3 stars (\"tap 17 300 900;cut 61 400 0 400 960\")"}},
        {"a long wait before the only move",
         kOneCutWins,
         oneCut(200, false),
         {"the wait of 200 steps before move 1 cut to 1 gives 3 stars (\"cut 1 200 200 440 200\")"}},
        {"the cut at the swing's end, after no long wait", kSwing, tapThenCut(50, 62), {}},
        {"a wait within the slack", kOneCutWins, oneCut(16, false), {}},
    };
    levelscan::Plan plan = nothingBut();
    plan.gappedMoves = true;
    expectDetails(plan, cases, "wait cut short");
}

// kSwing's cut wins at the swing's right end only: a single swipe there at step 60 wins, one at steps 30 or 150
// does not. Tried through the end of the designed moves (a tap at 17, the cut at 62), it is caught.
TEST(LevelScanTest, ASingleInputThatWinsLaterInTheLevelIsCaught) {
    Moves moves;
    moves.swipes = {{17, 300, 900, 300, 900, 1}, {62, 400, 0, 400, 960, 3}};
    moves.expectStars = 3;
    for (const auto& [laterEvery, checks] :
         std::vector<std::pair<int, std::vector<std::string>>>{{0, {}}, {30, {"single input"}}}) {
        SCOPED_TRACE(laterEvery);
        levelscan::Plan plan = nothingBut();
        plan.inputSteps = {30, 150};
        plan.laterEvery = laterEvery;
        plan.singleInputs = true;
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(plan, playersOf(players, kSwing));
        EXPECT_EQ(checksOf(scanner.scan({"fixture", levelscan::kTeachingNodes, false}, moves)), checks);
    }
}

// The candy on a short rope over the hero, the magnet boss on a ledge beside it: his magnet is off for 90 steps,
// then on for 150, and so on; while it is on, a cut candy is pulled into him and lost. Cut at step 30 it drops into
// the hero; waits of 150 and 1800 steps land with the magnet on.
const char* const kMagnetBeside =
    "<grab x=\"160\" y=\"120\" length=\"40\"/><candy id=\"candy\" x=\"160\" y=\"160\"/>"
    "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"
    "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"270\" y=\"200\" width=\"80\" "
    "height=\"16\"/><boss x=\"270\" y=\"160\" magnetOnInterval=\"2.5\" magnetOffInterval=\"1.5\" "
    "magnetism=\"0.1\"/>";

// Waited on without a touch, a level either ends or can still be won. kSwing's candy still swings after 150 steps,
// and a cut at a later right end wins; after 1800 it hangs for ever over nothing: no cut wins any more, and the level
// does not end. The magnet's waits land with it on, when the moves and every single input lose; a player who waits
// a little longer for it to go off still wins. A level that still wins at once after the wait is fine.
TEST(LevelScanTest, ALevelWaitingLocksWithoutAnEndIsCaught) {
    struct Case {
        const char* what;
        const char* objects;
        Moves moves;
        // How far apart the later plays after a wait come (0: none).
        int phaseEvery;
        std::vector<std::string> checks;
    };
    Moves cutAtThirty;
    cutAtThirty.swipes = {{30, 200, 280, 440, 280, 3}};
    const Case cases[] = {
        {"a swing that dies down before the long wait ends", kSwing, oneCut(62, true), 12, {"locked by waiting"}},
        {"a magnet on after each wait", kMagnetBeside, cutAtThirty, 12, {}},
        {"the same magnet, not waited on any longer", kMagnetBeside, cutAtThirty, 0, {"locked by waiting"}},
        {"a cut that wins whenever it comes", kOneCutWins, oneCut(60, false), 12, {}},
    };
    levelscan::Plan plan = nothingBut();
    plan.waits = {150, 1800};
    // The single inputs are played after the waits all the same.
    plan.waiting = true;
    plan.lockedByWaiting = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plan.phaseEvery = c.phaseEvery;
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(plan, playersOf(players, c.objects));
        EXPECT_EQ(checksOf(scanner.scan({"fixture", 6, false}, c.moves)), c.checks);
    }
}

// kSwing's candy also held at its left on a short rope: cut that first and it swings; cut the long rope at the
// swing's right end, near its start, and it drops through the stars into the hero.
const char* const kHeldSwing = "<grab x=\"160\" y=\"60\" length=\"100\"/><grab x=\"20\" y=\"60\" length=\"40\"/>"
                               "<candy id=\"candy\" x=\"60\" y=\"60\"/>"
                               "<star x=\"260\" y=\"150\"/><star x=\"260\" y=\"250\"/><star x=\"260\" y=\"350\"/>"
                               "<gobbo id=\"gobbo\" x=\"260\" y=\"430\"/>";

// kHeldSwing's short rope cut, then the long one at the swing's right end.
Moves releaseThenCut() {
    Moves m;
    m.swipes = {{30, 80, 0, 80, 240, 3}, {92, 400, 0, 400, 960, 3}};
    m.expectStars = 3;
    return m;
}

// A move that wins only about its step is caught when a shift loses its stars, unless the level is marked for
// timing; a move that wins whenever it comes is not. Each move is shifted on its own: two moves timed against each
// other win when both come 8 steps early or late, not when one does.
TEST(LevelScanTest, AMoveThatLosesWhenShiftedIsCaught) {
    const Moves atTheEnd = oneCut(62, true);
    const Moves anyTime = oneCut(60, false);
    const Moves released = releaseThenCut();
    struct Case {
        const char* what;
        const char* objects;
        const Moves& moves;
        bool timing;
        std::vector<std::string> checks;
    };
    const Case cases[] = {
        {"8 steps early the swing has not ended", kSwing, atTheEnd, false, {"moves earlier"}},
        {"a timing level", kSwing, atTheEnd, true, {}},
        {"a cut that wins whenever it comes", kOneCutWins, anyTime, false, {}},
        {"the release and the cut timed against each other",
         kHeldSwing,
         released,
         false,
         {"moves later", "moves earlier"}},
    };
    levelscan::Plan plan = nothingBut();
    plan.shiftedMoves = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(plan, playersOf(players, c.objects));
        const std::vector<levelscan::Finding> found = scanner.scan({"fixture", 6, c.timing}, c.moves);
        EXPECT_EQ(checksOf(found), c.checks);
        for (const levelscan::Finding& f : found) {
            SCOPED_TRACE(f.line());
        }
    }
}

// A move the level does not need is caught when the rest of the moves, without it, still take three stars: kSwing's
// tap does nothing; kOneCutWins's one cut and kHeldSwing's release and cut are all needed.
TEST(LevelScanTest, AMoveTheLevelDoesNotNeedIsCaught) {
    const std::vector<DetailCase> cases = {
        {"a tap that does nothing",
         kSwing,
         tapThenCut(17, 62),
         {"left out on its own, each of move 1 (\"tap 17 300 900\") of 2 moves leaves a play that gives 3 stars, "
          "e.g. \"cut 62 400 0 400 960\""}},
        {"the one cut", kOneCutWins, oneCut(60, false), {}},
        {"a release and a cut, both needed", kHeldSwing, releaseThenCut(), {}},
    };
    levelscan::Plan plan = nothingBut();
    plan.leaveOneOut = true;
    expectDetails(plan, cases, "move not needed");
}

// ropes_and_stars as it stood: its cut at step 30 is not needed. mouse_dig_down as it stood: the cut that drops its
// candy is not needed, and its dig, three strokes, is one move that is.
TEST(LevelScanTest, MovesNotNeededInRopesAndStarsAndMouseDigDownAreCaught) {
    const std::pair<const char*, const char*> cases[] = {
        {"ropes_and_stars", "each of move 2 (\"cut 30 240 140 400 140\") of 3 moves"},
        {"mouse_dig_down", "each of move 2 (\"cut 28 540 560 620 560\") of 5 moves"},
    };
    levelscan::Plan plan = nothingBut();
    plan.leaveOneOut = true;
    for (const auto& [level, said] : cases) {
        SCOPED_TRACE(level);
        expectFound(plan, level, false, {"move not needed"}, said);
    }
}

// mouse_presses_button as it stood: one full-width swipe at y 520 at step 360, long after its designed moves' last
// touch (step 225), wins it without the tap on the hero; the untouched level never comes to rest. Tried every 330
// steps from step 30, through the level's settling the swipe is met; only through the moves' last touch it is not.
TEST(LevelScanTest, ASingleInputThatWinsMousePressesButtonAfterItsMovesIsCaught) {
    for (const auto& [throughSettling, checks] :
         std::vector<std::pair<bool, std::vector<std::string>>>{{true, {"single input"}}, {false, {}}}) {
        SCOPED_TRACE(throughSettling);
        levelscan::Plan plan = nothingBut();
        plan.singleInputs = true;
        plan.inputSteps = {30};
        plan.laterEvery = 330;
        plan.inputsThroughSettling = throughSettling;
        // The swipes are what wins: one tap is enough.
        plan.tapEvery = 640;
        expectFound(plan, "mouse_presses_button", false, checks, "e.g. \"cut 360 0 520 640 520 8\"");
    }
}

// pin_plank as it stood: its first move wins 8 steps early and 8 late, but not 4 to 7 steps early. Shifted by the
// ends of the window alone, nothing is found.
TEST(LevelScanTest, AHoleInsidePinPlanksShiftWindowIsCaught) {
    for (const auto& [every, checks] :
         std::vector<std::pair<int, std::vector<std::string>>>{{1, {"moves earlier"}}, {8, {}}}) {
        SCOPED_TRACE(every);
        levelscan::Plan plan = nothingBut();
        plan.shiftedMoves = true;
        plan.shiftEvery = every;
        expectFound(plan, "pin_plank", false, checks, "move 1 of 2 -7, -6, -5, -4 steps");
    }
}

// dive_after_cut as it stood: its tap's wait of 82 steps is needed while the cut stays at step 15, but with the cut
// later the tap comes much sooner and still wins.
TEST(LevelScanTest, AWaitDiveAfterCutNeedsOnlyWithItsCutEarlyIsCaught) {
    for (const auto& [pairEvery, checks] : std::vector<std::pair<int, std::vector<std::string>>>{
             {12, {"wait cut short with the move before"}}, {0, {}}}) {
        SCOPED_TRACE(pairEvery);
        levelscan::Plan plan = nothingBut();
        plan.gappedMoves = true;
        plan.pairEvery = pairEvery;
        expectFound(plan, "dive_after_cut", false, checks, "the wait of 82 steps before move 2 cut to ");
    }
}

// A timing level whose cut wins over 13 steps only (kShortSwing, tapped on nothing first) is caught. fly_catch_throw
// as it stood looked like one only while a swipe could slip past a swinging rope between two touch samples: its short
// cut lost at step 13 alone, and now wins from the flight on over far more steps than a player needs.
TEST(LevelScanTest, ATimingWindowTooNarrowToHitIsCaught) {
    levelscan::Plan plan = nothingBut();
    plan.timingWindows = true;
    {
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(plan, playersOf(players, kShortSwing));
        const std::vector<levelscan::Finding> found = scanner.scan({"fixture", 6, true}, tapThenCut(17, 29));
        EXPECT_EQ(checksOf(found), std::vector<std::string>{"timing window"});
        for (const levelscan::Finding& f : found) {
            EXPECT_NE(f.detail.find("move 2 of 2 (\"cut 29 400 0 400 960\") gives 3 stars from 6 to 18 steps after "
                                    "move 1 only: 13 steps"),
                      std::string::npos)
                << f.line();
        }
    }
    expectFound(plan, "fly_catch_throw", true, {}, "");
}

// A cut that drops the candy on a shelf beside the hero leaves a level that neither ends nor can be won: the
// waiting play finds the candy at rest there; a level the late cut still wins is fine.
TEST(LevelScanTest, ALevelThatWaitsForEverWithTheCandyAtRestIsCaught) {
    const std::string shelf = "<grab x=\"160\" y=\"60\" length=\"100\"/><candy id=\"candy\" x=\"160\" y=\"160\"/>"
                              "<rectangle_materialized material=\"wood\" body_type=\"static\" x=\"160\" y=\"260\" "
                              "width=\"120\" height=\"16\"/><gobbo id=\"gobbo\" x=\"60\" y=\"410\"/>";
    Moves cut;
    cut.swipes = {{60, 200, 200, 440, 200, 3}};
    levelscan::Plan plan = nothingBut();
    plan.waiting = true;
    for (const auto& [objects, checks] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{shelf, {"waiting"}}, {kOneCutWins, {}}}) {
        SCOPED_TRACE(objects);
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(plan, playersOf(players, objects));
        EXPECT_EQ(checksOf(scanner.scan({"fixture", 6, false}, cut)), checks);
    }
}

// The hero must show whole and clear of the HUD's buttons: at the screen's right edge, in the hint button's corner;
// in the middle of the screen, nothing is said.
TEST(LevelScanTest, AHeroOffTheScreenOrUnderAButtonIsCaught) {
    struct Case {
        const char* what;
        const char* hero;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"in the middle", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>", {}},
        {"at the right edge",
         "<gobbo id=\"gobbo\" x=\"312\" y=\"300\"/>",
         {"the hero is cut off by the screen's edge in a 640x960 window",
          "the hero is cut off by the screen's edge in a 1080x2520 window"}},
        {"in the bottom right corner",
         "<gobbo id=\"gobbo\" x=\"280\" y=\"430\"/>",
         {"the hero is under the hint button in a 640x960 window"}},
    };
    levelscan::Plan plan = nothingBut();
    plan.onScreen = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(
            plan, playersOf(players, std::string("<candy id=\"candy\" x=\"160\" y=\"160\"/>") + c.hero));
        std::vector<std::string> said;
        for (const levelscan::Finding& f : scanner.scan({"fixture", 6, false}, Moves{})) {
            EXPECT_EQ(f.check, "on screen");
            said.push_back(f.detail);
        }
        EXPECT_EQ(said, c.said);
    }
}

// What a solution works or needs must show whole and clear of the HUD's buttons too: a star or a portal in the hint
// button's corner, a flow's end or a pin's gate past the screen's edge, the candy come to rest there; the same in the
// middle of the screen says nothing, nor does a channel bending round the button with only its box over it, nor one
// running on out of the screen.
TEST(LevelScanTest, AnElementOrTheCandysRestUnderAButtonIsCaught) {
    struct Case {
        const char* what;
        const char* objects;
        std::vector<std::string> said;
    };
    const char* const kHeroAndCandy =
        "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/><candy id=\"candy\" x=\"100\" y=\"100\"/>"
        "<grab x=\"100\" y=\"40\" length=\"60\"/>";
    const Case cases[] = {
        {"a star and a portal in the middle", "<star x=\"200\" y=\"200\"/><teleport x=\"100\" y=\"300\"/>", {}},
        {"a star in the bottom right corner",
         "<star x=\"290\" y=\"450\"/>",
         {"elements on screen: the star at (580, 900) is under the hint button in a 640x960 window"}},
        {"a portal in the bottom right corner",
         "<teleport x=\"255\" y=\"420\"/>",
         {"elements on screen: the portal at (510, 840) is under the hint button in a 640x960 window"}},
        {"a flow and a pinned gate in the middle",
         "<flow x=\"0\" y=\"0\" flow=\"[{'x':60,'y':300,'ex':60,'ey':280},{'x':260,'y':300,'ex':260,'ey':280}]\"/>"
         "<rectangle_materialized material=\"wood\" body_type=\"dynamic\" x=\"200\" y=\"380\" width=\"120\" "
         "height=\"8\"/><pin x=\"180\" y=\"380\" pin_to_world=\"true\" fixed_rotation=\"true\"/>",
         {}},
        {"a flow bending round the hint button",
         "<flow x=\"0\" y=\"0\" flow=\"[{'x':300,'y':190,'ex':300,'ey':170},{'x':220,'y':250,'ex':232,'ey':234},"
         "{'x':170,'y':330,'ex':190,'ey':330},{'x':170,'y':460,'ex':190,'ey':460}]\"/>",
         {}},
        {"a flow running on well past the right edge",
         "<flow x=\"0\" y=\"0\" flow=\"[{'x':200,'y':380,'ex':200,'ey':360},{'x':420,'y':380,'ex':420,'ey':360}]\"/>",
         {}},
        {"a flow ending at the right edge",
         "<flow x=\"0\" y=\"0\" flow=\"[{'x':200,'y':380,'ex':200,'ey':360},{'x':340,'y':380,'ex':340,'ey':360}]\"/>",
         {"elements on screen: the flow at (540, 760) is cut off by the screen's edge in a 640x960 window",
          "elements on screen: the flow at (540, 760) is cut off by the screen's edge in a 1080x2520 window"}},
        {"a pinned gate reaching past the left edge",
         "<rectangle_materialized material=\"wood\" body_type=\"dynamic\" x=\"10\" y=\"380\" width=\"80\" "
         "height=\"8\"/><pin x=\"20\" y=\"380\" pin_to_world=\"true\" fixed_rotation=\"true\"/>",
         {"elements on screen: the pin at (40, 760) is cut off by the screen's edge in a 640x960 window",
          "elements on screen: the pin at (40, 760) is cut off by the screen's edge in a 1080x2520 window"}},
        {"a pinned gate under the hint button",
         "<rectangle_materialized material=\"wood\" body_type=\"dynamic\" x=\"280\" y=\"450\" width=\"60\" "
         "height=\"8\"/><pin x=\"270\" y=\"450\" pin_to_world=\"true\" fixed_rotation=\"true\"/>",
         {"elements on screen: the pin at (540, 900) is under the hint button in a 640x960 window"}},
        {"a rope's anchor off the top",
         "<grab x=\"240\" y=\"-20\" length=\"60\"/>",
         {"elements on screen: the rope's anchor at (480, -40) is cut off by the screen's edge in a 640x960 window",
          "elements on screen: the rope's anchor at (480, -40) is cut off by the screen's edge in a 2520x1080 window"}},
    };
    levelscan::Plan plan = nothingBut();
    plan.onScreen = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::PlayerSeries players;
        levelscan::Scanner scanner(plan, playersOf(players, std::string(kHeroAndCandy) + c.objects));
        std::vector<std::string> said;
        for (const levelscan::Finding& f : scanner.scan({"fixture", 6, false}, Moves{})) {
            said.push_back(f.check + ": " + f.detail);
        }
        EXPECT_EQ(said, c.said);
    }
    // Cut down, the candy falls onto a ledge and comes to rest in the hint button's corner.
    playtest::PlayerSeries players;
    levelscan::Scanner scanner(
        plan, playersOf(players, "<gobbo id=\"gobbo\" x=\"60\" y=\"300\"/><grab x=\"280\" y=\"300\" length=\"40\"/>"
                                 "<candy id=\"candy\" x=\"280\" y=\"340\"/><rectangle_materialized material=\"stone\" "
                                 "body_type=\"static\" x=\"280\" y=\"468\" width=\"60\" height=\"8\"/>"));
    Moves cut;
    cut.swipes.push_back({30, 480, 620, 636, 620, 8});
    std::vector<std::string> said;
    for (const levelscan::Finding& f : scanner.scan({"fixture", 6, false}, cut)) {
        said.push_back(f.check + ": " + f.detail);
    }
    EXPECT_TRUE(has(said, "candy's rest on screen: the candy's last rest is under the hint button in a 640x960 window"))
        << ::testing::PrintToString(said);
}

TEST(LevelScanTest, LayoutsAlikeAsFarAsTheirElementsPairUp) {
    using Items = std::vector<levelscan::LayoutItem>;
    const Items level{{"grab", 100, 60}, {"candy", 100, 160}, {"star", 130, 220}, {"gobbo", 220, 410}};
    struct Case {
        const char* what;
        Items other;
        float least, most;
    };
    const Case cases[] = {
        {"itself, listed in another order", {level[3], level[1], level[0], level[2]}, 1, 1},
        {"mirrored left to right",
         {{"grab", 220, 60}, {"candy", 220, 160}, {"star", 190, 220}, {"gobbo", 100, 410}},
         1,
         1},
        {"moved a little",
         {{"grab", 110, 60}, {"candy", 110, 160}, {"star", 140, 220}, {"gobbo", 230, 410}},
         0.85f,
         0.95f},
        {"one element added", {level[0], level[1], level[2], level[3], {"bubble", 100, 300}}, 0.85f, 0.9f},
        {"other kinds in the same places", {{"pin", 100, 60}, {"bubble", 100, 160}, {"pump", 130, 220}}, 0, 0},
        {"the same kinds far apart",
         {{"grab", 20, 300}, {"candy", 300, 20}, {"star", 20, 20}, {"gobbo", 300, 300}},
         0,
         0},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float s = levelscan::layoutSimilarity(level, c.other);
        EXPECT_GE(s, c.least);
        EXPECT_LE(s, c.most);
        EXPECT_FLOAT_EQ(levelscan::layoutSimilarity(c.other, level), s);
    }
}

TEST(LevelScanTest, FindingsMeetTheKnownList) {
    const std::vector<std::string> known = levelscan::parseKnown("# levels being redesigned\n"
                                                                 "a.xml: single input   # 3 of 44\n"
                                                                 "\n"
                                                                 "b.xml: waiting\n"
                                                                 "c.xml: layout\n");
    ASSERT_EQ(known.size(), 3u);
    EXPECT_EQ(known[0], "a.xml: single input");
    const std::vector<levelscan::Finding> found{
        {"a.xml", "single input", "1 of 44"}, {"a.xml", "moves later", "lost"}, {"c.xml", "layout", "like a.xml"}};
    // b.xml is not scanned: its line stays.
    const levelscan::KnownComparison c = levelscan::compareWithKnown(found, known, {"a.xml", "c.xml", "d.xml"});
    EXPECT_EQ(c.fresh, std::vector<std::string>{"a.xml: moves later: lost"});
    EXPECT_TRUE(c.gone.empty());
    const levelscan::KnownComparison all = levelscan::compareWithKnown({}, known, {"a.xml", "b.xml"});
    EXPECT_EQ(all.gone, (std::vector<std::string>{"a.xml: single input", "b.xml: waiting"}));
}

} // namespace
