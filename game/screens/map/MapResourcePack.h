#pragma once
// The map's built-in page layouts: for every level pack the decoration, title, stands, corners, level nodes and
// path of its page, and for every pack its bookmark along the book's edge. Positions are quads of the map atlas
// (124) or of the pack's decor atlas (125 to 129), placed relative to quad 124:1 by the page. Constant tables built
// on first use (thread-safe) and kept until exit; nothing writes them after that.

#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/StateHelper.h"

#include <array>
#include <unordered_map>
#include <vector>

// One level of a page.
struct MapLevelDescription {
    LevelId id;
    int boss = 0;  // 1 for a boss level (from GameMetainfo)
    int quad = -1; // the node's place
};

// One pack's page.
struct MapResourcePack {
    int decorResource = -1;
    int decorTimeline = 0;
    const char* titlePart = "title"; // the same for every pack; the page does not read it
    int titleString = -1;            // string id of the pack's title
    int sponsorshipQuad = -1;
    int crossPromoQuad = -1;
    int cartoonsQuad = -1;
    // The scenes of this pack's corner in the corner animation (tree 29), used by the neighbouring pages for the
    // corners that lead here: [0] after a release, [1] press, [2] release, [3] the hint loop.
    std::array<int, 4> cornerScenes{};
    std::vector<MapLevelDescription> levels;
    // Every quad from the first level's down to the last level's, one by one.
    std::vector<int> pathQuads;
};

class MapResourceManager {
public:
    struct Bookmark {
        int pack = 0;
        int resource = -1;
        int sceneOn = -1;
        int sceneOff = -1;
        int iconScene = -1;
        const char* touchPart = "";
        int quad = -1;
    };

    // The pack's record; null (logged) for a pack without one (only 0 to 4 have records).
    static const MapResourcePack* resourcePack(LevelPack pack);
    // The five bookmarks; the pack of row i is i.
    static const std::vector<Bookmark>& bookmarks();
    // The whole table, keyed by the pack's integer value.
    static const std::unordered_map<int, MapResourcePack>& getPacks();
};
