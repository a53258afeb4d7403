#pragma once
// The level builder's row of the modifiable terrain: every "modifiable_terrain" node of a level adds one outline,
// and one terrain is made of them all at the end of the terrain pass.

#include "game/world/scene/LevelRows.h"

LevelRow terrainRow();
