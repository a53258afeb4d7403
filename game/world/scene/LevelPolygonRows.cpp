/*
 * Turns circle, rectangle and polygon nodes of the level file into scene polygons. Two rows share
 * one builder and differ in whether the tag names a material. For a node, polygonDesign merges the
 * material's keys with the node's attributes, buildPolygon settles the kind and calls the supplied
 * maker, and the result goes into a scene list, a layer and the id table. The cost function works
 * on such a design too.
 */
#include "game/world/scene/LevelPolygonRows.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/LevelCost.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/XMLNode.h"

#include <string>

namespace {

bool isPolygonTag(const std::string& tag) {
    return tag.rfind("circle", 0) == 0 || tag.rfind("rectangle", 0) == 0 || tag.rfind("polygon", 0) == 0;
}

bool isMaterialized(const std::string& tag) {
    static const std::string suffix = "materialized";
    return tag.size() >= suffix.size() && tag.compare(tag.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isMaterializedPolygonTag(const std::string& tag) {
    return isPolygonTag(tag) && isMaterialized(tag);
}

bool isPlainPolygonTag(const std::string& tag) {
    return isPolygonTag(tag) && !isMaterialized(tag);
}

// The design a polygon is built from: its material's keys (when it names one) under the node's, the shape its tag
// names; null without the material.
KaDictionary* polygonDesign(XMLNode* node) {
    const std::string tag = node->name->getUtf8();
    KaDictionary* attributes = node->attributes();
    KaDictionary* design = isMaterialized(tag)
                               ? MasterGameDesign::instance()->designCopyFor(design::text(attributes, "material"))
                               : KaDictionary::create();
    if (!design) {
        return nullptr;
    }
    // A tag "circle_materialized" gives "circle"; a tag without "_" is taken whole, as find then
    // returns npos. The attributes are merged after this, so the node has the last word over the
    // material and the tag.
    design::setText(design, "shapeType", tag.substr(0, tag.find('_')).c_str());
    design->addEntriesFromDictionary(attributes);
    return design;
}

// A polygon's body; a static one is drawn too (fill, rim, decorations).
void polygonCost(LevelCost& cost, KaDictionary* design) {
    addBodyCost(cost, design, design::is(design, "body_type", "static"));
}

// Returns false, with nothing kept or entered, when the material is unknown or the maker gives
// null; LevelBuild then counts the node as skipped.
bool buildPolygon(LevelBuild& level, XMLNode* node, const LevelPolygonMaker& make) {
    KaDictionary* design = polygonDesign(node);
    if (!design) {
        return false;
    }
    // -1 stands for not decided yet: glass is tried first, and body_type decides for the rest.
    int polygonKind = -1;
    // The material's design bears the material's name as its id.
    KaString* materialId =
        isMaterialized(node->name->getUtf8()) ? design::text(node->attributes(), "material") : nullptr;
    if (materialId && materialId->getUtf8().rfind("glass", 0) == 0) {
        polygonKind = ScenePolygon::Glass;
    }
    const bool isStatic = design::is(design, "body_type", "static");
    if (polygonKind < 0) {
        polygonKind = isStatic ? ScenePolygon::Static : ScenePolygon::Movable;
    }
    ScenePolygon* polygon = make(level.scene, design, polygonKind);
    if (!polygon) {
        return false;
    }
    SceneObjects& objects = level.scene->objects;
    (isStatic ? objects.staticPolygons : objects.dynamicPolygons)->addObject(polygon);
    level.keep(polygon, isStatic ? SceneLayer::StaticPolygons : SceneLayer::DynamicPolygons);
    level.enter(node->attributes(), polygon);
    return true;
}

} // namespace

std::vector<LevelRow> levelPolygonRows(const LevelPolygonMaker& make) {
    // The maker is captured by value because the rows outlive this call and its reference
    // parameter.
    auto build = [make](LevelBuild& level, XMLNode* node) { return buildPolygon(level, node, make); };
    return {
        LevelRow{.tagTest = isMaterializedPolygonTag,
                 .designAttribute = "material",
                 .build = build,
                 .design = polygonDesign,
                 .cost = polygonCost},
        LevelRow{.tagTest = isPlainPolygonTag, .build = build, .design = polygonDesign, .cost = polygonCost},
    };
}
