/*
 * Makes a candy that walks along the ground on animated legs, turns at walls and rests when it
 * loses its footing. A state machine holds the behaviour: contacts report the ground's slope and
 * the walls, the per-frame update runs the current state, and finished leg clips drive the next
 * step. Transitions start clips and may queue tasks, which run after the state's update. The body
 * rolls freely, so the legs are turned back at each draw and follow a smoothed ground angle.
 * Set-up needs the rig before the body, and the body before the probes and the smoother.
 */
#include "game/elements/walking/WalkingCandy.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kWalkPi = 3.14159265358979f;
constexpr float kWalkDegreesPerRadian = 180.0f / kWalkPi;

// A clone of the legs' tree with the picture of the quad in its part, its step looping; null without the art.
FlashAnimation* legRig(int quad, const char* part) {
    ResourceProvider* provider = ResourceProvider::installed();
    BaseElement* tree = provider ? provider->getElementResource(WalkingCandy::kLegsTree) : nullptr;
    auto* rig = tree ? dynamic_cast<FlashAnimation*>(tree->clone(true, true, true)) : nullptr;
    if (!rig) {
        return nullptr;
    }
    rig->setTimelineLoopTypeRecursively(WalkingCandy::LEGS_WALK, TIMELINE_REPLAY);
    rig->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    BaseElement* holder = part ? rig->getChildWithName(KaString::createWithUtf8(part)) : nullptr;
    // The provider needs no test here: a holder exists only if the rig does, and the rig came from
    // the provider.
    if (holder && provider->getTextureResource(WalkingCandy::kFootTexture)) {
        if (Image* picture = Image::createWithQuad(quadId(WalkingCandy::kFootTexture, quad))) {
            picture->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            holder->addChild(picture);
        }
    }
    return rig;
}

// False for a missing element or clip, so callers can ask without checking for the art.
bool isPlaying(BaseElement* element, int clip) {
    Timeline* t = element ? element->getTimeline(clip) : nullptr;
    return t && t->state == TIMELINE_PLAYING;
}

// An angle brought into (-pi, pi].
float wrapped(float angle) {
    while (angle > kWalkPi) {
        angle -= 2 * kWalkPi;
    }
    while (angle <= -kWalkPi) {
        angle += 2 * kWalkPi;
    }
    return angle;
}

// A design value kept within what a walk can take, with one log line when it was not.
float walkValue(const KaDictionary* d, const char* key, float fallback, float low, float high) {
    const float value = design::number(d, key, fallback);
    const float kept = std::clamp(value, low, high);
    if (kept != value) {
        KaLog::warning("WalkingCandy: \"%s\" = %g is out of %g..%g; %g is used", key, value, low, high, kept);
    }
    return kept;
}

} // namespace

// ---- the angle smoother

void WalkingCandy::AngleSmoother::update(float dt) {
    BaseElement::update(dt);
    const float step = kRadiansPerSecond * dt;
    if (target > current) {
        // The min and max stop the angle at its target: with a step of 0.1, going from 0.25 to 0.3
        // gives min(0.3, 0.35), which is 0.3, and no swing past it.
        current = std::min(target, current + step);
    } else {
        current = std::max(target, current - step);
    }
}

void WalkingCandy::AngleSmoother::setTarget(float angle) {
    target = angle;
    // NaN marks an angle not set yet; the first target is then taken at once instead of being
    // approached.
    if (std::isnan(current)) {
        current = angle;
    }
}

// ---- the walking candy

WalkingCandy* WalkingCandy::alloc() {
    return kaAlloc<WalkingCandy>();
}

void WalkingCandy::dealloc() {
    ContactListener::instance().removeContactPreSolveDelegate(this);
    // The states' actions and the queued tasks capture this as a plain pointer, so both are
    // dropped before the base is torn down.
    states.reset();
    tasks.clear();
    releaseAndNull(design);
    CandyBase::dealloc();
}

// Merges three layers, each overriding the one before: the walking candy's design, the common
// candy design, then the level node's attributes.
KaDictionary* WalkingCandy::designFor(KaDictionary* attributes) {
    KaDictionary* merged = MasterGameDesign::designUnder("walking_candy_design", nullptr);
    if (KaDictionary* candy = MasterGameDesign::designCopyFor("candy")) {
        merged->addEntriesFromDictionary(candy);
    }
    merged->addEntriesFromDictionary(attributes);
    return merged;
}

