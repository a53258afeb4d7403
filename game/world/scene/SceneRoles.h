#pragma once
// What the scene and the physical objects ask of the game's elements, which live in the layers above this one:
// each element class there derives from its role here (Rope from SceneRope, the hero from SceneHero, Flow and
// Teleport from SceneBodyHolder, and so on), and the level object factory hands them to the scene in these types.

#include "game/world/replay/RecordableObject.h"
#include "game/world/scene/SingleBodyObject.h"
#include "kaframework/visual/BaseElement.h"

#include <memory>
#include <vector>

class b2Body;
class GameScene;
struct b2Vec2;

// A rope of point bodies between two end bodies.
class SceneRope : public BaseElement, public RecordableObject {
public:
    // That end body is going away: cut next to it and drop it. 1 when it was an end body, else 0.
    virtual int cutWithBodyDestroyed(b2Body* body) = 0;
    // Moves the end on one body to another: 1 on success.
    virtual int detachAndAttach(b2Body* from, b2Body* to) = 0;
    // Registers the rope's strip with the batched rope drawer.
    virtual void addToBatchDrawing() = 0;
    // Tells the rope's listeners and marks it for removal from its parent.
    virtual void destroy() = 0;
    // Whether the swipe segment a-b (design pixels) crosses a joined segment of the rope, or the area that segment
    // swept since the scene's step sinceFrame (when the finger was at a), and where; changes nothing.
    virtual bool canBeCutWithVector(const Vector& a, const Vector& b, int sinceFrame, Vector* point) { return false; }
    // Cuts the rope at the first joined segment the swipe crosses, as canBeCutWithVector finds it: 1 when it cut,
    // else 0.
    virtual int cutWithVector(const Vector& a, const Vector& b, int sinceFrame) { return 0; }
    // A recorded cut of a link at a point: 1 when it cut, 0 when the rope was cut already.
    virtual int cutWithReplayData(Vector point, int segment) { return 0; }
};

// Draws the strips of every registered rope in one call; the rope layer installs it (none: ropes are not drawn).
using SceneRopeBatchDrawer = void (*)();
void installSceneRopeBatchDrawer(SceneRopeBatchDrawer drawer);
void drawSceneRopes();

// Draws every static level polygon of the scene in a few calls; the polygon layer installs it (none: static
// polygons draw themselves). The level-objects reset removes it with the rope drawer.
using ScenePolygonBatchDrawer = void (*)(GameScene* scene);
void installScenePolygonBatchDrawer(ScenePolygonBatchDrawer drawer);

// The traces that follow the fingers of a swipe; the scene feeds it and draws it.
class SceneFingerTraces : public BaseElement {
public:
    // A swipe step of a finger, in level coordinates.
    virtual void addCut(int finger, Vector from, Vector to) = 0;
};

// The hero.
class SceneHero : public SingleBodyObject {
public:
    virtual void excite(bool flag) = 0;
    // The candy can no longer reach the hero.
    virtual void candyLost() {}
    // Small enough to ride a bubble.
    virtual bool isTiny() const { return false; }
    // Whether the hero's picture covers the level point (design pixels).
    virtual bool isDrawnAt(const Vector& levelPoint) const { return false; }
};

// One point of a candy's trail: design pixels and the seconds it has left.
struct CandyTrailPoint {
    float x = 0;
    float y = 0;
    float remaining = 0;
};

// A candy or walking candy.
class SceneCandy : public SingleBodyObject {
public:
    // The trail of the candy's current skin element, oldest first (made on demand); null without one.
    virtual const std::vector<CandyTrailPoint>* trailPoints() = 0;
    // The hero eats the candy at a point (metres).
    virtual void eatenAt(const b2Vec2& point) {}
};

// A grab: a rope's anchor drawn in four layers.
class SceneGrab : public SingleBodyObject {
public:
    virtual void drawLayer(int layer) = 0;
    virtual void setRope(SceneRope* rope) = 0;
};

// The level's water, drawn behind (0) and in front of (1) the objects.
class SceneWater : public BaseElement {
public:
    virtual void drawLayer(int pass) = 0;
    // The surface's y in the level's design pixels (y down).
    float level = 0;
    float surfaceLevel() const { return level; }
};

