// level-tool: plays, records and checks the shipped levels headless, through the game's loader and elements.
//   level-tool [--sources DIR] [--bundle DIR] [--log] COMMAND ...
//   play NAME [--moves FILE] [--record] [--picture OUT.png] [--steps N]
//       plays the moves file (default <sources>/replays/moves/NAME.moves); one line: outcome, stars, step, cuts.
//       --record records the hint journal and writes it when the play takes the stars of its expect line and its
//       replay wins the same; --picture writes the level's first frame (needs the built bundle).
//   replay NAME... [--hint-pictures DIR]
//                        plays the sources' hint journal of each level as a hint replay; --hint-pictures writes the
//                        scene with each hint the replay stops at, DIR/NAME-hint-N.png (needs the built bundle).
//   check NAME...        loads each level and lists the warnings and errors the loader logged.
//   sheet PACK OUT.png   the first frames of a pack's levels in a grid, each named.
//   solve NAME [--moves FILE] [--range N] [--stride S]
//                        searches the steps of the moves written "?" (without any, of every move) for a win with
//                        the most stars, one move at a time over steps 0..N, and prints the moves file it found.
//   scan NAME... | scan --all [--steps S,S...] [--every SWIPES,TAPS]
//                        what a careless or a slow player meets, one line per finding: single inputs (full-length
//                        swipes and a grid of taps SWIPES and TAPS px apart, default 20,80: twice as fine as CI's
//                        40,160; each ability button; at steps S, default 30,150, and every 30 steps after the first
//                        through the end of the designed moves or the untouched level's settling, whichever is
//                        later), scribbles of full-width swipes 40 px apart down or up the screen from those steps,
//                        or the moves rushed, or with one tap, press, cut or dig left out, or with one wait
//                        (the one before the first move too) cut short, every 2 steps down to the shortest a player
//                        makes, alone and again with the move before it played every 4 steps earlier or later, that
//                        give three stars, a move early or late on its own by any step up to 8 that loses them (a
//                        timing level's moves instead winning over fewer than 15 steps from the move before), pauses
//                        of 300 steps before each move that lock the candy at rest, waits of 150 or 600 steps after
//                        which nothing wins (the moves at once or up to 480 steps later, or a single input) and the
//                        level does not end, touches ignored while it rests, the hero, the candy and the solution's
//                        touches off the screen or under the HUD's buttons, a hint firefly of the journal's replay
//                        drawn within 40 px of the screen's edge, and layouts that copy an earlier level's.
//   likeness [--top N]   the N (default 20) likest pairs of level layouts.
//   window NAME WIDTHxHEIGHT OUT.png [--steps N]
//                        the game's window on the level at that size: the real game screen (scene, HUD, stars,
//                        ability buttons) after N frames (default 60) with no input (needs the built bundle).
// Exit status: 0 when every level played wins with its expected stars (check: loads cleanly; scan: finds nothing),
// 1 otherwise, 2 usage.

#include "tools/level-tool/LevelLayouts.h"
#include "tools/level-tool/LevelPictures.h"
#include "tools/level-tool/LevelPlay.h"
#include "tools/level-tool/LevelScan.h"
#include "tools/level-tool/LevelWindow.h"

