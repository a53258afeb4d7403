/*
 * Expands five short rows of atlas indexes into full page records, reading each pack's level count
 * and boss flags from GameMetainfo. The table is made in one go on the first lookup, so
 * GameMetainfo's packs must be in place by then. Lookups return pointers into the table, which
 * stay valid because it is not changed afterwards.
 */
#include "game/screens/map/MapResourcePack.h"

#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/QuadHelpers.h"

namespace {

struct PackRow {
    int pack;
    int decorResource;
    int title;
    int atlas;
    int sponsorship;
    int crossPromo;
    int cartoons;
    int firstNode; // the first level's quad index; level k sits 4 (k - 1) below it
};

// The nodes run down the atlas: level k at firstNode - 4 (k - 1); the path passes through every quad between.
constexpr PackRow ROWS[] = {
    {0, 33, 609, 127, 71, 70, 72, 69}, {1, 34, 610, 128, 77, 78, 79, 76}, {2, 35, 611, 129, 99, 100, 101, 98},
    {3, 31, 612, 125, 97, 98, 99, 96}, {4, 32, 613, 126, 97, 98, 99, 96},
};

MapResourcePack makePack(const PackRow& row) {
    MapResourcePack p;
    p.decorResource = row.decorResource;
    p.decorTimeline = 0;
    p.titleString = stringIdOf(row.title);
    p.sponsorshipQuad = quadId(row.atlas, row.sponsorship);
    p.crossPromoQuad = quadId(row.atlas, row.crossPromo);
    p.cartoonsQuad = quadId(row.atlas, row.cartoons);
    // Four consecutive scenes per pack: pack 2 gets 8, 9, 10 and 11.
    p.cornerScenes = {4 * row.pack, 4 * row.pack + 1, 4 * row.pack + 2, 4 * row.pack + 3};
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    // at() throws when GameMetainfo has no such pack, so each row in ROWS needs one there.
    const auto& levels = info.packs.at(static_cast<size_t>(row.pack)).levels;
    for (size_t k = 1; k <= levels.size(); ++k) {
        MapLevelDescription level;
        level.id = LevelId(row.pack, static_cast<int32_t>(k));
        level.boss = levels[k - 1].boss;
        level.quad = quadId(row.atlas, row.firstNode - 4 * static_cast<int>(k - 1));
        p.levels.push_back(level);
    }
    // Pack 0 starts at quad 69, so five levels would sit at 69, 65, 61, 57 and 53, and the path
    // would take the 17 quads from 69 down to 53.
    const int last = row.firstNode - 4 * static_cast<int>(levels.size() - 1);
    for (int index = row.firstNode; index >= last; --index) {
        p.pathQuads.push_back(quadId(row.atlas, index));
    }
    return p;
}

} // namespace

const std::unordered_map<int, MapResourcePack>& MapResourceManager::getPacks() {
    // A lambda fills the table so that the static itself can be const.
    static const std::unordered_map<int, MapResourcePack> packs = [] {
        std::unordered_map<int, MapResourcePack> table;
        for (const PackRow& row : ROWS) {
            table.emplace(row.pack, makePack(row));
        }
        return table;
    }();
    return packs;
}

const MapResourcePack* MapResourceManager::resourcePack(LevelPack pack) {
    const auto& packs = getPacks();
    auto found = packs.find(static_cast<int>(pack));
    if (found == packs.end()) {
        KaLog::error("map: no page layout for pack %d", static_cast<int>(pack));
        return nullptr;
    }
    return &found->second;
}

const std::vector<MapResourceManager::Bookmark>& MapResourceManager::bookmarks() {
    static const std::vector<Bookmark> rows = {
        {0, 20, 1, 2, 18, "tab", quadId(124, 92)},   {1, 20, 4, 5, 18, "tab", quadId(124, 91)},
        {2, 20, 7, 8, 18, "tab", quadId(124, 90)},   {3, 20, 10, 11, 18, "tab", quadId(124, 89)},
        {4, 20, 13, 14, 18, "tab", quadId(124, 88)},
    };
    return rows;
}
