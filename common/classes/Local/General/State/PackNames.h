#pragma once
// The names of the level packs, as the balance configuration and the store know them.

#include "common/classes/Local/General/State/GameMetainfo.h"

#include <map>
#include <string>

// Pack -> name: "levitation", "scale", "walk", "dive", "ghost", "power". Built when the program loads.
const std::map<LevelPack, std::string>& packToStr();