#include "game/world/replay/LwRecorder.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/LevelObjectFactory.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The GL driver's dynamic TLS confuses the sanitizer's interceptor (as in the test executables).
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace {

struct Options {
    std::string sources = BRIX_LEVEL_SOURCES;
    std::string bundle = BRIX_LEVEL_BUNDLE;
    bool log = false;
};

// A moves file read, or false once its fault is said on the error stream.
bool readMovesOrSay(const std::string& file, levelplay::Moves* moves) {
    std::string error;
    if (levelplay::readMoves(file, moves, &error)) {
        return true;
    }
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// A private data folder for the run (BRIX_HOME), removed at its end with the keychain the game keeps beside it.
class DataFolder {
public:
    DataFolder() {
        std::error_code error;
        std::string folder = (std::filesystem::temp_directory_path(error) / "level-tool-XXXXXX").string();
        if (!error && ::mkdtemp(folder.data())) {
            path = folder;
            ::setenv("BRIX_HOME", folder.c_str(), 1);
        }
    }
    ~DataFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
            std::filesystem::remove(path + KaNative::Keychain::FILE_SUFFIX, ignored);
        }
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    std::string path;
};

// The process around the scenes: a private data folder (the preferences hold the cut counter), the application
// object, the 640 x 960 design screen, the log collected.
class Environment {
public:
    explicit Environment(const Options& options) {
        if (!home_.path.empty()) {
            // A bundle whose design document is the sources' one: the design's first read finds it there. Its
            // effects are the ones the game's bundle copies, so that a play records the bursts the game shows.
            const std::filesystem::path bundle = std::filesystem::path(home_.path) / "bundle";
            std::error_code ignored;
            std::filesystem::create_directories(bundle / "maps", ignored);
            std::filesystem::create_symlink(options.sources + "/!_MasterGameDesignDocument.xml",
                                            bundle / "maps" / "!_MasterGameDesignDocument.xml", ignored);
            std::filesystem::create_directory_symlink(std::filesystem::absolute(options.sources + "/fx"), bundle / "fx",
                                                      ignored);
            ::setenv("BRIX_BUNDLE", (home_.path + "/bundle").c_str(), 1);
        }
        const bool echo = options.log;
        KaLog::setEchoToStderr(echo);
        KaLog::setSink([this](KaLog::Level level, const std::string& line) {
            if (level >= KaLog::Level::Warning) {
                lines.push_back(line);
            }
        });
        KaF::Application::instance();
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        preferences_ = kaAlloc<Preferences>()->init();
    }
    ~Environment() {
        releaseAndNull(preferences_);
        // The resource manager's textures go while the GL context of the pictures is still there.
        KaF::Application::destroyInstance();
        KaAutoReleasePool::instance()->clearPool(true);
        pictures.reset();
        resetProcessHooks();
        KaAutoReleasePool::instance()->clearPool(true);
        KaLog::setSink(nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    std::vector<std::string> lines;
    std::unique_ptr<levelplay::Pictures> pictures;

private:
    DataFolder home_;
    Preferences* preferences_ = nullptr;
};

// One scene with its play driver; the scene goes with it.
class Session {
public:
    explicit Session(const Options& options) {
        scene_ = GameScene::create();
        retain(scene_);
        attached = play.attach(scene_, options.sources);
        if (!attached) {
            std::fprintf(stderr, "level-tool: cannot read the design document in %s\n", options.sources.c_str());
        }
    }
    ~Session() {
        play.detach();
        LevelObjectFactory::install(nullptr);
        release(scene_);
        KaAutoReleasePool::instance()->clearPool(true);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    levelplay::Play play;
    bool attached = false;

private:
    GameScene* scene_ = nullptr;
};

void printRun(const std::string& level, const char* what, const levelplay::PlayRun& run) {
    std::printf("%s: %s%s stars %d step %d cuts %d\n", level.c_str(), what, run.outcome(), run.stars, run.steps,
                run.cuts);
}

// A journal's bytes, its size checked before it is read.
bool readJournalFile(const std::string& path, std::string* bytes) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return false;
    }
    if (size > LwRecorder::kMaxJournalBytes) {
        std::fprintf(stderr, "level-tool: %s is larger than a journal may be (%zu bytes); it is not read\n",
                     path.c_str(), LwRecorder::kMaxJournalBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The stars a level must take: its moves file's expect line, else three.
int expectedStars(const Options& options, const std::string& level) {
    levelplay::Moves moves;
    std::string error;
    if (levelplay::readMoves(levelplay::movesPathOf(options.sources, level), &moves, &error) &&
        moves.expectStars >= 0) {
        return moves.expectStars;
    }
    return 3;
}

// The level's lines logged since the first: without the bundle's art its missing pictures are the process's.
std::vector<std::string> levelLinesSince(const Environment& env, size_t first) {
    std::vector<std::string> found;
    for (size_t i = first; i < env.lines.size(); ++i) {
        if (env.pictures || !levelplay::isMissingArtLine(env.lines[i])) {
            found.push_back(env.lines[i]);
        }
    }
    return found;
}

// "does not load", with why: what the file reader and the loader said since that line of the log.
void sayDoesNotLoad(const Environment& env, const std::string& level, size_t firstLine) {
    std::printf("%s: does not load\n", level.c_str());
    for (const std::string& line : levelLinesSince(env, firstLine)) {
        std::printf("  %s\n", line.c_str());
    }
}

bool openPictures(const Options& options, Environment& env) {
    if (!env.pictures) {
        env.pictures = std::make_unique<levelplay::Pictures>();
        if (!env.pictures->open(options.bundle)) {
            std::fprintf(stderr, "level-tool: no pictures: %s\n", env.pictures->error.c_str());
            env.pictures.reset();
            return false;
        }
    }
    return true;
}

// The level after its first step, in a session of its own (the play stays the moves' alone).
levelplay::Frame firstFrameOf(const Options& options, Environment& env, const std::string& level) {
    Session session(options);
    if (!session.attached || !session.play.load(level)) {
        return {};
    }
    session.play.scene->update(GameScene::kStep);
    return env.pictures->firstFrame(session.play.scene);
}

bool writeFirstFrame(const Options& options, Environment& env, const std::string& level, const std::string& path) {
    const levelplay::Frame frame = firstFrameOf(options, env, level);
    if (frame.width == 0) {
        std::printf("%s: does not load\n", level.c_str());
        return false;
    }
    if (!levelplay::writePng(frame, path)) {
        std::fprintf(stderr, "level-tool: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int play(const Options& options, Environment& env, int argc, char** argv) {
    if (argc < 1) {
        return 2;
    }
    const std::string level = levelplay::levelFileOf(argv[0]);
    std::string movesFile = levelplay::movesPathOf(options.sources, level);
    std::string picture;
    bool record = false;
    int steps = levelplay::Play::kMaxSteps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--record") {
            record = true;
        } else if (arg == "--moves" && i + 1 < argc) {
            movesFile = argv[++i];
        } else if (arg == "--picture" && i + 1 < argc) {
            picture = argv[++i];
        } else if (arg == "--steps" && i + 1 < argc) {
            steps = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "level-tool play: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    levelplay::Moves moves;
    if (!readMovesOrSay(movesFile, &moves)) {
        return 1;
    }
    if (moves.hasOpenSteps()) {
        std::fprintf(stderr, "%s has \"?\" steps: level-tool solve finds them\n", movesFile.c_str());
        return 1;
    }
    const int expect = moves.expectStars >= 0 ? moves.expectStars : 3;
    if (!picture.empty() && !openPictures(options, env)) {
        return 1;
    }
    if (!picture.empty() && !writeFirstFrame(options, env, level, picture)) {
        return 1;
    }
    std::string journal;
    levelplay::PlayRun run;
    {
        const size_t firstLine = env.lines.size();
        Session session(options);
        if (!session.attached || !session.play.load(level)) {
            sayDoesNotLoad(env, level, firstLine);
            return 1;
        }
        if (record) {
            run = session.play.record(moves, &journal);
        } else {
            session.play.playMoves(moves, steps);
            run = session.play.result();
        }
    }
    printRun(level, "", run);
    const bool won = run.wins == 1 && run.stars == expect;
    if (!won) {
        std::printf("%s: expected a win with %d stars\n", level.c_str(), expect);
        return 1;
    }
    if (!record) {
        return 0;
    }
    Session session(options);
    session.play.load(level);
    bool parsed = false;
    const levelplay::PlayRun replayed = session.play.replay(journal, nullptr, &parsed);
    printRun(level, "replay ", replayed);
    if (!parsed || replayed.wins != 1 || replayed.stars != run.stars || replayed.cuts != run.cuts) {
        std::printf("%s: the replay does not win the same; the journal is not written\n", level.c_str());
        return 1;
    }
    const std::string out = levelplay::journalPathOf(options.sources, level);
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    std::ofstream(out, std::ios::binary) << journal;
    std::printf("%s: wrote %s\n", level.c_str(), out.c_str());
    return 0;
}

int replay(const Options& options, Environment& env, int argc, char** argv) {
    std::vector<std::string> levels;
    std::string hintPictures;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hint-pictures") == 0 && i + 1 < argc) {
            hintPictures = argv[++i];
        } else {
            levels.push_back(levelplay::levelFileOf(argv[i]));
        }
    }
    if (levels.empty()) {
        return 2;
    }
    if (!hintPictures.empty() && !openPictures(options, env)) {
        return 1;
    }
    int status = 0;
    for (const std::string& level : levels) {
        std::string journal;
        if (!readJournalFile(levelplay::journalPathOf(options.sources, level), &journal)) {
            std::printf("%s: no journal\n", level.c_str());
            status = 1;
            continue;
        }
        const size_t firstLine = env.lines.size();
        Session session(options);
        if (!session.attached || !session.play.load(level)) {
            sayDoesNotLoad(env, level, firstLine);
            status = 1;
            continue;
        }
        bool parsed = false;
        int hint = 0;
        const std::string stem = level.substr(0, level.size() - 4);
        levelplay::StepWatch atHint;
        if (!hintPictures.empty()) {
            atHint = [&](GameScene* scene) {
                const std::string path = hintPictures + "/" + stem + "-hint-" + std::to_string(++hint) + ".png";
                if (!levelplay::writePng(env.pictures->frameWithHint(scene), path)) {
                    std::fprintf(stderr, "level-tool: cannot write %s\n", path.c_str());
                }
            };
        }
        const levelplay::PlayRun run = session.play.replay(journal, nullptr, &parsed, atHint);
        printRun(level, parsed ? "replay " : "journal refused, ", run);
        if (!parsed || run.wins != 1 || run.stars != expectedStars(options, level)) {
            status = 1;
        }
    }
    return status;
}

int check(const Options& options, Environment& env, int argc, char** argv) {
    int status = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string level = levelplay::levelFileOf(argv[i]);
        env.lines.clear();
        bool loaded = false;
        {
            Session session(options);
            loaded = session.attached && session.play.load(level);
        }
        std::vector<std::string> found = levelLinesSince(env, 0);
        levelplay::Moves moves;
        std::string error;
        if (!levelplay::readMoves(levelplay::movesPathOf(options.sources, level), &moves, &error)) {
            found.push_back(error);
        }
        std::printf("%s: %s\n", level.c_str(), !loaded ? "does not load" : found.empty() ? "ok" : "warnings");
        for (const std::string& line : found) {
            std::printf("  %s\n", line.c_str());
        }
        if (!loaded || !found.empty()) {
            status = 1;
        }
    }
    return status;
}

int sheet(const Options& options, Environment& env, int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const int pack = std::atoi(argv[0]);
    const auto packs = levelplay::indexedLevels(options.sources);
    if (pack < 0 || static_cast<size_t>(pack) >= packs.size()) {
        std::fprintf(stderr, "level-tool sheet: the index has no pack %d\n", pack);
        return 1;
    }
    if (!openPictures(options, env)) {
        return 1;
    }
    levelplay::Sheet grid;
    for (const std::string& level : packs[static_cast<size_t>(pack)]) {
        levelplay::Frame frame = firstFrameOf(options, env, level);
        grid.add(frame.width ? level : level + " (does not load)", std::move(frame));
    }
    if (!grid.write(argv[1], "Pack " + std::to_string(pack))) {
        std::fprintf(stderr, "level-tool: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// A candidate play's worth: a win over no win, then stars; fewer steps break a tie.
struct Score {
    int value = -1;
    int steps = 0;
    bool betterThan(const Score& other) const {
        return value > other.value || (value == other.value && steps < other.steps);
    }
};

Score evaluate(const Options& options, const std::string& level, const levelplay::Moves& moves) {
    Session session(options);
    if (!session.attached || !session.play.load(level)) {
        return {};
    }
    session.play.playMoves(moves, levelplay::Play::kMaxSteps);
    const levelplay::PlayRun run = session.play.result();
    return {run.wins ? 10 + run.stars : run.stars, run.steps};
}

int solve(const Options& options, int argc, char** argv) {
    if (argc < 1) {
        return 2;
    }
    const std::string level = levelplay::levelFileOf(argv[0]);
    std::string movesFile = levelplay::movesPathOf(options.sources, level);
    int range = 400;
    int stride = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--moves" && i + 1 < argc) {
            movesFile = argv[++i];
        } else if (arg == "--range" && i + 1 < argc) {
            range = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--stride" && i + 1 < argc) {
            stride = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "level-tool solve: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    levelplay::Moves moves;
    if (!readMovesOrSay(movesFile, &moves)) {
        return 1;
    }
    // The steps to search: the open ones, or every move's.
    std::vector<int*> open;
    const bool all = !moves.hasOpenSteps();
    for (levelplay::Swipe& s : moves.swipes) {
        if (all || s.open) {
            open.push_back(&s.atStep);
        }
    }
    for (levelplay::Press& p : moves.presses) {
        if (all || p.open) {
            open.push_back(&p.atStep);
        }
    }
    if (open.empty()) {
        std::fprintf(stderr, "level-tool solve: %s has no moves\n", movesFile.c_str());
        return 1;
    }
    // Open steps start spread out in the order written; fixed ones stay as they are.
    for (size_t i = 0; i < open.size(); ++i) {
        if (!all) {
            *open[i] = 20 + 40 * static_cast<int>(i);
        }
    }
    Score best = evaluate(options, level, moves);
    int plays = 1;
    // One move at a time over the whole range, a few rounds, then each step to the single step around the best.
    for (int round = 0; round < 3 && best.value < 13; ++round) {
        for (int* step : open) {
            int bestStep = *step;
            for (int candidate = 0; candidate <= range; candidate += stride) {
                *step = candidate;
                const Score score = evaluate(options, level, moves);
                ++plays;
                if (score.betterThan(best)) {
                    best = score;
                    bestStep = candidate;
                }
            }
            *step = bestStep;
        }
    }
    for (int* step : open) {
        int bestStep = *step;
        for (int delta = -stride + 1; delta < stride; ++delta) {
            *step = std::max(0, bestStep + delta);
            const Score score = evaluate(options, level, moves);
            ++plays;
            if (score.betterThan(best)) {
                best = score;
                bestStep = *step;
            }
        }
        *step = bestStep;
    }
    const bool won = best.value >= 10;
    moves.expectStars = won ? best.value - 10 : -1;
    std::printf("# %s by level-tool solve (%d plays): %s, %d stars, %d steps\n%s", level.c_str(), plays,
                won ? "won" : "not won", won ? best.value - 10 : best.value, best.steps,
                levelplay::formatMoves(moves).c_str());
    return won && best.value == 13 ? 0 : 1;
}

// The scan's levels: the index's, each with its place; a level outside the index scans as a later node.
std::vector<std::vector<levelscan::LevelPlace>> indexedPlaces(const Options& options) {
    std::vector<std::vector<levelscan::LevelPlace>> packs;
    for (const std::vector<std::string>& pack : levelplay::indexedLevels(options.sources)) {
        packs.emplace_back();
        for (const std::string& level : pack) {
            packs.back().push_back({level, static_cast<int>(packs.back().size()), levelscan::isTimingLevel(level)});
        }
    }
    return packs;
}

// The numbers of a comma-separated list, none below the least.
std::vector<int> numbersOf(const std::string& list, int least) {
    std::vector<int> numbers;
    for (size_t at = 0; at < list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        numbers.push_back(std::max(least, std::atoi(list.substr(at, comma - at).c_str())));
        at = comma + 1;
    }
    return numbers;
}

int scan(const Options& options, int argc, char** argv) {
    levelscan::Plan plan;
    // Before a level change lands: twice as fine as CI's sweep, and the checks CI leaves out for their cost.
    plan.swipeEvery = 20;
    plan.tapEvery = 80;
    plan.laterEvery = 30;
    plan.waitEvery = 2;
    plan.pairEvery = 4;
    plan.inputsThroughSettling = true;
    std::vector<std::string> names;
    bool all = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--all") {
            all = true;
        } else if (arg == "--steps" && i + 1 < argc) {
            plan.inputSteps = numbersOf(argv[++i], 0);
        } else if (arg == "--every" && i + 1 < argc) {
            const std::vector<int> every = numbersOf(argv[++i], 1);
            if (every.size() != 2) {
                std::fprintf(stderr, "level-tool scan: --every takes SWIPES,TAPS\n");
                return 2;
            }
            plan.swipeEvery = every[0];
            plan.tapEvery = every[1];
        } else if (arg[0] == '-') {
            std::fprintf(stderr, "level-tool scan: unknown argument %s\n", arg.c_str());
            return 2;
        } else {
            names.push_back(levelplay::levelFileOf(arg));
        }
    }
    const auto packs = indexedPlaces(options);
    std::vector<std::string> ordered;
    std::map<std::string, levelscan::LevelPlace> places;
    for (const auto& pack : packs) {
        for (const levelscan::LevelPlace& place : pack) {
            ordered.push_back(place.level);
            places[place.level] = place;
        }
    }
    if (all) {
        names = ordered;
    }
    if (names.empty()) {
        return 2;
    }
    std::vector<levelscan::Finding> whole = levelscan::timingRuleFindings(packs);
    for (levelscan::Finding& f : levelscan::sameLayoutFindings(levelscan::likestPairs(ordered, options.sources))) {
        whole.push_back(std::move(f));
    }
    std::unique_ptr<Session> session;
    levelscan::Scanner scanner(plan, [&](const std::string& level) -> levelplay::Play* {
        // One session for every play, each a restart of the level on its scene.
        if (!session) {
            session = std::make_unique<Session>(options);
        }
        return session->attached && session->play.restart(level) ? &session->play : nullptr;
    });
    const auto started = std::chrono::steady_clock::now();
    int failing = 0;
    for (const std::string& level : names) {
        const auto known = places.find(level);
        const levelscan::LevelPlace place =
            known != places.end()
                ? known->second
                : levelscan::LevelPlace{level, levelscan::kTeachingNodes, levelscan::isTimingLevel(level)};
        std::vector<levelscan::Finding> found;
        for (const levelscan::Finding& f : whole) {
            if (f.level == level) {
                found.push_back(f);
            }
        }
        levelplay::Moves moves;
        std::string error;
        if (!levelplay::readMoves(levelplay::movesPathOf(options.sources, level), &moves, &error)) {
            found.push_back({level, "moves", error});
        }
        std::string journal;
        if (!readJournalFile(levelplay::journalPathOf(options.sources, level), &journal)) {
            found.push_back({level, "hint firefly", "no hint journal"});
        }
        for (levelscan::Finding& f : scanner.scan(place, moves, journal)) {
            found.push_back(std::move(f));
        }
        session.reset();
        for (const levelscan::Finding& f : found) {
            std::printf("%s\n", f.line().c_str());
        }
        std::fflush(stdout);
        failing += found.empty() ? 0 : 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "level-tool scan: %d of %zu levels with findings; %d plays of %ld steps in %.0f s\n", failing,
                 names.size(), scanner.plays, scanner.steps, seconds);
    return failing ? 1 : 0;
}

int likeness(const Options& options, int argc, char** argv) {
    size_t top = 20;
    if (argc == 2 && std::strcmp(argv[0], "--top") == 0) {
        top = static_cast<size_t>(std::max(1, std::atoi(argv[1])));
    } else if (argc != 0) {
        return 2;
    }
    std::vector<std::string> ordered;
    for (const std::vector<std::string>& pack : levelplay::indexedLevels(options.sources)) {
        ordered.insert(ordered.end(), pack.begin(), pack.end());
    }
    const std::vector<levelscan::LayoutPair> pairs = levelscan::likestPairs(ordered, options.sources);
    for (size_t i = 0; i < pairs.size() && i < top; ++i) {
        std::printf("%.2f %s %s\n", pairs[i].similarity, pairs[i].first.c_str(), pairs[i].second.c_str());
    }
    return 0;
}

int window(const Options& options, int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    levelplay::WindowRequest request;
    request.bundle = options.bundle;
    const std::string level = levelplay::levelFileOf(argv[0]);
    if (!levelplay::parseWindowSize(argv[1], &request.width, &request.height)) {
        std::fprintf(stderr, "level-tool window: %s is not a window size WIDTHxHEIGHT (1 to %d pixels a side)\n",
                     argv[1], levelplay::kMaxWindowSide);
        return 2;
    }
    const std::string out = argv[2];
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
            request.steps = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "level-tool window: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    bool indexed = false;
    const auto packs = levelplay::indexedLevels(options.sources);
    for (size_t pack = 0; pack < packs.size() && !indexed; ++pack) {
        const auto at = std::find(packs[pack].begin(), packs[pack].end(), level);
        if (at != packs[pack].end()) {
            request.pack = static_cast<int>(pack);
            request.node = static_cast<int>(at - packs[pack].begin());
            indexed = true;
        }
    }
    if (!indexed) {
        std::fprintf(stderr, "level-tool window: %s is in no pack of the index; the game cannot open it\n",
                     level.c_str());
        return 1;
    }
    if (!std::filesystem::exists(options.bundle + "/maps/" + level)) {
        std::fprintf(stderr, "level-tool window: %s holds no built bundle with %s (build the brix_bundle target)\n",
                     options.bundle.c_str(), level.c_str());
        return 1;
    }
    DataFolder home;
    KaLog::setEchoToStderr(options.log);
    std::string error;
    const levelplay::Frame frame = levelplay::windowFrame(request, &error);
    if (frame.width == 0) {
        std::fprintf(stderr, "level-tool window: %s: %s\n", level.c_str(), error.c_str());
        return 1;
    }
    if (!levelplay::writePng(frame, out)) {
        std::fprintf(stderr, "level-tool: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: level-tool [--sources DIR] [--bundle DIR] [--log] COMMAND ...\n"
                         "  play NAME [--moves FILE] [--record] [--picture OUT.png] [--steps N]\n"
                         "  replay NAME... [--hint-pictures DIR]\n"
                         "  check NAME...\n"
                         "  sheet PACK OUT.png\n"
                         "  solve NAME [--moves FILE] [--range N] [--stride S]\n"
                         "  scan NAME... | scan --all [--steps S,S...] [--every SWIPES,TAPS]\n"
                         "  likeness [--top N]\n"
                         "  window NAME WIDTHxHEIGHT OUT.png [--steps N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Mesa's llvmpipe on the calling thread, no shader cache in a home folder.
    ::setenv("LP_NUM_THREADS", "0", 0);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    Options options;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sources" && i + 1 < argc) {
            // Absolute: the data folder links the design document from elsewhere.
            std::error_code error;
            const std::filesystem::path sources = std::filesystem::absolute(argv[++i], error);
            options.sources = error ? argv[i] : sources.lexically_normal().string();
        } else if (arg == "--bundle" && i + 1 < argc) {
            options.bundle = argv[++i];
        } else if (arg == "--log") {
            options.log = true;
        } else {
            return usage();
        }
    }
    if (i >= argc) {
        return usage();
    }
    const std::string command = argv[i];
    const int rest = argc - i - 1;
    char** args = argv + i + 1;
    int status = 2;
    if (command == "window") {
        // The game's own application object, not the scenes' bare one.
        status = window(options, rest, args);
    } else {
        Environment env(options);
        if (command == "play") {
            status = play(options, env, rest, args);
        } else if (command == "replay") {
            status = replay(options, env, rest, args);
        } else if (command == "check") {
            status = rest > 0 ? check(options, env, rest, args) : 2;
        } else if (command == "solve") {
            status = solve(options, rest, args);
        } else if (command == "scan") {
            status = scan(options, rest, args);
        } else if (command == "likeness") {
            status = likeness(options, rest, args);
        } else if (command == "sheet") {
            status = sheet(options, env, rest, args);
        }
    }
    return status == 2 ? usage() : status;
}
