#include "game/elements/pump/Pump.h"

// Required for: the ghost hero, whom the blow passes by.
#include "game/elements/hero/Gobbo2.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/Challenge.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Particles.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPumpDegreesToRadians = 3.14159265358979f / 180.0f;
// Level positions beyond this many level units are no level's.
constexpr float kMaxPumpCoordinate = 100000;

// The level's or the design's value within [low, high]; one log line when it had to be moved.
float clampedValue(float value, float low, float high, const char* what) {
    const float kept = std::clamp(value, low, high);
    if (kept != value) {
        KaLog::warning("Pump: %s %g is out of range; %g is used", what, static_cast<double>(value),
                       static_cast<double>(kept));
    }
    return kept;
}

// A particle system places its particles by its own x and y, which for a child are offsets from the parent, and
// draws them as they are: the pump's dust keeps them in the pump's frame (its centre at the origin) and draws them
// from there, so the pump's turn, which pivots on its centre, turns them with it.
class PumpDust : public Particles {
public:
    const char* className() const override { return "PumpDust"; }
    void draw() override {
        BaseElement* pump = parent.get();
        if (!pump) {
            Particles::draw();
            return;
        }
        KaGLBatch::applyAndPushMatrix(
            Matrix3x3::translation(pump->drawX + pump->width / 2, pump->drawY + pump->height / 2));
        Particles::draw();
        KaGLBatch::popMatrix();
    }
};

// The dust puffed by one blow: a short burst thrown out along the blow and drawn back to where it came from.
Particles* makeDust(float angleDegrees) {
    Particles* dust = kaAllocAndAutorelease<PumpDust>();
    if (!dust->initWithFirstLastQuadCapacity(quadId(Pump::kDustResource, Pump::kFirstDustQuad),
                                             quadId(Pump::kDustResource, Pump::kLastDustQuad), 10)) {
        return nullptr;
    }
    dust->emissionRate = 0;
    dust->duration = 0.3f;
    dust->positionVariance = Vector(5, 5);
    dust->direction = angleDegrees;
    dust->directionVariance = 20;
    dust->speed = 800;
    dust->speedVariance = 400;
    dust->radialAccel = -400;
    dust->startScale = Vector(1.7f, 1.7f);
    dust->startScaleVariance = Vector(0.5f, 0.5f);
    dust->endScale = Vector(0.2f, 0.2f);
    dust->life = 1.0f;
    dust->lifeVariance = 0.2f;
    dust->startColor = RGBAColor(1, 1, 1, 0.6f);
    dust->endColor = RGBAColor(0, 0, 0, 0);
    dust->blendingMode = BLENDING_ALPHA_ADDITIVE;
    return dust;
}

} // namespace

float PumpRayCastCallback::ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) {
    b2Body* found = fixture->GetBody();
    const SingleBodyObject* owner = SingleBodyObject::objectOf(found);
    if (!owner || (owner->kind & (GameBody::RopePoint | 0x200 | GameBody::WheelchairWheel)) || owner->sensor ||
        fixture->IsSensor()) {
        return -1;
    }
    // A ghost passes through the blow and takes none of its places.
    if ((owner->kind & GameBody::Hero) != 0) {
        const auto* hero = dynamic_cast<const Gobbo2*>(owner);
        if (hero && hero->isGhost()) {
            return -1;
        }
    }
    if (bodies.size() < static_cast<size_t>(kMaxBodies) &&
        std::find(bodies.begin(), bodies.end(), found) == bodies.end()) {
        bodies.push_back(found);
    }
    return -1;
}

Pump* Pump::alloc() {
    return kaAlloc<Pump>();
}

Pump* Pump::initWith(GameScene* s, KaDictionary* attributes) {
    if (!s || !SingleBodyObject::initWith(s, 0)) {
        return nullptr;
    }
    KaDictionary* design = MasterGameDesign::designCopyFor("pump_design");
    coneHeight = clampedValue(design::number(design, "cone_height", 0), 0, kMaxCone, "cone_height");
    coneWidth = clampedValue(design::number(design, "cone_width", 0), 0, kMaxCone, "cone_width");
    debug = design::flag(design, "debug", false);
    // The level's own power, never the design's: a pump without one blows with none.
    power = clampedValue(design::number(attributes, "power", 0), -kMaxPower, kMaxPower, "power");
    x = 2 * clampedValue(design::number(attributes, "x", 0), -kMaxPumpCoordinate, kMaxPumpCoordinate, "x");
    y = 2 * clampedValue(design::number(attributes, "y", 0), -kMaxPumpCoordinate, kMaxPumpCoordinate, "y");
    rotation = std::fmod(design::number(attributes, "angle", 0), 360.0f);
    kind = GameBody::None;
    if (FlashAnimation* tree = copyAnimationResource(kAnimationResource)) {
        tree->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        if (BaseElement* glow = tree->getChildWithName(KaString::createWithUtf8("glow"))) {
            glow->blendingMode = BLENDING_ALPHA_ADDITIVE;
        }
        tree->setTimelineLoopType(0, TIMELINE_REPLAY);
        if (Timeline* puff = tree->getTimeline(1)) {
            utility::weak<FlashAnimation> animation(tree);
            puff->completion = [animation](Timeline*) {
                if (FlashAnimation* a = animation.get()) {
                    a->playTimeline(0);
                }
            };
        }
        tree->playTimeline(0);
        addChild(tree);
        view = tree;
    }
    return this;
}

