/*
 * Builds the fixed content table and the matching list of packs, each once on first use. Both hold
 * five packs in the same order, so a listed LevelPack value is also its index in the table;
 * LEVEL_PACK_POWER (5) is in neither.
 */
#include "common/classes/Local/General/State/GameMetainfo.h"

#include <cstddef>
#include <initializer_list>

namespace {

// Boss positions count from zero and must be below levels, as nothing checks them: pack(17, {7,
// 16}) marks the eighth and the last level.
PackMetainfo pack(int levels, std::initializer_list<int> bosses) {
    PackMetainfo p;
    p.levels.resize(static_cast<std::size_t>(levels));
    for (int b : bosses) {
        p.levels[static_cast<std::size_t>(b)].boss = 1;
    }
    return p;
}

} // namespace

const std::vector<LevelPack>& allLevelPacks() {
    static const std::vector<LevelPack> packs = {LEVEL_PACK_LEVITATION, LEVEL_PACK_SCALE, LEVEL_PACK_WALK,
                                                 LEVEL_PACK_DIVE, LEVEL_PACK_GHOST};
    return packs;
}

const GameMetainfo& GameMetainfo::defaultInfo() {
    static const GameMetainfo info = [] {
        GameMetainfo m;
        m.packs = {pack(15, {14}), pack(17, {7, 16}), pack(22, {11, 21}), pack(22, {11, 21}), pack(22, {10, 21})};
        return m;
    }();
    return info;
}
