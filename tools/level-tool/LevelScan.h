#pragma once
// The scan of a level for what a careless or a slow player meets: single inputs or a scribble that take three stars,
// the designed moves rushed, with one of them left out, with their waits cut short (alone or with the move before them
// moved) or a little early or late, a timing level's windows too narrow to hit, long pauses that leave the candy locked
// at rest or the level past winning without an end, touches ignored while it rests, and the hero, the candy, the
// elements a solution works or needs, the candy's last rest and the solution's touches off the screen or under the
// HUD's buttons. Each play loads the level afresh through a play maker (the tool's sessions, the tests' players).
// Findings are one line each.

#include "tools/level-tool/LevelPlay.h"

#include "kaframework/ios/Vector.h"

#include <cstddef>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class SceneHint;

namespace levelscan {

// One fault of a level: the check that found it and what it found.
struct Finding {
    std::string level;
    std::string check;
    std::string detail;
    // "level: check: detail".
    std::string line() const;
};

// Where a level stands in the index, and what exempts it.
struct LevelPlace {
    std::string level;
    // Node in its pack, from 0.
    int node = 0;
    // A level whose point is timing: its moves need not survive a shift.
    bool timing = false;
};

// How hard a scan looks: by default as far as CI's budget goes; the level tool looks harder and further.
struct Plan {
    // The steps at which each single input is played (the later one is also the first wait below: its plays answer
    // both).
    std::vector<int> inputSteps{30, 150};
    // And every this many steps after the first of them through the end of the designed moves (0: none), and with
    // inputsThroughSettling on through the untouched level's settling too: a single input may win once the level has
    // moved on, and a level that never comes to rest is tried through its step limit.
    int laterEvery = 60;
    bool inputsThroughSettling = false;
    // How far apart the full-height and the full-width swipes lie, and the taps of the grid (design pixels).
    int swipeEvery = 40;
    int tapEvery = 160;
    // How far apart the full-width swipes of a scribble lie (design pixels): a player rubbing the screen back and
    // forth, down it or up it, from each step the single inputs are played at.
    int scribbleEvery = 40;
    // The shift of each move on its own, both ways, by every this many steps up to it (the far ends always): a
    // solution may lose between two shifts that win.
    int shift = 8;
    int shiftEvery = 1;
    // Each wait of the designed moves, the one before the first move too, is played shorter by this many steps at a
    // time down to the shortest a player can make: a wait the solution needs loses when cut short. Waits within two
    // shifts of the designed one are its slack.
    int waitEvery = 6;
    // Each such wait is swept again with the move before it played this many steps apart at a time, earlier or later
    // (0: not, as in CI: its plays cost as much as the rest of the scan): a wait may only look needed because the move
    // before came early.
    int pairEvery = 0;
    // The steps waited before each move of the waiting play.
    int pause = 300;
    // The steps waited before the designed moves and the single inputs are played again: a level that waits so long
    // either ends on its own or can still be won.
    std::vector<int> waits{150, 600};
    // After such a wait, while the moves do not win at once, they are played later and later by this many steps up
    // to the span: a player who has waited watches for the phase a periodic element's cycle asks for (the magnet
    // boss's off and on take 7 s together at the most in the levels, 420 steps). A step shorter than the 17 steps
    // a three-star solution's shifts span meets every phase that wins.
    int phaseEvery = 12;
    int phaseSpan = 480;
    bool singleInputs = true;
    bool scribbles = true;
    bool earlyMoves = true;
    bool gappedMoves = true;
    bool shiftedMoves = true;
    bool leaveOneOut = true;
    bool timingWindows = true;
    bool waiting = true;
    bool lockedByWaiting = true;
    bool onScreen = true;
};

// The first nodes of a pack teach its gesture: a single input may win them.
constexpr int kTeachingNodes = 3;
// A timing level lies past its pack's first nodes, at most this many per pack.
constexpr int kFirstTimingNode = 5;
constexpr int kMaxTimingLevelsPerPack = 3;
// A play ends once nothing has moved for this long after its last touch (5 s: a walker may wait for a while).
constexpr int kStillSteps = 300;
// A touch that changed nothing shows by then (a quarter second after it).
constexpr int kSettleSteps = 15;
// Touches may be ignored while the candy rests for this long (1 s), no longer.
constexpr int kLongestIgnoredRest = 60;
// A timing level's move wins over at least this many steps (a quarter second), measured from the move before.
constexpr int kShortestWindow = 15;
// Strokes that follow each other within this many steps, each carving terrain, are one dig.
constexpr int kDigPause = 15;

// The single inputs of the scan at a step: full-height and full-width swipes every `swipeEvery` design px, a grid of
// taps `tapEvery` apart (the first half that from the screen's edges) and a press of each of the level's ability
// buttons; each alone.
std::vector<levelplay::Moves> singleInputs(int step, int abilities, int swipeEvery = 40, int tapEvery = 160);
// The scribbles of the scan at a step: full-width swipes `every` design px apart, back and forth, each pressed the
// step after the one before is released; down the screen and up it, each with its first swipe from the left and
// from the right.
std::vector<levelplay::Moves> scribbles(int step, int every = 40);
// The moves in their order, each as early as the one before it lets it: the first at step 1, each next one step
// after the one before ends.
levelplay::Moves earliest(const levelplay::Moves& moves);
// Every move shifted by that many steps (never before the start).
levelplay::Moves shifted(const levelplay::Moves& moves, int by);
// Only the move at that place in the order shifted by that many steps (never before the start).
levelplay::Moves shiftedOne(const levelplay::Moves& moves, size_t place, int by);
// The waits of the moves in their order: before the first its step, before each next one the steps since the one
// before it was pressed.
std::vector<int> waitsOf(const levelplay::Moves& moves);
// The shortest wait a player can make before the move at that place: the first at step 1, each next one the step
// after the one before ends.
int shortestWait(const levelplay::Moves& moves, size_t place);
// The moves with the wait before the move at that place made that long, the later moves keeping their own waits.
levelplay::Moves withWait(const levelplay::Moves& moves, size_t place, int wait);
// The moves with the move at one place moved to that step, the later moves keeping their waits.
levelplay::Moves movedTo(const levelplay::Moves& moves, size_t place, int step);
// The moves a player makes as one gesture each, as places in the order of the moves: a tap, a press, a cut, or the
// strokes of one dig (consecutive swipes in `dug`, by their index among the swipes, kDigPause apart at the most).
std::vector<std::vector<size_t>> gesturesOf(const levelplay::Moves& moves, const std::set<int>& dug);
// The moves without those at these places in their order.
levelplay::Moves without(const levelplay::Moves& moves, const std::vector<size_t>& places);
// The steps the plan plays single inputs at for the moves: its own steps, and every plan.laterEvery steps after the
// first of them through the moves' last touch or the step `settled`, whichever comes later; in order, each once.
std::vector<int> singleInputSteps(const Plan& plan, const levelplay::Moves& moves, int settled = 0);
// The points a hint's firefly is drawn at on the design screen: a tap's one place, every point of a swipe's path.
std::vector<Vector> fireflyPoints(const SceneHint* hint);
// How far inside the design screen every hint firefly is drawn at the least (design pixels).
constexpr float kFireflyMargin = 40;
// Every move later by the pause times its place in the order (the first by one pause).
levelplay::Moves paused(const levelplay::Moves& moves, int pause);
// A move as its line in a moves file, without the line's end.
std::string describe(const levelplay::Moves& moves);

// Gives a fresh play of the level, loaded; null when it does not load. A play lives until the next call.
using PlayMaker = std::function<levelplay::Play*(const std::string& level)>;

// What one play came to, and what it met on the way.
struct ScanRun {
    levelplay::PlayRun run;
    // The play ended on its own account (no win or loss) with the candy resting.
    bool lockedAtRest = false;
    // The play was stopped once the stars it was asked for were out of its reach (fewer left than it lacked).
    bool starsOutOfReach = false;
    // The longest stretch of steps the candy rested while the scene ignored touches.
    int ignoredRestSteps = 0;
    // The screen points where the play's touches cut a rope or were taken by an element.
    std::vector<Vector> touchedPoints;
    // The swipes (their index among the moves' swipes) that carved terrain.
    std::set<int> dugSwipes;
    // The step from which the world stayed still to the play's end (its end when it ended moving).
    int settledAt = 0;
    // Where the candy last rested in the play (screen box, design pixels), before it was eaten.
    bool candyRested = false;
    Vector candyRestMin;
    Vector candyRestMax;
    // The world's hash after every step, when asked for.
    std::vector<uint64_t> hashes;
    // The play's world became its baseline's again after its touches: it ended there with the baseline's outcome.
    bool likeBaseline = false;
    bool won3() const { return run.wins == 1 && run.stars == 3; }
};

class Scanner {
public:
    Scanner(Plan plan, PlayMaker maker) : plan_(std::move(plan)), maker_(std::move(maker)) {}

