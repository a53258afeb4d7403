#pragma once
// The built-in table of the game's content: its packs in order, each with its levels, each level with its boss
// flag; and the enumeration of the packs. The progress and pack-status cloud slots visit exactly this table.
// The level-and-pack screens grow around it.

#include <cstdint>
#include <vector>

enum LevelPack : int {
    LEVEL_PACK_LEVITATION = 0,
    LEVEL_PACK_SCALE = 1,
    LEVEL_PACK_WALK = 2,
    LEVEL_PACK_DIVE = 3,
    LEVEL_PACK_GHOST = 4,
    LEVEL_PACK_POWER = 5,
};

// The packs of the table, in order.
const std::vector<LevelPack>& allLevelPacks();

struct LevelMetainfo {
    uint8_t boss = 0; // 1 for a boss level
};

struct PackMetainfo {
    std::vector<LevelMetainfo> levels;
};

struct GameMetainfo {
    std::vector<PackMetainfo> packs;

    // The one table, built on first use (thread-safe), kept until exit.
    static const GameMetainfo& defaultInfo();
};
