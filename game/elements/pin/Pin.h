#pragma once
// Pin: a revolute hinge placed by the level. It joins the two bodies found under its point or, pinned to the world,
// hinges every body under it to a small kinematic body of its own, which may travel its path. The hinge can be
// locked, limited, sprung back to rest or driven by a motor that a trigger switches on (startSpin). A binding draws
// it: solid, locked, rotating, movable or motorized, coloured like the trigger that names it. Made by the level
// loader (autoreleased) with its joints made once every object stands (link); the scene's pin list keeps it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/MovableBodyObject.h"

#include <string>
#include <vector>

class b2RevoluteJoint;
class GameScene;
class KaDictionary;
namespace KaF::ParticleSystem {
class KaParticleSystem;
}

class Pin : public MovableBodyObject, public DestructionDelegate {
public:
    // The binding kinds.
    enum BindingKind : int { Motorized = 0, Rotating = 1, Locked = 2, SolidOrMovable = 3 };

    // The pin's visual: an element anchored at its centre holding an inner element with the pictures.
    class BindingBase : public BaseElement {
    public:
        BindingBase* init() override;
        const char* className() const override { return "Pin::BindingBase"; }
        virtual void setActivated(bool value) { activated = value; }
        virtual void updateSkin() {}

        Pin* pin = nullptr;
        BaseElement* inner = nullptr;
        bool activated = false;
        unsigned long long skinIndex = 0;
    };
    class BindingSolid;
    class BindingLocked;
    class BindingRotating;
    class BindingSwitched;
    class BindingMovable;
    class BindingMotorized;

    // Pictures of "triger" (resource 198).
    // The most bodies one pin holds to the world: a pin over a heap of bodies would hinge them all on one point,
    // their contacts never parting.
    static constexpr size_t kMaxPinnedBodies = 8;
    static constexpr int kTexture = 198;
    static constexpr int kSolidQuad = 15;
    static constexpr int kLockedQuad = 30;
    static constexpr int kRotatingQuads[2] = {28, 29};
    static constexpr int kMovableBaseQuad = 14;
    // By skin index modulo 3.
    static constexpr int kMotorizedActive[3] = {27, 25, 23};
    static constexpr int kMotorizedInactive[3] = {26, 24, 22};
    static constexpr int kMovableActive[3] = {20, 16, 18};
    static constexpr int kMovableInactive[3] = {21, 17, 19};

    static Pin* alloc();

    const char* className() const override { return "Pin"; }
    void dealloc() override;
    void update(float dt) override;
    void draw() override;
    bool handleJointDestruction(b2Joint* joint) override;

    // The node's keys; the binding is chosen and hidden until the pin has a joint.
    virtual Pin* initWith(GameScene* scene, KaDictionary* attributes);
    // The design a pin moves by: a copy of the node's attributes (the movement changes the dictionary it is given)
    // with the keys of a moving object. Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    // The joints to the dynamic bodies under the anchor, the spring's rest angle, the destruction listener and the
    // colour of the last trigger that names the pin.
    void link();
    // A trigger fired: the path starts, the binding lights up, every joint's motor and the limits for after it.
    void startSpin();

    // The joint angle as the spring and the bindings read it: body B - body A - reference angle.
    float jointAngle() const;

    std::string name;
    Vector anchor;
    bool fixedRotation = false;
    bool pinToWorld = false;
    bool enableMotor = false;
    bool motorized = false;
    float motorSpeed = 0;
    float maxForce = 0;
    bool useExplicitAngle = false;
    float explicitAngle = 0;
    bool useExplicitScale = false;
    float explicitScale = 1;
    bool isSpring = false;
    float springGain = 0;
    float springRestAngle = 0;
    float lowerAngle = 0;
    float upperAngle = 0;
    bool limitAfterActivation = false;
    float lowerAfterActivation = 0;
    float upperAfterActivation = 0;
    b2RevoluteJoint* joint = nullptr;
    std::vector<b2RevoluteJoint*> joints;
    BindingBase* binding = nullptr;
    int bindingKind = SolidOrMovable;
    // The world pin's kinematic body (also its body).
    b2Body* ownBody = nullptr;
};
