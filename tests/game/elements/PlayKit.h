#pragma once
// Plays a level headless in the tests' world environment: the level tool's play driver (the shipped design document
// and levels, the game's element factory, the outcome written down, swipes at given fixed steps) over a scene of
// the environment.

#include "tests/game/world/scene/SceneTestSupport.h"
#include "tools/level-tool/LevelPlay.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace playtest {

using levelplay::Outcome;
using levelplay::Swipe;
using levelplay::swipeAt;

// The objects with the one hero and the candy a level must have: theirs when they hold them, else a fixed hero whose
// box touches the screen's top left corner (in sight, nothing of it drawn), and a candy hanging out of sight beside
// the level, where nothing reaches it (the hero never eats it, and the level is neither won nor lost by them).
std::string withHeroAndCandy(const std::string& objects);

// A level of the shipped design document with these objects and a hero and a candy (withHeroAndCandy) in its object
// layer.
XMLNode* levelOf(const std::string& objects);

class Player : public levelplay::Play {
public:
    void setUp();
    void tearDown();

    worldtest::WorldEnvironment env;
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

// The states an element of a shipped level goes through in the level's winning play (its moves file), from the
// start to the win, each change once; stateOf answers -1 while there is no such element. Empty when the level or its
// moves do not read.
std::vector<int> statesOfWinningPlay(Player& player, const std::string& fileName,
                                     const std::function<int(GameScene*)>& stateOf);

} // namespace playtest
