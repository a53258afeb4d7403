/*
 * Runs a bubble that takes in what touches it, carries it and lets it go. Contacts arrive while
 * the physics world is stepping, so a capture records the pair and queues the body work, which
 * update runs afterwards. From then on the bubble's body leads, and update copies its position and
 * velocity to the held body. The link is kept on both sides, in holdee and the object's
 * holdingBubble, and capture, dropHoldee and swapTo change the two together. A burst plays in the
 * view, whose callback schedules the bubble's removal.
 */
#include "game/elements/bubble/Bubble.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/SceneRoles.h"
#include "game/world/state/Challenge.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

namespace {

// The animation's picture sits a little right of the body's centre.
constexpr float kBubblePictureShift = -10;
constexpr float kMaxVisualScale = 10;

// A value outside the range is replaced by the nearer bound and logged, so a visual_scale of 12
// becomes 10 with a warning.
float designValueWithin(KaDictionary* design, const char* key, float fallback, float low, float high) {
    const float value = design::number(design, key, fallback);
    const float kept = std::clamp(value, low, high);
    if (kept != value) {
        KaLog::warning("Bubble: %s %g is out of range; %g is used", key, static_cast<double>(value),
                       static_cast<double>(kept));
    }
    return kept;
}

} // namespace

Bubble::View* Bubble::View::create() {
    return kaAllocAndAutorelease<View>()->init();
}

Bubble::View* Bubble::View::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    // Read now, so that the frame of the tap does not read a file.
    FxFactory::shared()->preload(FxFactory::blob);
    if (FlashAnimation* tree = copyAnimationResource(kAnimationResource)) {
        tree->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        tree->x = kBubblePictureShift;
        if (BaseElement* glow = tree->getChildWithName(KaString::createWithUtf8("glow"))) {
            glow->blendingMode = BLENDING_ADDITIVE;
        }
        // Timeline 0 is the idle loop and repeats by itself; the end of timeline 1 reaches
        // timelineFinished through the delegate, which starts the loop again.
        tree->setTimelineLoopType(0, TIMELINE_REPLAY);
        tree->setDelegate(this);
        addChild(tree);
        animation = tree;
        width = tree->width;
        height = tree->height;
    }
    return this;
}

bool Bubble::View::processTouchDown(float x, float y, int) {
    return tapTest && tapTest(x, y);
}

void Bubble::View::timelineFinished(Timeline* timeline) {
    if (animation && animation->getTimelineIndex(timeline) == 1) {
        animation->playTimeline(0);
    }
}

void Bubble::View::die(std::function<void()> done) {
    if (burst) {
        return;
    }
    if (animation) {
        animation->visible = false;
    }
    playSound(kBurstSound);
    FxFactory* effects = FxFactory::shared();
    KaF::ParticleSystem::KaParticleSystem* fx = effects->available(FxFactory::blob)
                                                    ? effects->createCenteredFx(FxFactory::blob, nullptr, nullptr, true)
                                                    : nullptr;
    // An effect with nothing to emit is done before it could say so: the bubble then goes at once.
    if (fx && fx->activeEmitters > 0) {
        fx->visible = true;
        // The effect owns the callback from here. Setting burst marks the view as busy for later
        // calls and tells burstAndDie that the removal is still to come.
        fx->onFinished = std::move(done);
        addChild(fx);
        burst = fx;
        return;
    }
    if (done) {
        done();
    }
}

Bubble* Bubble::alloc() {
    return kaAlloc<Bubble>();
}

KaDictionary* Bubble::designFor(KaDictionary* attributes) {
    return MasterGameDesign::designUnder("bubble", attributes);
}

