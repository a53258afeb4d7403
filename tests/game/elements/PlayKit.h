#pragma once
// Plays a level headless: the shipped design document and levels, the game's element factory, the game state hub
// with a delegate that writes down the outcome, and swipes in design screen coordinates at given fixed steps.

#include "game/world/state/GameState.h"
#include "tests/game/world/scene/SceneTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace playtest {

// A straight swipe from (x1, y1) to (x2, y2), pressed at a step and moved over `steps` steps (design pixels of the
// 640 x 960 screen).
struct Swipe {
    int atStep = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int steps = 4;
};

// A level of the shipped design document with these objects in its object layer and no hero (nothing is won or
// lost unless the objects hold one).
XMLNode* levelOf(const std::string& objects);

// The touches of every listed swipe that falls on the step: its press, its moves and, at its last step, its release.
void swipeAt(GameScene* scene, const std::vector<Swipe>& swipes, int step);

class Outcome : public GameStateDelegate {
public:
    void onWin() override { ++wins; }
    void onLose() override { ++losses; }
    void onStarCollected(int count) override { stars = count; }
    int wins = 0;
    int losses = 0;
    int stars = 0;
};

class Player {
public:
    void setUp();
    void tearDown();

    // Loads a shipped level by file name; false when it does not build.
    bool load(const std::string& fileName);
    // Steps the scene until the step count, swiping as listed; stops early once the level is won or lost.
    void play(const std::vector<Swipe>& swipes, int totalSteps);

    worldtest::WorldEnvironment env;
    GameScene* scene = nullptr;
    Outcome outcome;
    int step = 0;
};

// Players one after another, for tests that play several levels: each is torn down when the next is made, the
// last when the series goes.
class PlayerSeries {
public:
    PlayerSeries() = default;
    PlayerSeries(const PlayerSeries&) = delete;
    PlayerSeries& operator=(const PlayerSeries&) = delete;
    ~PlayerSeries() { tearDown(); }
    Player& fresh();
    Player& current() { return *players.back(); }
    // Tears down the last one.
    void tearDown();
    // The world's hash after the moves, played on the file for that many steps by a fresh player; 0 when the file
    // does not load.
    uint64_t finalHash(const std::string& fileName, const std::vector<Swipe>& moves, int steps);

    std::vector<std::unique_ptr<Player>> players;
};

} // namespace playtest