    // The findings of a level with its designed moves (an empty play without a moves file) and, when given, its
    // hint journal (where its fireflies are drawn).
    std::vector<Finding> scan(const LevelPlace& place, const levelplay::Moves& moves, const std::string& journal = "");
    // Where the journal's hint replay draws a firefly too close to the screen's edge; one finding at the most.
    std::vector<Finding> scanHints(const LevelPlace& place, const std::string& journal);
    // One play of the moves from the level's start; it ends with the level, after kStillSteps of stillness past its
    // last touch, or at the step limit. With a baseline (a play without touches that kept its hashes), a play that
    // cut nothing and whose world is the baseline's again kSettleSteps after its last touch ends there with the
    // baseline's outcome. Asked for stars, it ends as soon as the stars taken and those left make fewer.
    ScanRun play(const std::string& level, const levelplay::Moves& moves, int maxSteps,
                 const ScanRun* baseline = nullptr, bool keepHashes = false, int starsWanted = 0);
    // One play's stage: its moves, its step limit and the stars asked for (0: played out).
    struct Stage {
        levelplay::Moves moves;
        int maxSteps = 0;
        int starsWanted = 0;
    };
    // The stages in turn against the baseline: each as if played alone, and while one changes nothing (the
    // baseline's world again kSettleSteps after its last touch) the next goes on in the same play. A run a stage.
    std::vector<ScanRun> playInTurn(const std::string& level, const std::vector<Stage>& stages,
                                    const ScanRun& baseline);
    // The plays made so far, and the scene steps they took.
    int plays = 0;
    long steps = 0;

private:
    // A fresh play of the level from the maker; within a scan, the effects that only show made empty first.
    levelplay::Play* make(const std::string& level);
    // One play's moves from the play's step on (see play).
    ScanRun runOn(levelplay::Play* p, const levelplay::Moves& moves, int maxSteps, const ScanRun* baseline,
                  bool keepHashes, int starsWanted);
    // The single inputs at each of the plan's steps, for three stars; at the steps in *unsettled (a wait after which
    // no win is known yet) for any win too: such a step leaves *unsettled once one wins.
    void scanSingleInputs(const LevelPlace& place, const std::vector<int>& inputSteps, int abilities,
                          const ScanRun& none, std::set<int>* unsettled, std::vector<Finding>* out);
    // The scribbles from each of the steps, for three stars.
    void scanScribbles(const LevelPlace& place, const std::vector<int>& inputSteps, std::vector<Finding>* out);
    void scanShiftedMoves(const LevelPlace& place, const levelplay::Moves& moves, int* ignored,
                          std::vector<Finding>* out);
    void scanGappedMoves(const LevelPlace& place, const levelplay::Moves& moves, std::vector<Finding>* out);
    // Each wait cut short while the move before it is played earlier or later.
    void scanPairedWaits(const LevelPlace& place, const levelplay::Moves& moves, std::vector<Finding>* out);
    // Each gesture of the moves left out; the dug swipes known from the moves' own play.
    void scanLeftOut(const LevelPlace& place, const levelplay::Moves& moves, const std::set<int>& dug,
                     std::vector<Finding>* out);
    // The steps, around the designed one and measured from the move before, over which each move of a timing level
    // still wins three stars.
    void scanTimingWindows(const LevelPlace& place, const levelplay::Moves& moves, std::vector<Finding>* out);
    // Whether the moves played after the wait win at all, at once or later by up to the plan's phase span, the
    // first win ending the search; the plain play's touches ignored at rest go into *ignored.
    bool movesWinAfter(const LevelPlace& place, const levelplay::Moves& moves, int wait, const ScanRun& none,
                       int* ignored);
    // Whether some single input at the step wins at all (with any stars), the first win ending the search.
    bool someInputWins(const LevelPlace& place, int step, int abilities, const ScanRun& none);
    // The level's start and the designed moves' own play (solution) against the screen's edges and the HUD.
    void scanOnScreen(const LevelPlace& place, const ScanRun& solution, std::vector<Finding>* out);
    Plan plan_;
    PlayMaker maker_;
    bool quietEffects_ = false;
};

// A window the game runs in, for the on-screen checks: the design size and the widest and tallest the checks cover.
struct Window {
    const char* name;
    int width;
    int height;
};
const std::vector<Window>& checkedWindows();

// Whether the level is marked as one whose point is timing.
bool isTimingLevel(const std::string& level);

// The timing levels' rule: at most kMaxTimingLevelsPerPack per pack, none before kFirstTimingNode. Findings for
// each level marked against it.
std::vector<Finding> timingRuleFindings(const std::vector<std::vector<LevelPlace>>& packs);

// A list of findings known today, "level: check" a line ('#' starts a comment): what a scan found that the list does
// not have, and what the list has that the scan no longer found.
struct KnownComparison {
    std::vector<std::string> fresh;
    std::vector<std::string> gone;
};
std::vector<std::string> parseKnown(const std::string& text);
KnownComparison compareWithKnown(const std::vector<Finding>& found, const std::vector<std::string>& known,
                                 const std::vector<std::string>& levels);

} // namespace levelscan
