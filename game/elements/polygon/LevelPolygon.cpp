#include "game/elements/polygon/LevelPolygon.h"

#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <GLES2/gl2.h>

#include <cmath>

LevelPolygon* LevelPolygon::alloc() {
    return kaAlloc<LevelPolygon>();
}

void LevelPolygon::dealloc() {
    releaseAndNull(design);
    ScenePolygon::dealloc();
}

LevelPolygon* LevelPolygon::initWith(GameScene* s, KaDictionary* builtDesign, int kind) {
    if (!s || !builtDesign || !SingleBodyObject::initWithGameSceneAndDesign(s, builtDesign, 0)) {
        return nullptr;
    }
    retainInto(design, builtDesign);
    polygonKind = kind;
    attachB2Body(createBodyFor(s->world, builtDesign, nullptr));
    if (!body) {
        return nullptr;
    }
    this->kind = GameBody::LevelPolygon;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() != b2Shape::e_polygon) {
            continue;
        }
        const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(f->GetShape());
        std::vector<Vector> outline;
        for (int i = 0; i < shape->m_count; ++i) {
            outline.push_back(toDesign(shape->m_vertices[i]));
        }
        outlines.push_back(std::move(outline));
    }
    return this;
}

KaDictionary* LevelPolygon::getDesignCopy() {
    return design ? KaDictionary::dictionaryWithDictionary(design) : nullptr;
}

void LevelPolygon::draw() {
    if (!visible || !body) {
        return;
    }
    // In the body's frame: the fixtures' outlines turn and move with it.
    const b2Vec2 p = body->GetPosition();
    const float a = body->GetAngle();
    const float c = std::cos(a), s = std::sin(a);
    const RGBAColor fill = polygonKind == Glass    ? RGBAColor(0.6f, 0.85f, 1, 0.6f)
                           : polygonKind == Static ? RGBAColor(0.45f, 0.3f, 0.2f, 1)
                                                   : RGBAColor(0.7f, 0.5f, 0.3f, 1);
    std::vector<Vector> world;
    for (const std::vector<Vector>& outline : outlines) {
        world.clear();
        for (const Vector& v : outline) {
            world.emplace_back(toDesign(p.x) + v.x * c - v.y * s, toDesign(p.y) + v.x * s + v.y * c);
        }
        drawSolidPolygonWOBorder(world.data(), static_cast<int>(world.size()), fill, GL_TRIANGLE_FAN);
    }
}
