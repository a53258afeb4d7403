/*
 * Builds a revolute hinge from a level node, together with the picture that follows it. initWith
 * reads the node, bounds its numbers and picks a hidden binding; link needs the other bodies
 * already in the world, because it searches for them round the anchor and creates the Box2D
 * joints. From then on update places the pin at the hinge and drives the spring, while startSpin
 * releases the path and switches the motors on. The member joint is the hinge whose angle is read,
 * and joints lists those to the pin's own body. Both are borrowed from the world, so
 * handleJointDestruction must drop them when a joint goes.
 */
#include "game/elements/pin/Pin.h"

#include "game/elements/trigger/Trigger.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

namespace {

// Level angles and element rotations are in degrees, Box2D's in radians: 90 becomes about 1.5708.
constexpr float kPinRadiansPerDegree = 3.14159265358979f / 180.0f;
constexpr float kPinDegreesPerRadian = 180.0f / 3.14159265358979f;

// A centred picture of a quad of the pins' atlas, or a plain centred element while the art is not loaded.
BaseElement* pinPicture(int quad) {
    ResourceProvider* provider = ResourceProvider::installed();
    BaseElement* element = nullptr;
    if (provider && provider->getTextureResource(Pin::kTexture)) {
        element = Image::createWithQuad(quadId(Pin::kTexture, quad));
    }
    if (!element) {
        element = BaseElement::create();
    }
    element->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    return element;
}

void setPicture(BaseElement* element, int quad) {
    if (Image* image = dynamic_cast<Image*>(element)) {
        image->setDrawQuad(quad);
    }
}

// A level value kept inside what the joint can take, with one log line when it was not.
float boundedPinValue(const KaDictionary* node, const char* key, float low, float high) {
    const float value = design::number(node, key, 0);
    // std::clamp needs low <= high. A motor_speed of 250 with bounds -100..100 is logged and
    // becomes 100.
    const float kept = std::clamp(value, low, high);
    if (kept != value) {
        KaLog::warning("Pin: \"%s\" = %g is out of %g..%g; %g is used", key, value, low, high, kept);
    }
    return kept;
}

// The dynamic bodies whose fixtures' boxes overlap the query box, each once, in the order the world made them.
class BodiesUnder : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override {
        b2Body* body = fixture->GetBody();
        // A body with several fixtures is reported once for each, hence the search before it is
        // added.
        if (body->GetType() == b2_dynamicBody && std::find(found.begin(), found.end(), body) == found.end()) {
            found.push_back(body);
        }
        // True keeps the query running; false would end it at the first fixture.
        return true;
    }
    std::vector<b2Body*> found;
};

// The world's body list runs newest first; the pin takes its bodies oldest first, so the choice of the joint's
// first body does not depend on where the allocator put them.
std::vector<b2Body*> inCreationOrder(b2World* world, const std::vector<b2Body*>& bodies) {
    std::vector<b2Body*> ordered;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        if (std::find(bodies.begin(), bodies.end(), b) != bodies.end()) {
            ordered.push_back(b);
        }
    }
    // With A, B, C created in that order the world lists C, B, A; picking A and C gives C, A, and
    // the reversal gives A, C.
    std::reverse(ordered.begin(), ordered.end());
    return ordered;
}

} // namespace

// ---- bindings

Pin::BindingBase* Pin::BindingBase::init() {
    BaseElement::init();
    setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    // The joint's turn is written to inner, while an explicit angle and scale go on the binding
    // itself. The two therefore add up (30 degrees outside and 45 inside show as 75) and neither
    // overwrites the other.
    inner = BaseElement::create();
    inner->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    addChild(inner);
    return this;
}

class Pin::BindingSolid : public BindingBase {
public:
    const char* className() const override { return "Pin::BindingSolid"; }
    BindingSolid* init() override {
        BindingBase::init();
        inner->addChild(pinPicture(kSolidQuad));
        return this;
    }
};