Bubble* Bubble::initWith(GameScene* s, KaDictionary* attributes) {
    KaDictionary* design = designFor(attributes);
    if (!s || !SingleBodyObject::initWithGameSceneAndDesign(s, design, 0)) {
        return nullptr;
    }
    attachB2Body(createBodyFor(s->world, design, nullptr));
    if (!body) {
        return nullptr;
    }
    kind = GameBody::Bubble;
    KaDictionary* look = MasterGameDesign::designCopyFor("bubble_design");
    // The design gives the radius in hundredths of a metre: 250 becomes 2.5 m, and the upper bound
    // of 5 m is 500 before the conversion.
    holdingRadius = designValueWithin(look, "holding_radius", 1.0f, 0, kMaxHoldingRadius * 100) * 0.01f;
    ContactListener::instance().addContactBeginDelegate(this);
    ContactListener::instance().addContactPreSolveDelegate(this);
    View* made = View::create();
    if (!made) {
        return nullptr;
    }
    view = made;
    if (view->animation) {
        view->animation->playTimeline(0);
    }
    view->tapTest = [this](float tx, float ty) { return tapTest(tx, ty); };
    const float scale = designValueWithin(look, "visual_scale", 1.0f, 0, kMaxVisualScale);
    view->scaleX = scale;
    view->scaleY = scale;
    attachVisualElement(view);
    return this;
}

void Bubble::leaveContacts() {
    ContactListener::instance().removeContactBeginDelegate(this);
    ContactListener::instance().removeContactPreSolveDelegate(this);
}

void Bubble::dealloc() {
    // A queued release would never run, since update is what empties the queue, so the holdee is
    // let go at once, before the base class tears the bubble down.
    dropHoldee(false, true);
    leaveContacts();
    SingleBodyObject::dealloc();
}

bool Bubble::checkIfObjCanBeCaptured(SingleBodyObject* object) const {
    if (!object || object->holdingBubble) {
        return false;
    }
    if (object->kind & (GameBody::Candy | GameBody::WalkingCandy)) {
        return true;
    }
    const b2Body* held = object->getB2Body();
    if ((object->kind & kBlockKinds) && held && held->GetType() == b2_dynamicBody) {
        // Half of each side of the bounding box is measured against the radius, not the diagonal:
        // a radius of 0.5 m takes a block 1.0 by 0.8 m and refuses one 1.2 m wide.
        const b2AABB box = getHonestAABB(held);
        const b2Vec2 size = box.upperBound - box.lowerBound;
        return holdingRadius >= size.x / 2 && holdingRadius >= size.y / 2;
    }
    // The hero rides a bubble only in its tiny form.
    return (object->kind & GameBody::Hero) && static_cast<const SceneHero*>(object)->isTiny();
}

// Takes the object without testing it or looking for an earlier holdee; the callers here make both
// checks first.
void Bubble::capture(SingleBodyObject* object) {
    if (!object) {
        return;
    }
    utility::weak<Bubble> self(this);
    // The step holds a weak reference, so a bubble gone before its next update does no work. It
    // names no object: runCaptureStep works on whatever holdee is set when it runs.
    tasks.push_back([self] {
        if (Bubble* bubble = self.get()) {
            bubble->runCaptureStep();
        }
    });
    holdee = object;
    object->holdingBubble = this;
    if (BaseElement* animation = view ? view->animation : nullptr) {
        animation->visible = true;
        animation->stopAllTimelines();
        // A bubble placed over its candy takes it quietly as the level starts.
        if (GameScene::sceneSettingUp) {
            animation->playTimeline(0);
        } else {
            animation->playTimeline(animation->getTimeline(1) ? 1 : 0);
            playSound(kCaptureSound);
        }
    } else if (!GameScene::sceneSettingUp) {
        playSound(kCaptureSound);
    }
}

void Bubble::runCaptureStep() {
    if (!holdee || !body) {
        return;
    }
    setSensor(false);
    holdee->setSensor(true);
    b2Body* held = holdee->getB2Body();
    // The type changes before the velocity is set below, because Box2D ignores SetLinearVelocity
    // on a static body.
    if (!body->GetWorld()->IsLocked() && body->GetType() != b2_dynamicBody) {
        // SetType resets the mass, wakes the body, clears its forces and re-filters its contacts.
        body->SetType(b2_dynamicBody);
    }
    if (!held) {
        return;
    }
    const b2Vec2 velocity = held->GetLinearVelocity();
    body->SetLinearVelocity(velocity);
    if (velocity.LengthSquared() > 0) {
        body->SetAwake(true);
    }
    body->SetTransform(held->GetPosition(), 0);
    moveRopeEnds(held, body);
}

