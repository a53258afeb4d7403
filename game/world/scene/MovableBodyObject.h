#pragma once
// MovableBodyObject: a physical object that can move along a smooth path of its design ("path"): back and forth,
// one way, or round a closed path ("cyclePath"), easing in and out, its body steered onto the path every step; the
// path can be shown as dots. CollectibleItem: a movable object collected on first contact with one of its
// collectors (the base of stars).

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SingleBodyObject.h"

class Image;
class SmoothPath;
struct LevelCost;

class MovableBodyObject : public SingleBodyObject {
public:
    enum Mode { Still = 0, BackAndForth = 1, OneWay = 2, Cyclic = 3 };
    enum EasePhase { SpeedingUp = 0, SlowingDown = 1, Cruising = 2 };

    void dealloc() override;
    const char* className() const override { return "MovableBodyObject"; }
    void update(float dt) override;
    // The children only.
    void draw() override;

    using SingleBodyObject::initWith;
    // The design is changed as setMovementKeys says.
    virtual MovableBodyObject* initWith(GameScene* scene, KaDictionary* design, unsigned long long id);
    // The keys a moving object's design takes whatever the level says: "normalizeShape" false, its path sampled
    // "smoothFactor" 10 times per point, and a closed path ("cyclePath") as its "polygon" outline too. What the
    // element's design function and initWith both apply, so that the level is charged for what is built.
    static void setMovementKeys(KaDictionary* design);
    // A design's path, splined and sampled, and its dots, counted into a level's cost (none without a path).
    static void addPathCost(LevelCost& cost, KaDictionary* design);
    // The path dots, when the object has a path that is shown.
    virtual void drawPath();

    // The point of the path at a parameter, in level coordinates.
    Vector pathPointAt(float parameter) const;

    SmoothPath* path = nullptr;
    KaArray<Image>* pathDots = nullptr;
    bool showPath = false;
    bool hasPath = false;
    int mode = Still;
    int pendingMode = Still;
    float direction = 1;
    float speed = 0;
    float travelled = 0;
    float parameter = 0;
    int easePhase = SpeedingUp;
    float phaseTime = 0;
    float brakingDistance = 0;

private:
    void makePathDots();
    // The speed factor of this step (ease of modes 1 and 2).
    float easedSpeed(float dt);
    void steerAlongPath(float factor);
};

class CollectibleItem : public MovableBodyObject, public ContactBeginDelegate {
public:
    const char* className() const override { return "CollectibleItem"; }

    // Collected when the item is the second object and the first one's kind is in the collector mask.
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    virtual void onCollect(GameBodyType collectorKind, bool replayed) = 0;
    // Position only, never velocities.
    void dumpObjectState(BodyState* state, int frame, bool withVelocities) override;

    GameBodyType collectorMask = 0;
    bool collected = false;
};