// Shows the second body's own turn since the joint was made. With both limits at 0 the joint angle
// stays near zero, so it would not show the pair turning together. A body that goes from 0.5 to
// 0.7 rad turns the picture by about 11.5 degrees.
class Pin::BindingLocked : public BindingBase {
public:
    const char* className() const override { return "Pin::BindingLocked"; }
    BindingLocked* init() override {
        BindingBase::init();
        inner->addChild(pinPicture(kLockedQuad));
        return this;
    }
    void update(float dt) override {
        BindingBase::update(dt);
        if (body) {
            inner->rotation = (body->GetAngle() - angleAtJoint) * kPinDegreesPerRadian;
        }
    }
    // Set by link when it joins exactly two bodies; until then the picture stays unturned.
    b2Body* body = nullptr;
    float angleAtJoint = 0;
};

class Pin::BindingRotating : public BindingBase {
public:
    const char* className() const override { return "Pin::BindingRotating"; }
    BindingRotating* init() override {
        BindingBase::init();
        inner->addChild(pinPicture(kRotatingQuads[0]));
        inner->addChild(pinPicture(kRotatingQuads[1]));
        return this;
    }
    void update(float dt) override {
        BindingBase::update(dt);
        // Without a joint jointAngle gives 0; skipping the write keeps the last angle instead of
        // snapping the picture back.
        if (pin && pin->joint) {
            inner->rotation = pin->jointAngle() * kPinDegreesPerRadian;
        }
    }
};

// The two bindings that light up when their trigger fires and take its colour.
class Pin::BindingSwitched : public BindingBase {
public:
    void setActivated(bool value) override {
        BindingBase::setActivated(value);
        if (offPicture) {
            offPicture->visible = !value;
        }
        if (onPicture) {
            onPicture->visible = value;
        }
        if (value) {
            FxFactory* effects = FxFactory::shared();
            // startSpin can activate the same binding twice in one call, once for the path and
            // once for the motor; the check on pulsar keeps a second effect from being stacked on
            // the first.
            if (!pulsar && effects->available(FxFactory::trigger_pulsar)) {
                pulsar = effects->createCenteredFx(FxFactory::trigger_pulsar, nullptr, nullptr, true);
                addChild(pulsar);
            }
        } else if (pulsar) {
            pulsar->stopAndClear();
            removeChild(pulsar);
            // Cleared so that a later activation makes a new effect instead of taking the removed
            // one for live.
            pulsar = nullptr;
        }
    }
    void updateSkin() override {
        // The remainder keeps the index inside the three-entry tables. For a motorized binding,
        // index 4 gives entry 1: quad 25 when lit and 24 when not.
        const size_t i = static_cast<size_t>(skinIndex % 3);
        setPicture(onPicture, activeTable()[i]);
        setPicture(offPicture, inactiveTable()[i]);
    }

protected:
    virtual const int* activeTable() const = 0;
    virtual const int* inactiveTable() const = 0;
    // Call it after BindingBase::init, which makes inner. The unlit picture shows first, matching
    // activated = false, and both have skin 0 until updateSkin runs.
    void addPictures() {
        offPicture = pinPicture(inactiveTable()[0]);
        onPicture = pinPicture(activeTable()[0]);
        inner->addChild(offPicture);
        inner->addChild(onPicture);
        onPicture->visible = false;
    }
    BaseElement* offPicture = nullptr;
    BaseElement* onPicture = nullptr;
    KaF::ParticleSystem::KaParticleSystem* pulsar = nullptr;
};

class Pin::BindingMovable : public BindingSwitched {
public:
    const char* className() const override { return "Pin::BindingMovable"; }
    BindingMovable* init() override {
        BindingBase::init();
        // This picture is in neither table, so it stays the same whether the binding is lit or not
        // and whatever its colour.
        inner->addChild(pinPicture(kMovableBaseQuad));
        addPictures();
        return this;
    }

protected:
    const int* activeTable() const override { return kMovableActive; }
    const int* inactiveTable() const override { return kMovableInactive; }
};

