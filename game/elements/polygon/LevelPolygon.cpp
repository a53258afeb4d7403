#include "game/elements/polygon/LevelPolygon.h"

#include "game/elements/polygon/SceneDecorator.h"
#include "game/elements/polygon/TexturedPolygon.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/AnimationsPool.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>

namespace {

// "wood_plank": round pieces 4, 2, 5, crates 1, 0, 3 and long planks 7, 8, 9, 6, each list small to large.
constexpr int kPlankAtlas = 202;
constexpr int kRoundPlankQuads[] = {4, 2, 5};
constexpr int kSquarePlankQuads[] = {1, 0, 3};
constexpr int kLongPlankQuads[] = {7, 8, 9, 6};
// A piece may be stretched by up to 10 %; past every piece of the list, the largest is stretched further.
constexpr float kPlankStretch = 1.1f;

// The first quad of the list that the length stretches by at most 10 %, else the last; -1 when the atlas lacks it.
int plankQuadFor(float length, std::span<const int> quads, const PlankQuadSize& quadSize, Vector& size) {
    for (int quad : quads) {
        size = quadSize(quad);
        if (size.x > 0 && length / size.x <= kPlankStretch) {
            return quad;
        }
    }
    size = quadSize(quads.back());
    return size.x > 0 && size.y > 0 ? quads.back() : -1;
}

// A circle's outline: 16 points round it.
constexpr int kCircleOutlinePoints = 16;

// Glass breaking: shards fly where it was hit, with the sound of breaking ice.
constexpr int kGlassBreakSound = 273;
// A static polygon knocked: "wood_kick01/02" for wood, "land_kick01/02" for the rest.
constexpr int kWoodKickSounds[] = {270, 271};
constexpr int kLandKickSounds[] = {266, 267};
// A body touching a static polygon moves when faster than this (m/s) or turning faster (rad/s).
constexpr float kFastContactSpeed = 0.01f;
constexpr float kFastContactTurn = 0.008f;
// Fast contacts are remembered a second; one closer than 50 pixels to a remembered one of the same body is not new.
constexpr float kContactMemory = 1.0f;
constexpr float kContactSpacing = 50.0f;

// How hard a body at this speed (m/s) knocks: the scene's rule for impacts, above 0.1 a knock (2 m/s and faster).
float knockLoudness(float speed) {
    return 0.013f * speed + 0.019f * speed * speed;
}
constexpr float kKnockThreshold = 0.1f;

// A one-off effect in the scene's front effects, centred at a scene point; it leaves the pool when done. Without
// the effect's file (a bare test) nothing shows.
void startSceneEffect(GameScene* scene, FxFactory::Fxname name, Vector at) {
    FxFactory* factory = FxFactory::shared();
    if (!scene || !scene->frontEffects || !factory->available(name)) {
        return;
    }
    KaF::ParticleSystem::KaParticleSystem* fx = factory->createCenteredFx(name, nullptr, nullptr, true);
    // Without the particles' art every emitter is done at once and would never say so: nothing to show.
    if (!fx || fx->activeEmitters == 0) {
        return;
    }
    fx->x = at.x;
    fx->y = at.y;
    fx->visible = true;
    // The pool owns the effect, so it is alive whenever the effect can finish.
    AnimationsPool* pool = scene->frontEffects;
    fx->onFinished = [pool, fx] { pool->finished->addObject(fx); };
    pool->addChild(fx);
}

// The crack lines: rays from the hit, each a few jagged steps, tapering.
constexpr int kCrackRays = 7;
constexpr int kCrackSteps = 4;
constexpr float kCrackWidth = 3.0f;

} // namespace