WalkingCandy* WalkingCandy::initWith(GameScene* s, KaDictionary* attributes) {
    if (!CandyBase::initWith(s, attributes)) {
        return nullptr;
    }
    kind = GameBody::WalkingCandy;
    retainInto(design, designFor(attributes));
    // Any value other than "right" means left. The sign is used for the walking force, the
    // mirrored legs and the side on which a wall counts.
    direction = design::is(design, "direction", "right") ? 1 : -1;
    // Given in degrees and kept in radians: 30 becomes about 0.524. The same limit separates
    // ground from wall in contacts and sets the spread of the ground probe.
    angleLimit = walkValue(design, "walking_angle_limit", 30, 0, 89) * kWalkPi / 180;
    walkDamping = walkValue(design, "walk_damping", 0, 0, 100);
    walkSpeed = walkValue(design, "walk_speed", 5, -100, 100);
    preIdleInterval = walkValue(design, "preidle_interval", 0.3f, 0, 3600);
    minWalkInterval = walkValue(design, "min_walk_interval", 0.1f, 0, 3600);
    pumpCap = walkValue(design, "pump_cap", 1, 0, 1e6f);
    pumpMultiplier = walkValue(design, "pump_mult", 1, 0, 1000);

    buildRig();
    mirrorLegs();
    createBody();
    if (!body) {
        return nullptr;
    }
    if (walkingVisual) {
        walkingVisual->setScale(0.8f);
    }
    // The probes from the radius of the body's first shape.
    b2AABB box;
    b2Transform identity;
    identity.SetIdentity();
    body->GetFixtureList()->GetShape()->ComputeAABB(&box, identity, 0);
    radius = (box.upperBound.x - box.lowerBound.x) / 2;
    groundProbeLength = 1.1f * radius;

    buildStates();
    // Contacts are taken only from here on, when the states they act on exist.
    ContactListener::instance().addContactPreSolveDelegate(this);
    smoother = kaAllocAndAutorelease<AngleSmoother>();
    smoother->init();
    // Starting both values at the body's angle keeps the legs from sweeping into place on the
    // first updates.
    smoother->current = smoother->target = body->GetAngle();
    addChild(smoother);
    return this;
}

// Adds the back legs, then the candy's holder, then the front legs, so the candy sits between the
// two. The rigs that exist get this object as delegate, because timelineFinished moves the states
// and clips on.
void WalkingCandy::buildRig() {
    walkingVisual = BaseElement::create();
    walkingVisual->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    backLegs = legRig(kBackFootQuad, "_leg_foot_back");
    if (backLegs) {
        backLegs->setDelegate(this);
        walkingVisual->addChild(backLegs);
    }
    turnHolder = BaseElement::create();
    turnHolder->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    walkingVisual->addChild(turnHolder);
    // With no part name the rig gets no foot picture and the quad number goes unused; it serves
    // only to move the candy during a turn.
    turnAnimation = legRig(0, nullptr);
    BaseElement* marker = nullptr;
    if (turnAnimation) {
        turnAnimation->setDelegate(this);
        turnHolder->addChild(turnAnimation);
        marker = turnAnimation->getChildWithName(KaString::createWithUtf8("_candy_marker"));
    }
    // The candy turns with the turn's marker; without the art it stands in the holder.
    (marker ? marker : turnHolder)->addChild(rootVisual.get());
    frontLegs = legRig(kFrontFootQuad, "_leg_foot");
    if (frontLegs) {
        frontLegs->setDelegate(this);
        if (BaseElement* arrow = frontLegs->getChildWithName(KaString::createWithUtf8("_arrow"))) {
            ResourceProvider* provider = ResourceProvider::installed();
            if (provider && provider->getTextureResource(kFootTexture)) {
                if (Image* picture = Image::createWithQuad(quadId(kFootTexture, kArrowQuad))) {
                    picture->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                    arrow->addChild(picture);
                }
            }
        }
        walkingVisual->addChild(frontLegs);
    }
}

void WalkingCandy::createBody() {
    GameScene* s = getScene();
    // Returning here leaves the body null, which makes initWith fail.
    if (!s || !design) {
        return;
    }
    attachB2Body(createBodyFor(s->world, design, nullptr));
    attachVisualElement(walkingVisual);
}

KaDictionary* WalkingCandy::getDesignCopy() {
    return MasterGameDesign::designCopyFor("candy");
}

void WalkingCandy::mirrorLegs() {
    for (BaseElement* legs : {static_cast<BaseElement*>(frontLegs), static_cast<BaseElement*>(backLegs)}) {
        if (legs) {
            legs->scaleX = direction == 1 ? 1.0f : -1.0f;
        }
    }
}

