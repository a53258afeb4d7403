#include "game/elements/polygon/LevelPolygon.h"

#include "game/elements/polygon/SceneDecorator.h"
#include "game/elements/polygon/TexturedPolygon.h"
#include "game/elements/terrain/TerrainGeometry.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/ResourceProvider.h"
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
    if (polygonKind == Glass) {
        ContactListener::instance().removeContactPostSolveDelegate(this);
    }
    releaseAndNull(texturedPolygon);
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
    if (polygonKind == Static) {
        makeTexturedPolygon(s);
    }
    hardness = design::number(builtDesign, "hardness", 0);
    if (polygonKind == Glass) {
        ContactListener::instance().addContactPostSolveDelegate(this);
    }
    return this;
}

bool LevelPolygon::handlePostSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*,
                                            const b2ContactImpulse* impulse) {
    if (polygonKind != Glass || sinceBreak >= 0 || !impulse || (a != this && b != this)) {
        return false;
    }
    SingleBodyObject* other = a == this ? b : a;
    if (!other || !other->body || other->body->GetMass() <= 0) {
        return false;
    }
    float push = 0;
    for (int i = 0; i < impulse->count; ++i) {
        push += impulse->normalImpulses[i];
    }
    if (hardness < push) {
        sinceBreak = 0;
    }
    return false;
}

void LevelPolygon::update(float dt) {
    ScenePolygon::update(dt);
    if (sinceBreak < 0) {
        return;
    }
    const bool due = sinceBreak < kBreakDuration;
    sinceBreak += dt;
    if (due && sinceBreak >= kBreakDuration) {
        if (GameScene* s = getScene()) {
            s->scheduleRemoveGameObject(this);
        }
    }
}

void LevelPolygon::makeTexturedPolygon(GameScene* s) {
    // Scene pixels: the body stands still, so its place is taken once.
    const Vector at = toDesign(body->GetPosition());
    const float c = std::cos(body->GetAngle()), sn = std::sin(body->GetAngle());
    auto place = [&](const Vector& v) { return Vector(at.x + v.x * c - v.y * sn, at.y + v.x * sn + v.y * c); };
    std::vector<Vector> fill;
    terrain::Paths pieces;
    for (const std::vector<Vector>& convex : outlines) {
        std::vector<Vector> placed;
        for (const Vector& v : convex) {
            placed.push_back(place(v));
        }
        for (size_t i = 1; i + 1 < placed.size(); ++i) {
            fill.insert(fill.end(), {placed[0], placed[i], placed[i + 1]});
        }
        terrain::Path piece;
        if (terrain::outlineToPath(placed, piece)) {
            pieces.push_back(std::move(piece));
        }
    }
    // The outline is the one the body has: its pieces united.
    terrain::Shape shape;
    if (fill.empty() || !terrain::buildShape(pieces, shape) || shape.empty()) {
        return;
    }
    std::vector<Vector> outline = terrain::contoursOf(shape.tree).front();
    const PolygonConfig config = sceneDecoratorOf(s)->getPolygonConfig();
    ResourceProvider* provider = ResourceProvider::installed();
    Texture2D* fillTexture =
        provider && config.fillTexture >= 0 ? provider->getTextureResource(config.fillTexture) : nullptr;
    if (!fillTexture) {
        // The decor's art is not loaded: the plain outline stands in.
        return;
    }
    Texture2D* atlas = design::is(design, "shapeType", "polygon") && config.borderAtlas >= 0
                           ? provider->getTextureResource(config.borderAtlas)
                           : nullptr;
    texturedPolygon = TexturedPolygon::alloc()->initWith(std::move(fill), std::move(outline), fillTexture, atlas);
    texturedPolygon->referenceQuad = config.referenceQuad;
    texturedPolygon->flatFirst = config.flatFirst;
    texturedPolygon->flatLast = config.flatLast;
    texturedPolygon->steepFirst = config.steepFirst;
    texturedPolygon->steepLast = config.steepLast;
}

KaDictionary* LevelPolygon::getDesignCopy() {
    return design ? KaDictionary::dictionaryWithDictionary(design) : nullptr;
}

void LevelPolygon::draw() {
    // A free polygon that moves or breaks has no picture of its own: only circles and rectangles do.
    if (!visible || !body || texturedPolygon || (polygonKind != Static && design::is(design, "shapeType", "polygon"))) {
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
