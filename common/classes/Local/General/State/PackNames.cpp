/*
 * Maps every LevelPack value to its name, LEVEL_PACK_POWER included, although allLevelPacks leaves
 * that one out; callers share one map.
 */
#include "common/classes/Local/General/State/PackNames.h"

const std::map<LevelPack, std::string>& packToStr() {
    static const std::map<LevelPack, std::string> names = {
        {LEVEL_PACK_LEVITATION, "levitation"},
        {LEVEL_PACK_SCALE, "scale"},
        {LEVEL_PACK_WALK, "walk"},
        {LEVEL_PACK_DIVE, "dive"},
        {LEVEL_PACK_GHOST, "ghost"},
        {LEVEL_PACK_POWER, "power"},
    };
    return names;
}