std::vector<Vector> glassCracks(Vector origin, Vector halfSize, bool round) {
    std::vector<Vector> triangles;
    const float reach = round ? 2 * halfSize.x : 2 * std::max(halfSize.x, halfSize.y);
    if (!(halfSize.x > 0) || (!round && !(halfSize.y > 0))) {
        return triangles;
    }
    auto inside = [&](Vector p) {
        return round ? p.x * p.x + p.y * p.y <= halfSize.x * halfSize.x
                     : std::abs(p.x) <= halfSize.x && std::abs(p.y) <= halfSize.y;
    };
    // A hit on the rim starts just inside it.
    if (round) {
        const float length = std::hypot(origin.x, origin.y);
        if (length > halfSize.x) {
            origin = origin * (halfSize.x * 0.999f / length);
        }
    } else {
        origin = Vector(std::clamp(origin.x, -halfSize.x, halfSize.x), std::clamp(origin.y, -halfSize.y, halfSize.y));
    }
    // Its own source: the same glass cracks the same way, and the game's random sequence is left alone.
    std::minstd_rand jitter(20261215);
    auto wobble = [&jitter] { return static_cast<float>(jitter() % 1001) / 1000.0f - 0.5f; };
    for (int ray = 0; ray < kCrackRays; ++ray) {
        float angle = 2 * static_cast<float>(M_PI) * static_cast<float>(ray) / kCrackRays + 0.5f * wobble();
        Vector at = origin;
        for (int step = 0; step < kCrackSteps; ++step) {
            angle += 0.8f * wobble();
            Vector to = at + Vector(std::cos(angle), std::sin(angle)) * (reach / kCrackSteps);
            const bool leaves = !inside(to);
            if (leaves) {
                // Cut back to the edge.
                float in = 0, out = 1;
                for (int i = 0; i < 12; ++i) {
                    const float mid = (in + out) / 2;
                    (inside(at + (to - at) * mid) ? in : out) = mid;
                }
                to = at + (to - at) * in;
            }
            const Vector d = to - at;
            const float length = std::hypot(d.x, d.y);
            if (length > 0) {
                const float width = kCrackWidth * (1 - 0.5f * static_cast<float>(step) / kCrackSteps);
                const Vector n = Vector(-d.y, d.x) * (width / 2 / length);
                triangles.insert(triangles.end(), {at + n, to + n, to - n, to - n, at - n, at + n});
            }
            if (leaves) {
                break;
            }
            at = to;
        }
    }
    return triangles;
}

PlankPicture plankPictureForCircle(float diameter, const PlankQuadSize& quadSize) {
    Vector size;
    PlankPicture picture;
    picture.quad = plankQuadFor(diameter, kRoundPlankQuads, quadSize, size);
    if (picture.quad >= 0) {
        picture.scaleX = picture.scaleY = diameter / size.x;
    }
    return picture;
}

PlankPicture plankPictureForRectangle(int width, int height, const PlankQuadSize& quadSize) {
    PlankPicture picture;
    if (width <= 0 || height <= 0) {
        return picture;
    }
    // The crates' and the planks' art leaves a little margin round the wood: they are stretched over it.
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    const bool square = 0.95f < ratio && ratio < 1.05f;
    const float stretchX = square ? 1.05f : 1.035f, stretchY = square ? 1.05f : 1.06f;
    Vector size;
    picture.quad = plankQuadFor(
        static_cast<float>(width),
        square ? std::span<const int>(kSquarePlankQuads) : std::span<const int>(kLongPlankQuads), quadSize, size);
    if (picture.quad >= 0) {
        picture.scaleX = static_cast<float>(width) * stretchX / size.x;
        picture.scaleY = static_cast<float>(height) * stretchY / size.y;
    }
    return picture;
}

LevelPolygon* LevelPolygon::alloc() {
    return kaAlloc<LevelPolygon>();
}

