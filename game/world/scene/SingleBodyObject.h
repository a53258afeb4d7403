#pragma once
// SingleBodyObject: the base of every game object with a Box2D body. It ties one body (whose user data points
// back at the object) to one element of the element tree, keeps the object's kind bits for contact handlers, the
// state that water, flows, pumps, teleports and ropes change, and the replay snapshot operations.
// Created by the level loader or by other elements; lives as a child of the scene and is destroyed by being
// removed from it (the scene's removal set), when its dealloc destroys the body.

#include "game/world/replay/RecordableObject.h"
#include "game/world/scene/GameBodyType.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/BaseElement.h"

#include <box2d/b2_math.h>

#include <optional>

class b2Body;
class b2World;
class GameScene;
class KaDictionary;
class SceneBubble;
class SceneRope;

class SingleBodyObject : public BaseElement, public RecordableObject {
public:
    SingleBodyObject();
    ~SingleBodyObject() override;

    void dealloc() override;
    const char* className() const override { return "SingleBodyObject"; }
    // Rebuilds a body asked for, then follows the body with the element's position and rotation.
    void update(float dt) override;

    virtual SingleBodyObject* initWith(GameScene* scene, unsigned long long id);
    virtual SingleBodyObject* initWith(b2World* world, unsigned long long id);
    // Also reads "is_surface".
    virtual SingleBodyObject* initWithGameSceneAndDesign(GameScene* scene, KaDictionary* design, unsigned long long id);
    // After a design change: a new body from createBody at the old one's place and motion; ropes move over.
    virtual void recreateBody();
    // Subclasses build their body (usually with createBodyFor) and attach it.
    virtual void createBody() {}
    virtual b2Body* getB2Body() { return body; }
    virtual const b2Body* getB2Body() const { return body; }
    virtual BaseElement* getVisualElement() { return visualElement; }
    // Ropes tied to the body are detached first.
    virtual void destroyB2Body();
    virtual KaDictionary* getCircleSquareDesign() { return nullptr; }
    virtual KaDictionary* getDesignCopy() { return nullptr; }
    // The design copy with the water design's gravity multiplier and dampings applied; null without a design.
    virtual KaDictionary* getDesignCopyForUnderWater();
    virtual void onAttachedToRope(SceneRope* rope);
    virtual void onDetachedFromRope(SceneRope* rope);
    virtual void ropeStretched(SceneRope*) {}
    virtual bool shouldSlowdownOnRopes() { return false; }
    virtual bool isUnderWater() { return underWater; }
    virtual void onUnderWater() { underWater = true; }
    virtual void onAboveWater() { underWater = false; }
    virtual bool isTrappedByFlow() const { return trappedByFlow; }
    virtual bool isDraggedByFlow() const { return draggedByFlow; }
    virtual void setTrappedByFlow(bool value) { trappedByFlow = value; }
    virtual void setDraggedByFlow(bool value) { draggedByFlow = value; }
    virtual int getWaterDesignVersion() { return 0; }
    virtual void restoreGravityAndDamping();
    virtual void onBeforeTeleportation(b2Vec2) {}
    virtual void onAfterTeleportation(b2Vec2) {}
    // Snapshots: when a state is worth saving, writing it, and applying a saved one.
    bool wouldSaveObjectState(int frame) const override;
    void dumpObjectState(BodyState* state, int frame, bool withVelocities) override;
    // A pose equal to the body's own is not set again: setting it would move the body's broad-phase proxy and so
    // change the order of later contacts.
    void applyObjectState(const BodyState& state) override;
    // A linear impulse (times power) at a world point, dynamic bodies only.
    virtual void applyPumpImpulse(const b2Vec2& impulse, const b2Vec2& point, float power);
    virtual bool interactsWith(GameBodyType) { return true; }

    // Adopts a body: user data, position and rotation, sensor flag, saved gravity and damping, fixture count.
    void attachB2Body(b2Body* newBody);
    // The element drawn for the object, centred, as a child.
    void attachVisualElement(BaseElement* element);
    void setSensor(bool sensor);
    // Whether the object has left the visible screen, or the level where it is larger (margin in design pixels
    // beyond 150; width and height of the level).
    bool isOutOfScreen(int margin, int levelWidth, int levelHeight);

    GameScene* getScene() const { return scene.get(); }
    // The object a body belongs to, or null.
    static SingleBodyObject* objectOf(const b2Body* body);
    // Forgets the body without destroying it (its world is going away).
    void forgetB2Body();

    GameBodyType kind = 0;
    b2Body* body = nullptr;
    b2World* world = nullptr;
    BaseElement* visualElement = nullptr;
    // Weak: an object kept alive by another owner may outlive its scene.
    utility::weak<GameScene> scene;
    SceneBubble* holdingBubble = nullptr;
    bool underWater = false;
    int lastSavedFrame = 0;
    float lastSavedX = 0;
    float lastSavedY = 0;
    float lastSavedAngle = 0;
    bool surface = false;
    bool rotationFollowsBody = true;
    bool sensor = false;
    bool recreatePending = false;
    unsigned long long id = 0;
    float savedGravityScale = 0;
    float savedLinearDamping = 0;
    bool trappedByFlow = false;
    bool draggedByFlow = false;
    int ropeCount = 0;
    int fixtureCount = 0;
};