class Pin::BindingMotorized : public BindingSwitched {
public:
    const char* className() const override { return "Pin::BindingMotorized"; }
    BindingMotorized* init() override {
        BindingBase::init();
        addPictures();
        return this;
    }
    void update(float dt) override {
        BindingSwitched::update(dt);
        if (pin && pin->joint) {
            inner->rotation = pin->jointAngle() * kPinDegreesPerRadian;
        }
    }

protected:
    const int* activeTable() const override { return kMotorizedActive; }
    const int* inactiveTable() const override { return kMotorizedInactive; }
};

// ---- the pin

Pin* Pin::alloc() {
    return kaAlloc<Pin>();
}

void Pin::dealloc() {
    // Leaves the listener before the base class tears down, so that no joint destroyed from there
    // on is reported to a half-gone pin.
    DestructionListener::instance().removeDelegate(this);
    MovableBodyObject::dealloc();
}

KaDictionary* Pin::designFor(KaDictionary* attributes) {
    KaDictionary* design = KaDictionary::create();
    design->addEntriesFromDictionary(attributes);
    setMovementKeys(design);
    return design;
}

Pin* Pin::initWith(GameScene* s, KaDictionary* attributes) {
    if (!s || !attributes) {
        return nullptr;
    }
    // The base class gets the copy with the movement keys; everything below is read from the
    // untouched node.
    if (!MovableBodyObject::initWith(s, designFor(attributes), 0)) {
        return nullptr;
    }
    touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    KaString* id = design::text(attributes, "id");
    // A missing id leaves the name empty, and link then looks for no trigger colour.
    name = id ? id->getUtf8() : std::string();
    // Node coordinates are half design pixels: x = 100 puts the anchor at 200.
    anchor = Vector(2 * design::number(attributes, "x", 0), 2 * design::number(attributes, "y", 0));
    x = anchor.x;
    y = anchor.y;
    fixedRotation = design::flag(attributes, "fixed_rotation", false);
    pinToWorld = design::flag(attributes, "pin_to_world", false);
    enableMotor = design::flag(attributes, "enable_motor", false);
    motorized = design::flag(attributes, "motorized", false);
    // Passed to Box2D unconverted, so it is in radians per second, unlike the angles below, which
    // are in degrees.
    motorSpeed = boundedPinValue(attributes, "motor_speed", -100, 100);
    maxForce = boundedPinValue(attributes, "max_force", 0, 1e6f);
    useExplicitAngle = design::flag(attributes, "use_explicit_angle", false);
    explicitAngle = boundedPinValue(attributes, "explicit_angle", -3600, 3600);
    useExplicitScale = design::flag(attributes, "use_explicit_scale", false);
    // The key is read only when the flag is set, so an unused value out of range logs nothing.
    explicitScale = useExplicitScale ? boundedPinValue(attributes, "explicit_scale", 0, 20) : 1;
    isSpring = design::flag(attributes, "is_spring", false);
    springGain = boundedPinValue(attributes, "spring_gain", 0, 1000);
    lowerAngle = boundedPinValue(attributes, "lower_angle", -3600, 3600);
    upperAngle = boundedPinValue(attributes, "upper_angle", -3600, 3600);
    limitAfterActivation = design::flag(attributes, "enable_limit_after_activation", false);
    lowerAfterActivation = boundedPinValue(attributes, "lower_angle_after_activation", -3600, 3600);
    upperAfterActivation = boundedPinValue(attributes, "upper_angle_after_activation", -3600, 3600);

    BindingBase* made;
    // motorized wins over the other flags. Otherwise a pin both fixed and held to the world is
    // movable with a path and solid without one; the rest are locked when fixed and rotating when
    // not. For example, pin_to_world without fixed_rotation gives Rotating. hasPath belongs to the
    // base class, so this choice must follow its initWith.
    if (motorized) {
        made = kaAlloc<BindingMotorized>()->init();
        bindingKind = Motorized;
    } else if (!(pinToWorld && fixedRotation)) {
        bindingKind = fixedRotation ? Locked : Rotating;
        made = fixedRotation ? static_cast<BindingBase*>(kaAlloc<BindingLocked>()->init())
                             : static_cast<BindingBase*>(kaAlloc<BindingRotating>()->init());
    } else {
        bindingKind = SolidOrMovable;
        made = hasPath ? static_cast<BindingBase*>(kaAlloc<BindingMovable>()->init())
                       : static_cast<BindingBase*>(kaAlloc<BindingSolid>()->init());
    }
    binding = autorelease(made);
    binding->pin = this;
    if (useExplicitAngle) {
        binding->rotation = explicitAngle;
    }
    if (useExplicitScale) {
        binding->setScale(explicitScale);
    }
    binding->visible = false;
    attachVisualElement(binding);
    kind = GameBody::None;
    return this;
}

