/*
 * Builds static level shapes from a level node: the node's attributes are merged over the design
 * of its area type, the result is scaled, and from it come first the physics body and then the
 * picture with its optional stroke. The finished object registers with the shared polygon drawer,
 * which calls drawPart once for strokes and once for pictures. Parsing has to come first, since
 * both the body and the children read the stored design and scale.
 */
#include "game/elements/polygon/SurfaceObject.h"

#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/polygon/SceneDecorator.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/PYX3Image.h"
#include "kaframework/visual/ResourceProvider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Each number of a comma-separated list times s, written back in the default six-digit form.
std::string scaledNumberList(const std::string& list, float s) {
    // Works item by item, so order and count are kept: "10,-4" with s = 1.5 becomes "15,-6". An
    // empty list stays empty.
    std::string out;
    std::stringstream in(list);
    std::string item;
    bool first = true;
    while (std::getline(in, item, ',')) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g",
                      static_cast<double>(design::numberOf(KaString::createWithUtf8(item.c_str()), 0) * s));
        out += first ? "" : ",";
        out += buffer;
        first = false;
    }
    return out;
}

bool atlasLoaded(int quad) {
    ResourceProvider* provider = ResourceProvider::installed();
    // The upper 16 bits of a quad id name its texture resource, so the atlas can be checked
    // without creating an image. Id 0 means no picture and is refused first.
    return quad != 0 && provider && provider->getTextureResource(quad >> 16);
}

} // namespace

SurfaceObject* SurfaceObject::alloc() {
    return kaAlloc<SurfaceObject>();
}

void SurfaceObject::dealloc() {
    // The drawer's list holds plain pointers, so the object has to leave it before its memory
    // goes.
    MultipleTexturedPolygonDrawer::getInstance()->removeSurface(this);
    releaseAndNull(design);
    SingleBodyObject::dealloc();
}

SurfaceObject* SurfaceObject::initWith(GameScene* s, KaDictionary* attributes) {
    if (!s || !attributes || !SingleBodyObject::initWith(s, 0)) {
        return nullptr;
    }
    kind = GameBody::SurfaceObject;
    if (!parseConfig(attributes)) {
        return nullptr;
    }
    attachB2Body(createBodyFor(s->world, design, nullptr));
    if (!body) {
        return nullptr;
    }
    createChildren();
    // Registered last: drawPart uses image without a null check, so the drawer must not see the
    // object before createChildren has run.
    MultipleTexturedPolygonDrawer::getInstance()->addSurface(this);
    return this;
}

float SurfaceObject::scaleOf(KaDictionary* design) {
    const float s = design::number(design, "scale", 1);
    // Zero, negative, infinite, NaN and anything above 100 all fall back to 1, which also keeps
    // later divisions by the scale valid.
    return std::isfinite(s) && s > 0 && s <= 100 ? s : 1;
}

KaDictionary* SurfaceObject::designFor(KaDictionary* attributes) {
    KaString* type = design::text(attributes, "area_type");
    KaDictionary* made = type ? MasterGameDesign::designCopyFor(type->getUtf8().c_str()) : nullptr;
    if (!made) {
        return nullptr;
    }
    // Set before the merge, so a node that carries its own normalizeShape still wins. The scale is
    // read after the merge for the same reason: the node's value overrides the design's.
    design::setText(made, "normalizeShape", "true");
    made->addEntriesFromDictionary(attributes);
    const float s = scaleOf(made);
    // Offsets are scaled only together with a polygon: at scale 2 an offsetX of 5 becomes 10. A
    // design without a polygon keeps its offsets as written.
    if (KaString* polygon = design::text(made, "polygon")) {
        design::setNumber(made, "offsetX", design::number(made, "offsetX", 0) * s);
        design::setNumber(made, "offsetY", design::number(made, "offsetY", 0) * s);
        design::setText(made, "polygon", scaledNumberList(polygon->getUtf8(), s).c_str());
    }
    return made;
}

bool SurfaceObject::parseConfig(KaDictionary* attributes) {
    KaDictionary* made = designFor(attributes);
    if (!made) {
        KaString* type = design::text(attributes, "area_type");
        KaLog::warning("surface_object: no design for the area type \"%s\"; nothing is built",
                       type ? type->getUtf8().c_str() : "");
        return false;
    }
    // designFor returns an autoreleased dictionary, so it is retained here to last as long as the
    // object.
    retainInto(design, made);
    const float s = scaleOf(design);
    // The design still holds the raw value, so a difference means scaleOf replaced it. NaN
    // compares unequal to everything and is reported too.
    if (s != design::number(design, "scale", 1)) {
        KaLog::warning("surface_object: scale %g is out of range; 1 is used",
                       static_cast<double>(design::number(design, "scale", 1)));
    }
    setScale(Vector(s, s));
    return true;
}

