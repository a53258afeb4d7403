#include "game/elements/terrain/TerrainRows.h"

#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/elements/terrain/TerrainGeometry.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLNode.h"

#include <cmath>
#include <memory>

namespace {

// The pieces of the level being built.
struct TerrainPieces {
    bool started = false;
    Vector origin;
    std::vector<std::vector<Vector>> outlines;
};

void makeTerrain(LevelBuild& level, TerrainPieces& pieces) {
    ModifiableTerrain* made = ModifiableTerrain::alloc();
    made = madeOrNull(made, made->initWith(level.scene, pieces.origin, pieces.outlines) != nullptr);
    pieces = TerrainPieces();
    if (!made) {
        return;
    }
    level.scene->objects.modifiableTerrains.emplace_back(made);
    level.keep(made, SceneLayer::Terrains);
}

bool addTerrainPiece(LevelBuild& level, XMLNode* node, const std::shared_ptr<TerrainPieces>& pieces) {
    KaDictionary* attributes = node->attributes();
    Vector at(design::number(attributes, "x", 0), design::number(attributes, "y", 0));
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) {
        KaLog::warning("modifiable_terrain: a piece at a position that is not a number is left out");
        return false;
    }
    if (!pieces->started) {
        pieces->started = true;
        pieces->origin = at;
        level.later(LevelPass::Terrain, [&level, pieces] { makeTerrain(level, *pieces); });
    }
    // Refused before the path is read and its spline built: their cost grows with the points.
    KaString* outline = design::text(attributes, "polygon");
    if (const size_t count = SmoothPath::editorPathPoints(outline) + 1; count > terrain::kMaxShapeVertices) {
        KaLog::warning("modifiable_terrain: a piece of %zu points, more than %zu; it is left out", count,
                       terrain::kMaxShapeVertices);
        return false;
    }
    const std::vector<Vector> points = SmoothPath::parseEditorPath(outline, at - pieces->origin);
    SmoothCyclePath* path =
        SmoothCyclePath::createWith(Vector(0, 0), points, false, design::integer(attributes, "smoothFactor", 1), 0);
    if (!path) {
        KaLog::warning("modifiable_terrain: a piece of %zu points makes no outline; it is left out", points.size());
        return false;
    }
    pieces->outlines.push_back(path->getSmoothPoints());
    return true;
}

} // namespace

LevelRow terrainRow() {
    auto pieces = std::make_shared<TerrainPieces>();
    return LevelRow{
        .tags = {"modifiable_terrain"},
        .designs = {"modifiable_terrain", "modifiable_terrain_design"},
        .pass = LevelPass::Terrain,
        .build = [pieces](LevelBuild& level, XMLNode* node) { return addTerrainPiece(level, node, pieces); },
        .newLevel = [pieces] { *pieces = TerrainPieces(); }};
}