void WalkingCandy::buildStates() {
    states = std::make_unique<StateComponent<CandyState>>(State<CandyState>::create(IDLE, nullptr));
    states->addState(State<CandyState>::create(WALKING, [this](float dt) { walkUpdate(dt); }));
    states->addState(State<CandyState>::create(TURNING, nullptr));
    // Each update looks for a way out: no ground leads to IDLE, and a wall missing on at least one
    // side leads back to WALKING. With ground below and walls on both sides the candy stays put.
    states->addState(State<CandyState>::create(STUCK, [this](float) {
        if (!groundBelow()) {
            states->makeTransition(IDLE);
        } else if (!(wallLeft() && wallRight())) {
            states->makeTransition(WALKING);
        }
    }));
    // A pumped candy probes for ground only once per interval, not at each update, and walks again
    // when a probe finds it.
    states->addState(State<CandyState>::create(PUMPED, [this](float dt) {
        pumpedTime += dt;
        if (pumpedTime >= kPumpedProbeEvery) {
            pumpedTime = 0;
            if (groundBelow()) {
                states->makeTransition(WALKING);
            }
        }
    }));
    states->addState(State<CandyState>::create(DEAD, nullptr));

    states->addTransition(WALKING, TURNING, [this] { onTurn(); });
    states->addTransition(TURNING, STUCK, [this] { playLegsAnim(LEGS_IN); });
    states->addTransition(WALKING, STUCK, [this] { playLegsAnim(LEGS_IN); });
    auto walk = [this](int clip) {
        playLegsAnim(clip);
        mirrorLegs();
        if (body) {
            body->SetLinearDamping(walkDamping);
        }
        walkTime = 0;
    };
    // Entering WALKING restarts the walk clock that onTurn reads and applies the walking damping.
    // From IDLE the legs first stand up; the walk clip follows when that clip ends.
    states->addTransitionFromAny(WALKING, [walk] { walk(LEGS_WALK); });
    states->addTransition(IDLE, WALKING, [walk] { walk(LEGS_STAND_UP); });
    auto rest = [this] {
        playLegsAnim(LEGS_IN);
        mirrorLegs();
        // Queued instead of called, so that it runs after the state's update. By then the state
        // may be WALKING again, a case restoreGravityAndDamping checks for.
        tasks.push_back([this] { restoreGravityAndDamping(); });
    };
    for (CandyState from : {STUCK, WALKING, TURNING}) {
        states->addTransition(from, IDLE, rest);
    }
    states->addTransitionFromAny(PUMPED, rest);
    states->addTransitionFromAny(DEAD, [this] { die(); });
}

void WalkingCandy::walkUpdate(float dt) {
    walkTime += dt;
    if (airborneTime > preIdleInterval) {
        airborneTime = 0;
        states->makeTransition(IDLE);
        return;
    }
    const float a = smoother ? smoother->current : 0;
    if (body && body->GetType() == b2_dynamicBody) {
        // The default speed 5 gives a force of 0.25 to the right or -0.25 to the left.
        const float v = walkSpeed * static_cast<float>(direction == 1 ? 1 : -1) * 0.05f;
        // The force runs along the slope. For a ground angle a the normal toward the candy is
        // (-sin a, -cos a), and (cos a, -sin a) is at right angles to it; on flat ground the force
        // is purely horizontal.
        body->ApplyForceToCenter(b2Vec2(v * std::cos(a), -v * std::sin(a)), true);
        // On a rope the candy is pressed to the ground so that it keeps its footing.
        if (ropeCount > 0) {
            // This is the reverse of that normal, so it pushes straight into the ground.
            body->ApplyForceToCenter(0.3f * b2Vec2(std::sin(a), std::cos(a)), true);
        }
    }
    if (!groundBelow()) {
        airborneTime += dt;
    }
}

void WalkingCandy::update(float dt) {
    CandyBase::update(dt);
    if (states) {
        states->update(dt);
    }
    // Work queued by this step's transitions runs now, after the state's update; work it queues waits.
    std::vector<std::function<void()>> due;
    // The swap also keeps the loop valid: a task that queued another into the vector being walked
    // could move its elements.
    due.swap(tasks);
    for (const std::function<void()>& task : due) {
        task();
    }
}

void WalkingCandy::draw() {
    // The first term undoes the body's roll and the second tilts the legs to the ground. A body
    // turned by 90 degrees on a slope of 10 gives -90 - 10 = -100.
    const float legsAngle =
        (-(body ? body->GetAngle() : 0) - (smoother ? smoother->current : 0)) * kWalkDegreesPerRadian;
    for (BaseElement* legs : {static_cast<BaseElement*>(frontLegs), static_cast<BaseElement*>(backLegs)}) {
        if (legs) {
            legs->rotation = legsAngle;
        }
    }
    BaseElement::draw();
}

