#pragma once
// The rows of the level polygons, the family of tags beginning "circle", "rectangle" or "polygon": what the level
// file says of them (the design each node builds, its polygon kind, the list and layer the scene keeps it in, its
// entry in the id table) lives here once; the layer that draws polygons supplies the function that makes one.

#include "game/world/scene/LevelRows.h"

#include <functional>
#include <vector>

class ScenePolygon;

// Makes a level polygon of its built design and polygon kind (ScenePolygon::PolygonKind): autoreleased, or null.
using LevelPolygonMaker = std::function<ScenePolygon*(GameScene* scene, KaDictionary* design, int polygonKind)>;

// Two rows: the materialized polygons (tags ending "materialized", whose design starts from the master design
// document's entry named by their "material") and the others (whose design starts empty). The part of the tag before
// its first "_" is the shape, the node's attributes go over the design, "body_type" "static" makes the polygon
// static, and a material whose own id begins "glass" makes it glass.
std::vector<LevelRow> levelPolygonRows(const LevelPolygonMaker& make);
