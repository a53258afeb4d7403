#include "game/elements/terrain/TerrainRows.h"

#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/elements/terrain/TerrainGeometry.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/level/LevelCost.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLNode.h"

#include <algorithm>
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

// One piece's share of the terrain's making: its spline and samples, its points in the union, the triangulation,
// the body and the rim, and the border pieces along its chord (one slot every 150 pixels, a few more per side).
// The union's sweep grows with the square of all pieces' points, up to what buildShape lets through.
void terrainPieceCost(LevelCost& cost, KaDictionary* attributes) {
    KaString* outline = design::text(attributes, "polygon");
    const size_t pairs = SmoothPath::editorPathPoints(outline);
    if (pairs + 1 > terrain::kMaxShapeVertices) {
        return;
    }
    const size_t samples = LevelCost::outlineSamples(pairs + 1, design::integer(attributes, "smoothFactor", 1));
    cost.outlines += (pairs + 1) * LevelCost::kControlPoint + samples * LevelCost::kSample;
    // A piece reaching past the outline's bounds is left out once splined.
    const double chord = LevelCost::editorPathChord(outline);
    if (LevelCost::reachesBeyond(chord, pairs + 1, terrain::kMaxOutlineCoordinate)) {
        return;
    }
    const auto sweep = [](uint64_t points) {
        return std::min<uint64_t>(points * points, terrain::kMaxClipWork / 4) * terrain::kClipWorkUnits;
    };
    const uint64_t before = cost.terrainPoints;
    cost.terrainPoints = std::min<uint64_t>(before + samples, terrain::kMaxShapeVertices + 1);
    // The terrain is one body: what falls on it may touch all its triangles.
    cost.largestOutline = std::max(cost.largestOutline, cost.terrainPoints);
    cost.terrain += samples * terrain::kPointUnits + sweep(cost.terrainPoints) - sweep(before);
    const double slots = std::min(chord / 150 + 3.0 * static_cast<double>(samples), 1e9);
    cost.drawing += static_cast<uint64_t>(slots) * 6 * LevelCost::kVertex;
}

} // namespace

LevelRow terrainRow() {
    auto pieces = std::make_shared<TerrainPieces>();
    return LevelRow{
        .tags = {"modifiable_terrain"},
        .designs = {"modifiable_terrain", "modifiable_terrain_design"},
        .pass = LevelPass::Terrain,
        .build = [pieces](LevelBuild& level, XMLNode* node) { return addTerrainPiece(level, node, pieces); },
        .cost = terrainPieceCost,
        .newLevel = [pieces] { *pieces = TerrainPieces(); }};
}