// Rows of rays from the candy's centre out to 1.5 radii on one side, from a little above its lowest point up to its
// top. They run outward: a ray that started inside a thick wall would not see it.
RayRange WalkingCandy::wallProbe(bool right) const {
    const b2Vec2 c = body->GetWorldCenter();
    RayRange rows;
    rows.kind = 1;
    rows.count = 4;
    rows.startX = c.x;
    rows.endX = c.x + (right ? 1.5f : -1.5f) * radius;
    // Y grows downward here. With a limit of 30 degrees and radius 1 the first row lies 0.87 below
    // the centre and the last one 1 above it.
    rows.firstY = c.y + radius * std::cos(angleLimit);
    rows.lastY = c.y - radius;
    return rows;
}

bool WalkingCandy::groundBelow() {
    if (!body) {
        return false;
    }
    // Five rays spread from minus to plus the angle limit, so ground to the side of the lowest
    // point counts too, as when standing on a slope.
    RayRange fan;
    fan.kind = 0;
    fan.count = 5;
    fan.startAngle = -angleLimit;
    fan.endAngle = angleLimit;
    return fan.castFrom(this, groundProbeLength, 0);
}

bool WalkingCandy::wallLeft() {
    return body && wallProbe(false).castFrom(this, 0, GameBody::RopePoint);
}

bool WalkingCandy::wallRight() {
    return body && wallProbe(true).castFrom(this, 0, GameBody::RopePoint);
}

void WalkingCandy::onTurn() {
    // With the default 0.1 s, a walk of 0.05 s before the wall counts as quick and one of 0.2 s
    // does not. Two quick turns make onTurnFinished choose STUCK, which ends the bouncing in a
    // narrow gap.
    if (walkTime < minWalkInterval) {
        ++quickTurns;
    }
    playLegsAnim(LEGS_TURN);
    if (turnHolder) {
        turnHolder->rotation =
            (-(body ? body->GetAngle() : 0) - (smoother ? smoother->current : 0)) * kWalkDegreesPerRadian;
    }
    // Flipped as the turn starts, so the wall still being touched no longer lies ahead and does
    // not ask for another turn. The legs keep facing the old way until the turn ends.
    direction = direction == 1 ? -1 : 1;
    if (turnAnimation && turnAnimation->getTimeline(LEGS_TURN)) {
        turnAnimation->stopAllTimelines();
        turnAnimation->playTimeline(LEGS_TURN);
    } else {
        // Without the turn's clip the turn ends at the next update.
        tasks.push_back([this] { onTurnFinished(); });
    }
}

void WalkingCandy::onTurnFinished() {
    if (quickTurns >= 2) {
        quickTurns = 0;
        states->makeTransition(STUCK);
    } else {
        states->makeTransition(WALKING);
    }
    // Entering WALKING mirrors the legs already, but entering STUCK does not, so the new direction
    // is applied here for both.
    mirrorLegs();
}

// Starts a clip on both pairs of legs, unless the front legs are still standing up or folding in.
// Those two clips are never cut short here: a different clip waits in pendingLegsClip, where a
// newer request replaces an older one, and timelineFinished plays it. Asking again for the running
// clip changes nothing.
void WalkingCandy::playLegsAnim(int clip) {
    if (isPlaying(frontLegs, LEGS_STAND_UP)) {
        if (clip != LEGS_STAND_UP) {
            pendingLegsClip = clip;
        }
        return;
    }
    if (isPlaying(frontLegs, LEGS_IN)) {
        if (clip != LEGS_IN) {
            pendingLegsClip = clip;
        }
        return;
    }
    for (FlashAnimation* legs : {frontLegs, backLegs}) {
        if (legs) {
            legs->stopAllTimelines();
            legs->playTimeline(clip);
        }
    }
    // Clips started while the scene is being set up stay silent.
    if (!GameScene::sceneSettingUp) {
        if (clip == LEGS_TURN) {
            playSound(kTurnSound);
        } else if (clip == LEGS_STAND_UP) {
            playSound(kStandUpSound);
        }
    }
}

