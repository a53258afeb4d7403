#pragma once
// Plays a shipped level headless: the level read from the bundle's sources through the scene's loader and the
// game's element factory, the game state hub with a delegate that writes down the outcome, and the moves of a moves
// file (swipes, taps and ability presses in design screen coordinates at given fixed steps). Records a play with the
// scene's main recorder and plays a journal back as a hint replay. Shared by the level tool and the tests.

#include "game/world/state/GameState.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/visual/ResourceProvider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GameScene;
class XMLNode;

namespace levelplay {

// A straight swipe from (x1, y1) to (x2, y2), pressed at a step and moved over `steps` steps (design pixels of the
// 640 x 960 screen). A tap is a swipe of one step that stays on its point.
struct Swipe {
    int atStep = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int steps = 4;
    // Written "?" in a moves file: the step is for the solver to find.
    bool open = false;
};

// A press of the HUD's ability button of that index.
struct Press {
    int atStep = 0;
    int ability = 0;
    bool open = false;
};

// A level's winning play as its moves file writes it.
struct Moves {
    std::vector<Swipe> swipes;
    std::vector<Press> presses;
    // The stars the play takes; -1 when the file does not say.
    int expectStars = -1;
    // Whether some step is "?".
    bool hasOpenSteps() const;
};

// Reads a moves file's text: one move per line (cut, tap, press, expect), '#' starts a comment; a step may be "?"
// (open, for the solver). False with the line number and what is wrong in *error.
bool parseMoves(const std::string& text, Moves* out, std::string* error);
bool readMoves(const std::string& path, Moves* out, std::string* error);
// The moves text of a play (what parseMoves reads back).
std::string formatMoves(const Moves& moves);

// "<sources>/replays/moves/<level without .xml>.moves"; the journal beside it under replays/lightweight.
std::string movesPathOf(const std::string& bundleSources, const std::string& levelFile);
std::string journalPathOf(const std::string& bundleSources, const std::string& levelFile);
// A level's file name from what a person types: "cut_order" and "cut_order.xml" both give "cut_order.xml".
std::string levelFileOf(const std::string& name);
// Whether a log line says a picture or an element tree is not loaded: without the bundle's art every one is, and
// that is the process's, not the level's. The loader's own lines (a level it does not load) never are.
bool isMissingArtLine(const std::string& line);
// The levels of the index (sortedlist.xml) per pack, in map order; empty when it does not read.
std::vector<std::vector<std::string>> indexedLevels(const std::string& bundleSources);

// The root of an XML file (autoreleased), or null when it does not read (a file beyond the size of a level file is
// not read) or parse.
XMLNode* readXmlFile(const std::string& path);
// Makes the document the master design document's content. False when it cannot be read.
bool useDesignDocumentFile(const std::string& path);

// The touches of every listed swipe that falls on the step: its press, its moves and, at its last step, its release.
void swipeAt(GameScene* scene, const std::vector<Swipe>& swipes, int step);
// The swipes and the ability presses of the step.
void movesAt(GameScene* scene, const Moves& moves, int step);
// While alive, the HUD's layout atlas for a process that loaded no pictures (the catalogue's quads, without pixels):
// a HUD made meanwhile places its buttons where the game does. Everything else, and the atlas when it is loaded,
// comes from the provider it stands in front of.
class HudLayoutStandIn : public ResourceProvider {
public:
    HudLayoutStandIn();
    ~HudLayoutStandIn() override;
    HudLayoutStandIn(const HudLayoutStandIn&) = delete;
    HudLayoutStandIn& operator=(const HudLayoutStandIn&) = delete;

    Texture2D* getTextureResource(int resourceId) override;
    BaseElement* getElementResource(int resourceId) override;

private:
    ResourceProvider* previous_;
    Texture2D* atlas_ = nullptr;
};

// Where the HUD puts the centre of the level's ability button of that index, in screen coordinates (the HUD's
// layout from the catalogue when no pictures are loaded).
Vector abilityButtonCentre(int index);
// The centre and the size of a quad of the HUD's layout atlas on the design screen, before its anchoring (as
// abilityButtonCentre reads them).
void hudLayoutQuad(int index, Vector* centre, Vector* size);
// A player's press of the HUD's ability button of that index: the pause tap at the button's centre, then the click.
void pressAbility(GameScene* scene, int index);

class Outcome : public GameStateDelegate {
public:
    void onWin() override { ++wins; }
    void onLose() override { ++losses; }
    void onStarCollected(int count) override { stars = count; }
    int wins = 0;
    int losses = 0;
    int stars = 0;
};

// What a play came to.
struct PlayRun {
    int wins = 0;
    int losses = 0;
    int stars = 0;
    int cuts = 0;
    // The scene's steps played.
    int steps = 0;
    // Hints the player answered in a replay.
    int hints = 0;
    // "won", "lost" or "timeout".
    const char* outcome() const { return wins ? "won" : losses ? "lost" : "timeout"; }
};

class HeroArt;

// Called after every fixed step the scene took.
using StepWatch = std::function<void(GameScene* scene)>;

// The play driver over a scene made by its environment (the tests' or the tool's).
class Play {
public:
    // The steps a play may take before it is a timeout; a replay may take four times as many frames (it pauses).
    static constexpr int kMaxSteps = 1200;

    // Plays shipped levels on the scene: the design document and levels of the bundle's sources, the game's element
    // factory, the hub reporting to the outcome, a touch clock of fixed steps, the element trees whose clips
    // time the play (until detached).
    bool attach(GameScene* scene, const std::string& bundleSources);
    void detach();

    // Loads a level of the sources by file name; false when it does not build.
    bool load(const std::string& fileName);
    // Loads the level anew on the same scene, as the game restarts a level: no outcome, no steps, no stars yet. Much
    // cheaper than a fresh attachment, for tools that play a level many times: the level's file is read once for
    // its restarts (until another level is restarted or the play detached).
    bool restart(const std::string& fileName);
    // Steps the scene until the step count, swiping as listed; stops early once the level is won or lost.
    void play(const std::vector<Swipe>& swipes, int totalSteps);
    void playMoves(const Moves& moves, int totalSteps, const StepWatch& watch = nullptr);

    // The moves played from the level's start, recorded by the main recorder; the journal's bytes in *journal.
    PlayRun record(const Moves& moves, std::string* journal, const StepWatch& watch = nullptr);
    // The journal played as a hint replay of the loaded level; the player answers every hint by tapping on it
    // (atHint sees the scene with the hint before). False in *parsed (when given) when the scene refuses the journal.
    PlayRun replay(const std::string& journal, const StepWatch& watch = nullptr, bool* parsed = nullptr,
                   const StepWatch& atHint = nullptr);
    // What the play so far came to.
    PlayRun result() const;

    std::string bundleSources;
    GameScene* scene = nullptr;
    Outcome outcome;
    int step = 0;

private:
    // The level on the scene from its parsed document; false when it does not build.
    bool loadLevel(XMLNode* level);
    void forgetRestartLevel();

    std::shared_ptr<HeroArt> heroArt_;
    // The parsed document of the level restarted last (retained), and its path.
    XMLNode* restartLevel_ = nullptr;
    std::string restartPath_;
};

} // namespace levelplay