void Bubble::moveRopeEnds(b2Body* from, b2Body* to) {
    GameScene* s = getScene();
    if (!s || !from || !to) {
        return;
    }
    for (SceneRope* rope : s->objects.liveRopes()) {
        rope->detachAndAttach(from, to);
    }
}

void Bubble::update(float dt) {
    KaKeepAlive alive(this);
    SingleBodyObject::update(dt);
    std::vector<std::function<void()>> due;
    // The queue is swapped out first because a task may push another one: that would disturb a
    // loop over tasks itself, and this way it waits for the next update.
    due.swap(tasks);
    for (std::function<void()>& task : due) {
        task();
    }
    removeWhenGone();
    b2Body* held = holdee ? holdee->getB2Body() : nullptr;
    if (!held || !body) {
        return;
    }
    holdee->visible = visible;
    // The holdee keeps its own angle as it is moved, while the bubble's is reset to 0 below. The
    // velocity is copied too, so an object let go carries on at the bubble's speed.
    held->SetTransform(body->GetPosition(), held->GetAngle());
    if (held->GetType() != b2_staticBody) {
        const b2Vec2 velocity = body->GetLinearVelocity();
        held->SetLinearVelocity(velocity);
        if (velocity.LengthSquared() > 0) {
            held->SetAwake(true);
        }
    }
    body->SetTransform(body->GetPosition(), 0);
}

void Bubble::removeWhenGone() {
    GameScene* s = getScene();
    if (!s || !body ||
        !isOutOfScreen(kOutOfScreenMargin, static_cast<int>(s->levelSize.x), static_cast<int>(s->levelSize.y))) {
        return;
    }
    // A candy or the hero carried away ends the level by its own rule; the candy's removal leaves the bubble empty.
    if (holdee && (holdee->kind & (GameBody::Candy | GameBody::WalkingCandy | GameBody::Hero))) {
        return;
    }
    // Nothing brings it back: empty, or with a block, it would rise for ever.
    if (holdee) {
        s->scheduleRemoveGameObject(holdee);
    }
    s->scheduleRemoveGameObject(this);
}

// Needs a holdee and a non-null other; both handlers check this first. The holdee itself is
// refused, or the two would push each other apart. With a dynamic level polygon inside, the bubble
// keeps contact even with the kinds it otherwise lets through.
bool Bubble::keepsContactWhileHolding(SingleBodyObject* other) const {
    if (other == holdee) {
        return false;
    }
    const b2Body* held = holdee->getB2Body();
    if ((holdee->kind & GameBody::LevelPolygon) && held && held->GetType() == b2_dynamicBody) {
        return true;
    }
    return (other->kind & kPassThroughMask) == 0;
}

bool Bubble::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    if (a != this && b != this) {
        return false;
    }
    SingleBodyObject* other = a == this ? b : a;
    if (!other) {
        return false;
    }
    // An empty bubble tries a capture as a contact begins and at no later point of it: what could
    // not be taken then has to touch the bubble anew.
    if (!holdee) {
        if (checkIfObjCanBeCaptured(other)) {
            capture(other);
            contact->SetEnabled(false);
        }
        return false;
    }
    if (!keepsContactWhileHolding(other)) {
        contact->SetEnabled(false);
    }
    return false;
}

// Box2D enables a contact again at every step, so disabling it when it begins is not enough; the
// same rule is applied here each time before the contact is solved.
bool Bubble::handlePreSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    if ((a != this && b != this) || !holdee) {
        return false;
    }
    SingleBodyObject* other = a == this ? b : a;
    if (other && !keepsContactWhileHolding(other)) {
        contact->SetEnabled(false);
    }
    return false;
}