float Pin::jointAngle() const {
    if (!joint) {
        return 0;
    }
    // The reference angle is B minus A when the joint was defined. With A at 0.2 and B at 0.5 it
    // is 0.3, so B turning to 1.0 reads as 0.5 rad.
    return joint->GetBodyB()->GetAngle() - joint->GetBodyA()->GetAngle() - joint->GetReferenceAngle();
}

// Meant to run once per pin: a second call would create further joints. Without a world it returns
// with no joint, and the binding stays hidden.
void Pin::link() {
    GameScene* s = getScene();
    if (!s || !s->world) {
        return;
    }
    b2World* w = s->world;
    const b2Vec2 at = toWorld(anchor);
    b2AABB box;
    // A box two design pixels across, centred on the anchor. b2AABB needs its lower corner below
    // the upper one on both axes.
    box.lowerBound = toWorld(Vector(anchor.x - 1, anchor.y - 1));
    box.upperBound = toWorld(Vector(anchor.x + 1, anchor.y + 1));
    BodiesUnder query;
    w->QueryAABB(&query, box);
    std::vector<b2Body*> found = inCreationOrder(w, query.found);
    // Cut after the sort, so the oldest bodies are the ones kept: of eleven found, the first eight
    // made are hinged.
    if (found.size() > kMaxPinnedBodies) {
        KaLog::warning("Pin: %zu bodies lie under the pin; it holds the first %zu", found.size(), kMaxPinnedBodies);
        found.resize(kMaxPinnedBodies);
    }

    // One definition serves every joint below: Initialize rewrites only the bodies, the local
    // anchors and the reference angle, so the limit and motor settings carry over.
    b2RevoluteJointDef def;
    def.enableLimit = fixedRotation;
    def.enableMotor = enableMotor;
    // The level may give the two angles in either order, but Box2D needs lower <= upper. 30 and
    // -30 become about -0.524..0.524 rad. With both at 0, an enabled limit locks the hinge.
    def.lowerAngle = std::min(lowerAngle, upperAngle) * kPinRadiansPerDegree;
    def.upperAngle = std::max(lowerAngle, upperAngle) * kPinRadiansPerDegree;
    def.motorSpeed = motorSpeed;
    def.maxMotorTorque = maxForce;
    // Exactly two bodies are hinged to each other, the older as body A. collideConnected keeps its
    // default of false, so the pair no longer collide with each other.
    if (found.size() == 2) {
        def.Initialize(found.front(), found.back(), at);
        joint = static_cast<b2RevoluteJoint*>(w->CreateJoint(&def));
        if (auto* locked = dynamic_cast<BindingLocked*>(binding)) {
            locked->body = found.back();
            locked->angleAtJoint = found.back()->GetAngle();
        }
    }
    if (pinToWorld) {
        b2BodyDef own;
        // A kinematic body is not moved by gravity, contacts or joints, so it holds the hinged
        // bodies in place yet can still travel a path.
        own.type = b2_kinematicBody;
        own.position = at;
        own.allowSleep = true;
        own.awake = true;
        own.fixedRotation = false;
        own.enabled = true;
        own.gravityScale = 1;
        ownBody = w->CreateBody(&own);
        attachB2Body(ownBody);
        for (b2Body* other : found) {
            def.Initialize(ownBody, other, at);
            // joint ends up as the last hinge made here, so the spring, the angle and the position
            // follow that one, even if two bodies were first hinged together above.
            joint = static_cast<b2RevoluteJoint*>(w->CreateJoint(&def));
            joints.push_back(joint);
        }
    }
    if (isSpring && joint) {
        // The spring is a motor whose speed update sets each step, so the motor must be on; the
        // limits are off so that they do not stop the swing. max_force still caps the torque, and
        // with it how hard the spring can pull.
        springRestAngle = jointAngle();
        joint->EnableLimit(false);
        joint->EnableMotor(true);
    }
    DestructionListener::instance().addDelegate(this);
    // The colour of the last trigger that names the pin.
    if (auto named = name.empty() ? s->objects.pinTriggerOrdinals.end() : s->objects.pinTriggerOrdinals.find(name);
        named != s->objects.pinTriggerOrdinals.end() && binding->skinIndex != named->second) {
        // Bindings start with skin 0 and its pictures, so a trigger ordinal of 0 needs no change.
        binding->skinIndex = named->second;
        binding->updateSkin();
    }
}