int SurfaceObject::getImgQuad(const std::string& name) const {
    GameSceneDecorator* decorator = sceneDecoratorOf(getScene());
    return decorator ? decorator->getSurfaceQuad(name) : 0;
}

void SurfaceObject::createChildren() {
    KaString* type = design::text(design, "area_type");
    const std::string name = type ? type->getUtf8() : "";
    const int quad = getImgQuad(name);
    if (quad == 0) {
        KaLog::warning("surface_object: the decor has no picture for \"%s\"; it is drawn as nothing", name.c_str());
    }
    // A missing picture (or art not loaded) leaves an empty element: the shape still collides.
    image = atlasLoaded(quad) ? Image::createWithQuad(quad) : nullptr;
    image = image ? image : BaseElement::create();
    image->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    BaseElement* container = BaseElement::create();
    container->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (design::flag(design, "sun_stroke", false) && atlasLoaded(quad)) {
        // parseConfig has already put the scale on this element, so the children are laid out in
        // unscaled picture pixels.
        const float s = scaleX > 0 ? scaleX : 1;
        const float thickness = design::number(design, "thickness", 0);
        const float degrees = design::number(design, "sun_angle", 0);
        GameSceneDecorator* decorator = sceneDecoratorOf(getScene());
        const GameSceneDecorator::SurfaceConfig* config = decorator ? decorator->surfaceConfig(name) : nullptr;
        // With no stroke quad of its own, the area's picture doubles as the stroke.
        const int strokeQuad = config && config->strokeQuad != 0 ? config->strokeQuad : quad;
        stroke = config && config->strokeQuad != 0 ? static_cast<BaseElement*>(Image::createWithQuad(strokeQuad))
                                                   : PYX3Image::createWithQuad(strokeQuad, true);
        if (stroke) {
            // The decorator cannot be null here: a nonzero quad came from getImgQuad, which
            // answers 0 without one.
            stroke->color = decorator->getPolygonConfig().highlight;
            stroke->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            const Vector at = sunStrokeOffset(degrees, thickness, s);
            stroke->x = at.x;
            stroke->y = at.y;
            container->addChild(stroke);
        }
    }
    container->addChild(image);
    attachVisualElement(container);
}

void SurfaceObject::drawPart(bool strokePart) {
    if (strokePart && !stroke) {
        return;
    }
    // Both flags are set on every drawing call, so the two passes may come in either order.
    if (stroke) {
        stroke->visible = strokePart;
    }
    image->visible = !strokePart;
    // Called by its qualified name because this class's own draw is empty, which keeps the object
    // from being drawn a second time with the scene.
    BaseElement::draw();
}

Vector sunStrokeOffset(float degrees, float thickness, float scale) {
    // Level values out of range put the stroke under the picture rather than nowhere.
    if (!std::isfinite(degrees) || !std::isfinite(thickness) || !std::isfinite(scale) || scale == 0) {
        return Vector(0, 0);
    }
    const float turned = std::fmod(degrees, 360.0f);
    // A full turn is 1024 table steps, and the mask wraps negative angles: 90 degrees gives -256,
    // which becomes 768, three quarters round, where cosine is 0 and sine is -1. The fmod before
    // it keeps huge angles within int range.
    const int index = static_cast<int>(-turned * M_PI / 180 * 512 / M_PI) & 1023;
    // Dividing by the scale cancels the parent's scaling: thickness 6 at scale 2 gives 3 here and
    // 6 on screen.
    const float u = std::clamp(thickness / scale, -1000.0f, 1000.0f);
    return Vector(math_util::cosTable()[index] * u, math_util::sinTable()[index] * u);
}

LevelRow surfaceObjectRow() {
    return LevelRow{.tags = {"surface_object"},
                    .designAttribute = "area_type",
                    .build =
                        [](LevelBuild& level, XMLNode* node) {
                            SurfaceObject* made = SurfaceObject::alloc();
                            // initWith fails on a missing design, a refused body or a missing
                            // scene; the row then adds nothing to the scene and returns false.
                            made = madeOrNull(made, made->initWith(level.scene, node->attributes()) != nullptr);
                            if (made) {
                                level.scene->objects.surfaceObjects.emplace_back(made);
                                level.keep(made, SceneLayer::SurfaceObjects);
                            }
                            return made != nullptr;
                        },
                    .design = [](XMLNode* node) { return SurfaceObject::designFor(node->attributes()); }};
}