void LevelPolygon::dealloc() {
    ContactListener::instance().removeContactBeginDelegate(this);
    ContactListener::instance().removeContactPostSolveDelegate(this);
    pendingContacts.clear();
    releaseAndNull(collisionEffects);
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
    std::vector<Vector> outlineTriangles;
    attachB2Body(createBodyFor(s->world, builtDesign, nullptr, &outlineTriangles));
    if (!body) {
        return nullptr;
    }
    this->kind = GameBody::LevelPolygon;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        std::vector<Vector> outline;
        if (f->GetType() == b2Shape::e_polygon) {
            const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(f->GetShape());
            for (int i = 0; i < shape->m_count; ++i) {
                outline.push_back(toDesign(shape->m_vertices[i]));
            }
        } else if (f->GetType() == b2Shape::e_circle) {
            const b2CircleShape* shape = static_cast<const b2CircleShape*>(f->GetShape());
            for (int k = 0; k < kCircleOutlinePoints; ++k) {
                const float a = 6.2831855f / kCircleOutlinePoints * static_cast<float>(k);
                outline.push_back(toDesign(shape->m_p) + Vector(std::cos(a), std::sin(a)) * toDesign(shape->m_radius));
            }
        }
        if (!outline.empty()) {
            outlines.push_back(std::move(outline));
        }
    }
    if (polygonKind == Static) {
        makeTexturedPolygon(s, std::move(outlineTriangles));
    } else {
        makePlankPicture();
    }
    hardness = design::number(builtDesign, "hardness", 0);
    DeltaCollision* impacts = DeltaCollision::allocAndAutorelease();
    impacts->init();
    retainInto(collisionEffects, impacts);
    collisionEffects->duration = kContactMemory;
    collisionEffects->minDistance = kContactSpacing;
    addChild(collisionEffects);
    if (polygonKind == Static) {
        ContactListener::instance().addContactBeginDelegate(this);
    }
    if (polygonKind == Static || polygonKind == Glass) {
        ContactListener::instance().addContactPostSolveDelegate(this);
    }
    return this;
}

bool LevelPolygon::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) {
    if (polygonKind != Static || (a != this && b != this)) {
        return false;
    }
    SingleBodyObject* other = a == this ? b : a;
    if (!other || !other->body) {
        return false;
    }
    const float speed = other->body->GetLinearVelocity().Length();
    if (speed > kFastContactSpeed || other->body->GetAngularVelocity() > kFastContactTurn) {
        pendingContacts.emplace_back(other, speed);
    }
    return false;
}

bool LevelPolygon::handlePostSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact,
                                            const b2ContactImpulse* impulse) {
    if (!impulse || (a != this && b != this)) {
        return false;
    }
    SingleBodyObject* other = a == this ? b : a;
    if (polygonKind == Static) {
        const auto pending = std::find_if(pendingContacts.begin(), pendingContacts.end(),
                                          [other](const auto& contactWith) { return contactWith.first == other; });
        if (pending != pendingContacts.end() && contact) {
            knock(other, pending->second, contact, impulse->count);
        }
        return false;
    }
    if (polygonKind != Glass || sinceBreak >= 0 || !other || !other->body || other->body->GetMass() <= 0) {
        return false;
    }
    float push = 0;
    for (int i = 0; i < impulse->count; ++i) {
        push += impulse->normalImpulses[i];
    }
    if (hardness < push) {
        breakGlass(contact);
    }
    return false;
}

float glassKnockImpulse(float mass, float dropHeight, float gravity, float restitution) {
    if (!(mass > 0) || !(dropHeight > 0) || !(gravity > 0)) {
        return 0;
    }
    const float speed = std::sqrt(2 * gravity * toWorld(dropHeight));
    // Box2D lets a contact bounce only above its restitution threshold (the fixtures' default, 1 m/s).
    const float bounce = speed > b2FixtureDef().restitutionThreshold ? std::max(0.0f, restitution) : 0.0f;
    return mass * speed * (1 + bounce);
}

void LevelPolygon::knock(SingleBodyObject* other, float speed, b2Contact* contact, int pointCount) {
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    const int count = std::min({pointCount, contact->GetManifold()->pointCount, b2_maxManifoldPoints});
    const float loudness = knockLoudness(speed);
    for (int i = 0; i < count; ++i) {
        const Vector point = toDesign(manifold.points[i]);
        if (!collisionEffects->addNewCollision(this, other, point) || !(loudness > kKnockThreshold)) {
            continue;
        }
        startSceneEffect(getScene(), FxFactory::blok, point);
        const bool wood = design::text(design, "material") && design::text(design, "material")->getUtf8() == "wood";
        const int* sounds = wood ? kWoodKickSounds : kLandKickSounds;
        // The two takes alternate: the game's random sequence is left alone.
        playSound(sounds[knocks % 2], 0, std::min(loudness, 1.0f));
        ++knocks;
    }
}

