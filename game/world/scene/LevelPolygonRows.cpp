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

// A free polygon's outline; a static one is drawn too (fill, rim, decorations). The material's keys stand under the
// node's, as they do when the polygon is built.
void polygonCost(LevelCost& cost, XMLNode* node) {
    const std::string tag = node->name->getUtf8();
    KaDictionary* attributes = node->attributes();
    KaDictionary* design = isMaterialized(tag)
                               ? MasterGameDesign::instance()->designCopyFor(design::text(attributes, "material"))
                               : nullptr;
    design = design ? design : KaDictionary::create();
    design->addEntriesFromDictionary(attributes);
    if (tag.compare(0, tag.find('_'), "polygon") != 0 && !design::is(attributes, "shapeType", "polygon")) {
        return;
    }
    if (KaString* outline = design::text(design, "polygon")) {
        cost.addOutline(outline, design::integer(design, "smoothFactor", 1), design::is(design, "body_type", "static"),
                        toDesign(kMaxWorldExtent));
    }
}

bool buildPolygon(LevelBuild& level, XMLNode* node, const LevelPolygonMaker& make) {
    const std::string tag = node->name->getUtf8();
    KaDictionary* attributes = node->attributes();
    KaDictionary* design = nullptr;
    int polygonKind = -1;
    if (isMaterialized(tag)) {
        design = MasterGameDesign::instance()->designCopyFor(design::text(attributes, "material"));
        if (!design) {
            return false;
        }
        KaString* materialId = design::text(design, "id");
        if (materialId && materialId->getUtf8().rfind("glass", 0) == 0) {
            polygonKind = ScenePolygon::Glass;
        }
    } else {
        design = KaDictionary::create();
    }
    design::setText(design, "shapeType", tag.substr(0, tag.find('_')).c_str());
    design->addEntriesFromDictionary(attributes);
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
    level.enter(attributes, polygon);
    return true;
}

} // namespace

std::vector<LevelRow> levelPolygonRows(const LevelPolygonMaker& make) {
    auto build = [make](LevelBuild& level, XMLNode* node) { return buildPolygon(level, node, make); };
    return {
        LevelRow{
            .tagTest = isMaterializedPolygonTag, .designAttribute = "material", .build = build, .cost = polygonCost},
        LevelRow{.tagTest = isPlainPolygonTag, .build = build, .cost = polygonCost},
    };
}
