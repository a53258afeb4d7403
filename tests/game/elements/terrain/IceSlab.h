#pragma once
// The slab of ice the terrain tests dig at fixed points: a level of their own, so that the shipped dig levels may be
// laid out anew without moving the tests' holes.

#include "tests/game/elements/PlayKit.h"
#include "tools/level-tool/LevelPlay.h"

inline bool loadIceSlab(playtest::Player& player) {
    XMLNode* level = levelplay::readXmlFile(BRIX_ICE_SLAB);
    return level && player.scene->loadMap(level);
}