void LevelPolygon::breakGlass(b2Contact* contact) {
    sinceBreak = 0;
    ++breaks;
    // The pane is in pieces: it fades for its last second but holds nothing up any more, so what broke it goes on.
    setSensor(true);
    b2Vec2 hit = body->GetPosition();
    const int points = contact ? std::min(contact->GetManifold()->pointCount, b2_maxManifoldPoints) : 0;
    if (points > 0) {
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        hit.SetZero();
        for (int i = 0; i < points; ++i) {
            hit += manifold.points[i];
        }
        hit *= 1.0f / static_cast<float>(points);
    }
    const bool circle = design::is(design, "shapeType", "circle");
    if (circle || design::is(design, "shapeType", "rectangle")) {
        // The body's sizes, design pixels.
        const Vector half =
            circle ? Vector(design::number(design, "radius", 0), 0)
                   : Vector(design::number(design, "width", 0) / 2, design::number(design, "height", 0) / 2);
        cracks = glassCracks(toDesign(body->GetLocalPoint(hit)), half, circle);
    }
    startSceneEffect(getScene(), FxFactory::iceb_crach, toDesign(hit));
    playSound(kGlassBreakSound, 0, 1.0f);
}

void LevelPolygon::update(float dt) {
    ScenePolygon::update(dt);
    pendingContacts.clear();
    if (sinceBreak < 0) {
        return;
    }
    const bool due = sinceBreak < kBreakDuration;
    sinceBreak += dt;
    // The pane fades out over the second it takes to leave.
    if (visualElement) {
        visualElement->color.a = std::max(0.0f, 1 - sinceBreak / kBreakDuration);
    }
    if (due && sinceBreak >= kBreakDuration) {
        if (GameScene* s = getScene()) {
            s->scheduleRemoveGameObject(this);
        }
    }
}

SmoothCyclePath* LevelPolygon::bodyOutlineOf(KaDictionary* design) {
    const Vector at(design::number(design, "x", 0) * 2, design::number(design, "y", 0) * 2);
    if (design::is(design, "shapeType", "polygon")) {
        return SmoothCyclePath::createWith(at, SmoothPath::parseEditorPath(design::text(design, "polygon"), Vector()),
                                           design::flag(design, "normalizeShape", false),
                                           design::integer(design, "smoothFactor", 1), 0);
    }
    if (design::is(design, "shapeType", "rectangle")) {
        const float w = design::number(design, "width", 0), h = design::number(design, "height", 0);
        return SmoothCyclePath::createWith(at, {Vector(0, 0), Vector(w, 0), Vector(w, h), Vector(0, h)}, true, 1, 0);
    }
    if (design::is(design, "shapeType", "circle")) {
        const float r = design::number(design, "radius", 0);
        std::vector<Vector> points;
        for (int k = 0; k < kCircleOutlinePoints; ++k) {
            points.push_back(vectRotate(Vector(r, 0), 6.2831855f / kCircleOutlinePoints * static_cast<float>(k)));
        }
        return SmoothCyclePath::createWith(at, points, false, 1, 0);
    }
    return nullptr;
}