void Pin::startSpin() {
    // The path's mode waits in pendingMode until this call. Clearing it means a second trigger
    // does not start the path again, and a pin without a body has nothing to move.
    if (mode == Still && pendingMode != Still && body) {
        mode = pendingMode;
        pendingMode = Still;
        binding->setActivated(true);
    }
    // A pin held to the world drives every hinge to its own body; any other pin has at most the
    // single joint between its two bodies.
    std::vector<b2RevoluteJoint*> spun = pinToWorld ? joints : std::vector<b2RevoluteJoint*>();
    if (!pinToWorld && joint) {
        spun.push_back(joint);
    }
    for (b2RevoluteJoint* j : spun) {
        j->EnableMotor(true);
        // Replaces whatever limit link set: without the flag the hinge turns freely from here on,
        // even if it was locked before.
        j->EnableLimit(limitAfterActivation);
        j->SetLimits(std::min(lowerAfterActivation, upperAfterActivation) * kPinRadiansPerDegree,
                     std::max(lowerAfterActivation, upperAfterActivation) * kPinRadiansPerDegree);
    }
    if (motorized) {
        binding->setActivated(true);
    }
}

// The binding follows the joint and the spring is driven every step (not every drawn frame): the world does not
// depend on whether the level is drawn.
void Pin::update(float dt) {
    // Runs first, so the anchor read below comes after the base class has done its part of the
    // step.
    MovableBodyObject::update(dt);
    if (joint) {
        binding->visible = true;
        const Vector at = toDesign(joint->GetAnchorA());
        x = at.x;
        y = at.y;
        // Zeroed each step so that an explicit angle on the binding stays as given, whatever the
        // base update left here.
        rotation = 0;
        if (isSpring) {
            // The speed opposes the offset from rest in proportion to it: 0.2 rad past rest with a
            // gain of 10 asks for -2 rad/s, and at rest it asks for 0.
            joint->SetMotorSpeed(-(jointAngle() - springRestAngle) * springGain);
        }
    }
}

void Pin::draw() {
    MovableBodyObject::draw();
}

bool Pin::handleJointDestruction(b2Joint* destroyed) {
    // A joint other than the main one is at most struck from joints, so that startSpin does not
    // touch it after it is freed; the pin lives on. Joints of other objects match nothing.
    if (!joint || destroyed != joint) {
        if (auto found = std::find(joints.begin(), joints.end(), destroyed); found != joints.end()) {
            joints.erase(found);
        }
        return false;
    }
    GameScene* s = getScene();
    if (s) {
        // Removal is only scheduled, since this runs while a joint is being destroyed, when the
        // world must not lose further bodies. The objects at both ends go too; a body without an
        // owner is skipped, and the pin is already scheduled.
        s->scheduleRemoveGameObject(this);
        for (b2Body* b : {joint->GetBodyA(), joint->GetBodyB()}) {
            if (SingleBodyObject* owner = SingleBodyObject::objectOf(b); owner && owner != this) {
                s->scheduleRemoveGameObject(owner);
            }
        }
    }
    if (auto found = std::find(joints.begin(), joints.end(), joint); found != joints.end()) {
        joints.erase(found);
    }
    // From here update, the bindings and jointAngle see no joint and leave the freed memory alone.
    joint = nullptr;
    return true;
}