// An empty bubble returns false at once, so removeBubble then has no effect. With now false, the
// ropes and the removal wait for the next update, which suits a call from within the physics step;
// the link and the sensor flags change immediately either way.
bool Bubble::dropHoldee(bool removeBubble, bool now) {
    SingleBodyObject* held = holdee;
    if (!held) {
        return false;
    }
    setSensor(true);
    held->setSensor(false);
    if (now) {
        moveRopeEnds(body, held->getB2Body());
        if (removeBubble) {
            if (GameScene* s = getScene()) {
                s->scheduleRemoveGameObject(this);
            }
        }
    } else {
        utility::weak<Bubble> self(this);
        // holdee is cleared below, so the task carries its own reference to the object, a weak one
        // in case the object is gone by then.
        utility::weak<SingleBodyObject> was(held);
        tasks.push_back([self, was, removeBubble] {
            Bubble* bubble = self.get();
            SingleBodyObject* object = was.get();
            if (!bubble) {
                return;
            }
            if (object) {
                bubble->moveRopeEnds(bubble->body, object->getB2Body());
            }
            if (removeBubble) {
                if (GameScene* s = bubble->getScene()) {
                    s->scheduleRemoveGameObject(bubble);
                }
            }
        });
    }
    held->holdingBubble = nullptr;
    holdee = nullptr;
    PlayerActionsTracker::instance()->notify();
    return true;
}

void Bubble::swapTo(SingleBodyObject* object) {
    SingleBodyObject* held = holdee;
    if (!held) {
        return;
    }
    setSensor(true);
    held->setSensor(false);
    utility::weak<Bubble> self(this);
    utility::weak<SingleBodyObject> was(held);
    // This is queued before the new object's capture step. In the reverse order, the ropes just
    // brought to the bubble with the new holdee would be passed on to the old one.
    tasks.push_back([self, was] {
        Bubble* bubble = self.get();
        SingleBodyObject* object = was.get();
        if (bubble && object) {
            bubble->moveRopeEnds(bubble->body, object->getB2Body());
        }
    });
    held->holdingBubble = nullptr;
    holdee = nullptr;
    if (checkIfObjCanBeCaptured(object)) {
        capture(object);
    }
}

// The one way a bubble bursts, whoever bursts it (a tap, the hero growing, the boss): it stops taking what touches
// it at once, and leaves the scene when its burst has played.
void Bubble::burstAndDie() {
    if (bursting) {
        return;
    }
    bursting = true;
    leaveContacts();
    utility::weak<Bubble> self(this);
    auto leave = [self] {
        Bubble* bubble = self.get();
        if (GameScene* s = bubble ? bubble->getScene() : nullptr) {
            s->scheduleRemoveGameObject(bubble);
        }
    };
    if (view) {
        view->die(leave);
    } else {
        leave();
    }
    // While the burst plays the bubble is out of play: its body goes at the next update, as it would with no burst
    // to show. The burst's length is the effect's draw from generators every effect shares, and a body that stayed
    // for it made a replay's world differ from the play it recorded.
    if (body && view && view->burst) {
        tasks.push_back([self] {
            if (Bubble* bubble = self.get()) {
                bubble->destroyB2Body();
            }
        });
    }
}

bool Bubble::tapTest(float tx, float ty) {
    GameScene* s = getScene();
    if (!holdee || !s || !s->camera) {
        return false;
    }
    const Vector level = s->camera->screenToLevel(Vector(tx, ty));
    // The tap is compared in level coordinates, so the camera's position does not matter, and a
    // distance equal to the radius still counts.
    if (std::hypot(level.x - x, level.y - y) > toDesign(holdingRadius)) {
        return false;
    }
    burstAndDie();
    // The release cannot be queued: burstAndDie may already have queued the destruction of the
    // body, and a rope move queued after it would find no body to take the ropes from.
    dropHoldee(false, true);
    return true;
}