void Pump::update(float dt) {
    // No body to follow: the pump stands where the level put it.
    BaseElement::update(dt);
}

void Pump::draw() {
    // The scene draws its pumps in one batch of the pump's texture, where a draw of another texture would take the
    // whole batch over and a direct draw loses the pump's transform. The view goes into the batch; dust clouds and
    // markers are drawn after it with the batch closed, then the batch goes on for the next pump.
    std::vector<BaseElement*> others;
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (child && child != view && child->visible) {
            others.push_back(child);
        }
    }
    if (others.empty() || !isBatchSingleTextureDrawing()) {
        BaseElement::draw();
        return;
    }
    const bool viewShown = view && view->visible;
    for (BaseElement* other : others) {
        other->visible = false;
    }
    BaseElement::draw();
    for (BaseElement* other : others) {
        other->visible = true;
    }
    finishBatchSingleTextureDrawing();
    if (view) {
        view->visible = false;
    }
    BaseElement::draw();
    if (view) {
        view->visible = viewShown;
    }
    startBatchSingleTextureDrawing();
}

bool Pump::processTouchDown(float touchX, float touchY, int) {
    GameScene* s = getScene();
    if (!s || !s->camera) {
        return false;
    }
    const Vector level = s->camera->screenToLevel(Vector(touchX, touchY));
    if (std::hypot(level.x - x, level.y - y) >= kTapRadius) {
        return false;
    }
    // The challenge counts the pump as used by the player.
    Challenge::instance()->usedElements |= Challenge::elementBit("pump");
    blow();
    return true;
}

std::vector<b2Body*> Pump::blow() {
    ++blows;
    const float a = rotation * kPumpDegreesToRadians;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const b2Vec2 origin = toWorld(Vector(x, y));
    auto turned = [&](const b2Vec2& p) { return b2Vec2(p.x * c - p.y * s, p.x * s + p.y * c); };
    const float h = coneHeight;
    const float w = coneWidth;
    // The rays' ends in the pump's own frame, where it blows towards negative y.
    const b2Vec2 ends[] = {{0, -h}, {-w / 2, -h}, {-w / 2, -h / 2}, {w / 2, -h}, {w / 2, -h / 2}};
    // The markers are the pump's children: they stand in its own frame.
    auto marker = [this](const b2Vec2& local) {
        if (Image* dot = Image::createWithQuad(quadId(kDustResource, kFirstDustQuad))) {
            dot->setAnchors(HCENTER | VCENTER);
            dot->width = 6;
            dot->height = 6;
            dot->color = RGBAColor(1, 0, 0, 1);
            dot->x = toDesign(local.x);
            dot->y = toDesign(local.y);
            addChild(dot);
        }
    };
    PumpRayCastCallback rays;
    if (debug) {
        marker(b2Vec2(0, 0));
    }
    // Only what the rays meet is blown: a body over the nose, which every ray starts inside, is missed by them all.
    for (const b2Vec2& end : ends) {
        // Box2D refuses a ray of no length.
        if (world && h > 0) {
            world->RayCast(&rays, origin, origin + turned(end));
        }
        if (debug) {
            marker(end);
        }
    }
    const b2Vec2 impulse = turned(b2Vec2(0, -power));
    std::vector<b2Body*> pushed;
    for (b2Body* met : rays.bodies) {
        const float r = b2Distance(origin, met->GetWorldCenter()) / h;
        SingleBodyObject* owner = SingleBodyObject::objectOf(met);
        if (r <= 1 && owner) {
            owner->applyPumpImpulse(impulse, met->GetWorldCenter(), 1 - r);
            pushed.push_back(met);
        }
    }
    if (view) {
        view->stopAllTimelines();
        view->playTimeline(view->getTimeline(1) ? 1 : 0);
    }
    // In the pump's frame the blow goes up: the cloud starts in front of the nose and flies on.
    if (Particles* dust = makeDust(-90)) {
        dust->x = 0;
        dust->y = -kDustDistance;
        dust->delegate = this;
        addChild(dust);
        dust->startSystem(8);
    }
    playSound(kFirstSound + static_cast<int>(game_random::uniform(kSoundVariants)));
    return pushed;
}

void Pump::particlesFinished(ParticlesSystem* system) {
    if (system) {
        system->markedForRemoval = true;
    }
}