// The boss magnet; the scene finishes it (state 4) when the candy is eaten.
class SceneBoss : public SingleBodyObject {
public:
    virtual void transitionTo(int state) = 0;
};

// Flows and teleports: they let go of an object that leaves the scene.
class SceneBodyHolder : public SingleBodyObject {
public:
    virtual void releaseBody(SingleBodyObject* object) = 0;
};

// A bubble; its holdee's dealloc makes it let go.
class SceneBubble : public SingleBodyObject {
public:
    virtual bool dropHoldee(bool removeBubble, bool now) = 0;
    // Lets the holdee go and takes the object instead when it may be captured.
    virtual void swapTo(SingleBodyObject* object) = 0;
    // Bursts (its effect and sound) and leaves the scene once the burst has played.
    virtual void burstAndDie() = 0;
};

// A tutorial sensor: while it blocks, the scene ignores the player's touches.
class SceneTutorialSensor : public SingleBodyObject {
public:
    virtual bool blocksTouches() const { return false; }
};

// The modifiable terrain (kind 0x10): the fingers' strokes carve it, the scene's holes too. Points in level design
// pixels; strokes are named by the finger's gesture serial.
class SceneTerrain : public SingleBodyObject {
public:
    // The first point of a stroke.
    virtual void subtractPoint(const Vector& point, int stroke) = 0;
    // The stroke's next point; the first one when the stroke has none yet.
    virtual void strokeTo(const Vector& point, int stroke) = 0;
    // A finger lifted: everything accumulated is cut at the next update.
    virtual void requestCut() = 0;
    virtual void makeHole(const Vector& point, float radius) = 0;
    // Whether the point lies on the terrain as it stands.
    virtual bool containsPoint(const Vector& point) const = 0;
    // Whether the stroke's swept area has covered terrain.
    virtual bool hasCarved(int stroke) const = 0;
};

// A level polygon (kind 0x8) with its polygon kind: 0 movable, 1 static, 2 glass.
class ScenePolygon : public SingleBodyObject {
public:
    enum PolygonKind { Movable = 0, Static = 1, Glass = 2 };
    int polygonKind = Movable;
};

// A touchable hint of the hint replay: a circle around the place the player must tap or swipe. The handlers answer
// a HitResult; 1 to 3 satisfy the hint.
class SceneHint : public BaseElement {
public:
    enum HitResult {
        NOTHING = 0,
        RELEASED = 1,
        SWIPED_THROUGH = 2,
        DOWN_INSIDE = 3,
        MISSED = 4,
        FOREIGN = 5,
        FOREIGN_DOWN = 6
    };
    enum Action { TAP = 0, SWIPE = 1, PASSIVE = 2 };
    virtual int handleTouchDown(float x, float y) = 0;
    virtual int handleTouchMove(float x, float y) = 0;
    virtual int handleTouchUp(float x, float y) = 0;
};

// The curtains of the hint replay: closed when it starts, opened when it stops; active (drawn) in between.
class SceneCurtains : public BaseElement {
public:
    virtual void close() = 0;
    virtual void open() = 0;
    int active = 0;
};

// What the scene asks of a hint: the action, the circle (screen coordinates), the swipe's angle (radians) and, for
// a recorded swipe path, its points (screen coordinates, with their steps).
struct SceneHintRequest {
    int action = SceneHint::TAP;
    float radius = 70;
    Vector position;
    float angle = 0;
    struct PathPoint {
        float x = 0;
        float y = 0;
        int frame = 0;
    };
    std::vector<PathPoint> path;
};

// The hero's abilities of a level: the scene steps them, ends them with the level and lets a tap on the hero switch
// them; the ability controller above this layer implements it.
class SceneAbilities {
public:
    virtual ~SceneAbilities() = default;
    // The next ability in order when none is active; false, with the button's refusal shown, when it may not start.
    virtual bool activateNextAbility() = 0;
    // Ends the active ability; false when none is active or it may not end now.
    virtual bool deactivateCurrentAbility() = 0;
    virtual bool hasActiveAbility() const = 0;
    // A button press (or a replayed one) for the ability with this id.
    virtual void onClick(unsigned long id) = 0;
    virtual void update(float dt) = 0;
    // Nothing can start or end any more; the buttons fade.
    virtual void onLevelFinished() = 0;
    // Lets go of the buttons, the abilities and the hero.
    virtual void clear() = 0;
};