void WalkingCandy::timelineFinished(Timeline* timeline) {
    BaseElement* owner = timeline ? timeline->element.get() : nullptr;
    if (!owner) {
        return;
    }
    // The end of the death fade started by die(); the candy leaves the scene only now, so the fade
    // can be seen.
    if (owner == walkingVisual && dying) {
        if (GameScene* s = getScene()) {
            s->scheduleRemoveGameObject(this);
        }
        return;
    }
    if (owner == turnAnimation && owner->getTimelineIndex(timeline) == LEGS_TURN) {
        onTurnFinished();
        return;
    }
    const int index = owner->getTimelineIndex(timeline);
    // The back legs' clip decides what follows standing up. If the front legs are still in theirs,
    // playLegsAnim holds the choice until they finish.
    if (owner == backLegs && index == LEGS_STAND_UP) {
        playLegsAnim(state() == WALKING ? LEGS_WALK : LEGS_IN);
    }
    if (owner == frontLegs && (index == LEGS_STAND_UP || index == LEGS_IN) && pendingLegsClip >= 0) {
        const int clip = pendingLegsClip;
        // Cleared before the call, because playLegsAnim may store a new waiting clip that must not
        // be wiped. A value of -1 means none waits.
        pendingLegsClip = -1;
        playLegsAnim(clip);
    }
}

bool WalkingCandy::handlePreSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    if (b != this || !contact || !contact->IsTouching() || !states) {
        return false;
    }
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    b2Vec2 normal = manifold.normal;
    // Box2D's normal runs from fixture A to fixture B: toward the candy when the other body is A.
    if (contact->GetFixtureA()->GetBody() == body) {
        normal = -normal;
    }
    // Turns the normal into a slope angle. Flat ground has normal (0, -1): atan2 gives pi, adding
    // pi gives 2 pi, wrapped to 0. A wall on the right has (-1, 0) and gives pi/2; one on the left
    // gives -pi/2.
    const float g = wrapped(std::atan2(normal.x, normal.y) + kWalkPi);
    if (std::fabs(g) <= angleLimit) {
        if (smoother) {
            smoother->setTarget(g);
        }
        // No bounce on walkable ground, so the candy keeps contact with it.
        contact->SetRestitution(0);
        if (state() == IDLE) {
            contact->SetFriction(FLT_MAX);
            states->makeTransition(WALKING);
        }
    } else {
        // A wall never grips the candy: held by its floor at the same time, it could neither roll nor slide away.
        contact->SetFriction(0);
        // Only a wall on the side the candy is heading for turns it: a positive angle when going
        // right, zero or negative when going left.
        if ((direction == 1 && g > 0) || (direction != 1 && g <= 0)) {
            if (body->GetType() != b2_staticBody) {
                // Drops the sideways speed but keeps the vertical one, so falling along a wall
                // goes on.
                body->SetLinearVelocity(b2Vec2(0, body->GetLinearVelocity().y));
            }
            states->makeTransition(TURNING);
        }
    }
    return true;
}

void WalkingCandy::applyPumpImpulse(const b2Vec2& impulse, const b2Vec2& point, float power) {
    b2Vec2 given = impulse;
    // Only a walking candy changes state and has its impulse multiplied; in other states the
    // impulse passes through as given.
    if (state() == WALKING) {
        states->makeTransition(PUMPED);
        given *= pumpMultiplier;
    }
    // Power below pumpCap is passed on as 0 and the rest unchanged: with the default 1, 0.5
    // becomes 0 and 1.5 stays 1.5.
    CandyBase::applyPumpImpulse(given, point, power < pumpCap ? 0 : power);
}

void WalkingCandy::restoreGravityAndDamping() {
    CandyBase::restoreGravityAndDamping();
    // The base call may leave another damping on the body, so a candy that is walking gets its own
    // put back.
    if (body && states && state() == WALKING) {
        body->SetLinearDamping(walkDamping);
    }
}

void WalkingCandy::eatenAt(const b2Vec2& point) {
    // Stored before the transition, whose action die() reads it.
    deathTarget = point;
    states->makeTransition(DEAD);
}

void WalkingCandy::die() {
    BaseElement* visual = getVisualElement();
    if (visual) {
        Timeline* fade = Timeline::createWithMaxKeyFrames(2);
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 1, 0));
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(0, 0, 0, 0), 0, 0.2f));
        // Starts from the current scale, 0.8 after initWith, so the candy does not jump in size
        // before shrinking. Colour and scale both take 0.2 s, the time also given to dieAt.
        fade->addKeyFrame(KeyFrame::makeScale(visual->scaleX, visual->scaleX, 1, 0));
        fade->addKeyFrame(KeyFrame::makeScale(0, 0, 0, 0.2f));
        // Brings the end of the fade to timelineFinished, which schedules the removal.
        fade->delegate = this;
        visual->playTimeline(visual->addTimeline(fade));
    }
    dieAt(deathTarget, 0.2f);
}