void LevelPolygon::makeTexturedPolygon(GameScene* s, std::vector<Vector> outlineTriangles) {
    SmoothCyclePath* outline = bodyOutlineOf(design);
    const PolygonConfig config = sceneDecoratorOf(s)->getPolygonConfig();
    ResourceProvider* provider = ResourceProvider::installed();
    Texture2D* fillTexture =
        provider && config.fillTexture >= 0 ? provider->getTextureResource(config.fillTexture) : nullptr;
    if (!outline || !fillTexture) {
        // The decor's art is not loaded: the plain outline stands in.
        return;
    }
    const bool freePolygon = design::is(design, "shapeType", "polygon");
    Texture2D* atlas =
        freePolygon && config.borderAtlas >= 0 ? provider->getTextureResource(config.borderAtlas) : nullptr;
    // Scene pixels: the body stands still, so its place is taken once. A free polygon's triangles are moved by the
    // design's offset in the body's frame.
    const float angle = body->GetAngle();
    const float c = std::cos(angle), sn = std::sin(angle);
    const Vector offset =
        freePolygon ? Vector(design::number(design, "offsetX", 0), design::number(design, "offsetY", 0)) : Vector(0, 0);
    const Vector at =
        toDesign(body->GetPosition()) + Vector(offset.x * c - offset.y * sn, offset.x * sn + offset.y * c);
    texturedPolygon = TexturedPolygon::alloc()->initWith(outline, at, angle, fillTexture, atlas);
    // A circle's or a rectangle's few corners are clipped here, at load, with the rest.
    texturedPolygon->outlineTriangles = freePolygon ? std::move(outlineTriangles) : outline->getTrianglePoints();
    texturedPolygon->outlineTrianglesGiven = true;
    texturedPolygon->referenceQuad = config.referenceQuad;
    texturedPolygon->flatFirst = config.flatFirst;
    texturedPolygon->flatLast = config.flatLast;
    texturedPolygon->steepFirst = config.steepFirst;
    texturedPolygon->steepLast = config.steepLast;
}

void LevelPolygon::makePlankPicture() {
    const bool circle = design::is(design, "shapeType", "circle");
    if (!circle && !design::is(design, "shapeType", "rectangle")) {
        return;
    }
    ResourceProvider* provider = ResourceProvider::installed();
    if (!provider || !provider->getTextureResource(kPlankAtlas)) {
        // The art is not loaded: the plain outline stands in.
        return;
    }
    const PlankQuadSize quadSize = [](int quad) { return getQuadSize(quadId(kPlankAtlas, quad)); };
    // The piece covers the body: its radius, width and height are design pixels, as the body factory reads them.
    const PlankPicture picture =
        circle ? plankPictureForCircle(2 * design::number(design, "radius", 0), quadSize)
               : plankPictureForRectangle(static_cast<int>(design::number(design, "width", 0)),
                                          static_cast<int>(design::number(design, "height", 0)), quadSize);
    Image* plank = picture.quad >= 0 ? Image::createWithQuad(quadId(kPlankAtlas, picture.quad)) : nullptr;
    if (!plank) {
        return;
    }
    plank->scaleX = picture.scaleX;
    plank->scaleY = picture.scaleY;
    attachVisualElement(plank);
}

KaDictionary* LevelPolygon::getDesignCopy() {
    return design ? KaDictionary::dictionaryWithDictionary(design) : nullptr;
}

void LevelPolygon::drawCracks() {
    if (cracks.empty() || sinceBreak < 0 || !body) {
        return;
    }
    const float fade = std::max(0.0f, 1 - sinceBreak / kBreakDuration);
    const Vector at = toDesign(body->GetPosition());
    const float c = std::cos(body->GetAngle()), s = std::sin(body->GetAngle());
    std::vector<Vector> placed;
    placed.reserve(cracks.size());
    for (const Vector& v : cracks) {
        placed.emplace_back(at.x + v.x * c - v.y * s, at.y + v.x * s + v.y * c);
    }
    drawSolidPolygonWOBorder(placed.data(), static_cast<int>(placed.size()), RGBAColor(fade, fade, fade, fade),
                             GL_TRIANGLES);
}

void LevelPolygon::collectPictures(std::vector<Texture2D*>& into) {
    if (texturedPolygon) {
        addPicture(into, texturedPolygon->fillTexture);
        addPicture(into, texturedPolygon->borderAtlas);
    }
    BaseElement::collectPictures(into);
}

void LevelPolygon::draw() {
    if (!visible) {
        return;
    }
    // The wooden piece, a child, turns and moves with the element.
    BaseElement::draw();
    // A free polygon that moves or breaks has no picture of its own: only circles and rectangles do.
    if (body && !visualElement && !texturedPolygon &&
        !(polygonKind != Static && design::is(design, "shapeType", "polygon"))) {
        drawPlainOutline();
    }
    drawCracks();
}

void LevelPolygon::drawPlainOutline() {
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
