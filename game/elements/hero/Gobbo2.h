#pragma once
// Gobbo2: the hero of a level, a physical object whose body catches the candy. It owns its body and designs, the
// eat rule (a candy touching it is eaten, the win follows 2 s later), the loss when the candy is lost (1 s later)
// or when the hero leaves the screen (at once), the bumps of its contacts, and its wiring to the contact listener
// and the scene's gesture source. This is its plain form; the other forms, the acts and the views grow on the
// hooks named here. Made by the level loader (autoreleased); the scene's heroes array keeps it.

#include "game/elements/hero/GobboActs.h"
#include "game/elements/hero/GobboDefs.h"
#include "game/elements/hero/forms/GobboForms.h"
#include "game/world/scene/ContactListener.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/Timeline.h"

#include <cfloat>
#include <functional>
#include <unordered_set>

class KaDictionary;
struct LevelCost;
class Wheelchair;
namespace gobbo {
class View;
}

class Gobbo2;
// A walk listener: told (with the hero and (0, 0)) whenever the hero starts walking. Not retained.
using GobboDelegate = std::function<void(Gobbo2*, const Vector&)>;

class Gobbo2 : public SceneHero,
               public TimelineDelegate,
               public ContactBeginDelegate,
               public ContactPostSolveDelegate,
               public ContactPreSolveDelegate,
               public ContactEndDelegate,
               public GestureListener {
public:
    static Gobbo2* alloc();
    // The scale and radius (design pixels, 0 for a shape that is no circle) of the hero a level node asks for, its
    // attributes over the "gobbo" design; false for a hero of no size, which touches and eats nothing.
    static bool hasSize(KaDictionary* attributes, float* scale, float* radius);
    // The design of one of its forms' bodies ("gobbo", "gobbo_bird", "gobbo_mouse", "gobbo_fish"): the node's
    // attributes over the form's design; null for a form other than the plain one whose design the document lacks.
    static KaDictionary* formDesignFor(const char* form, KaDictionary* attributes);
    static constexpr const char* kFormDesigns[] = {"gobbo", "gobbo_bird", "gobbo_mouse", "gobbo_fish"};
    // What the node's hero costs a level: a body of every form, each made as the hero takes it.
    static void addCost(LevelCost& cost, KaDictionary* attributes);

    const char* className() const override { return "Gobbo2"; }
    // Leaves the contact listener and the gesture source.
    void dealloc() override;
    void draw() override;
    void update(float dt) override;
    bool processTouchDown(float x, float y, int finger) override { return false; }
    // Looks toward the touch; never takes it.
    bool processTouchUp(float x, float y, int finger) override;
    KaDictionary* getDesignCopy() override;

    virtual Gobbo2* initWith(GameScene* scene, KaDictionary* attributes, GestureManager* gestures);
    // (Re)builds the body from a design at a scale, keeping an existing body's position, angle and velocity.
    void createBody(b2World* world, KaDictionary* design, float scale);

    bool handleBeginCollision(SingleBodyObject* first, SingleBodyObject* second, b2Contact* contact) override;
    bool handlePreSolveCollision(SingleBodyObject* first, SingleBodyObject* second, b2Contact* contact) override;
    bool handlePostSolveCollision(SingleBodyObject* first, SingleBodyObject* second, b2Contact* contact,
                                  const b2ContactImpulse* impulse) override;
    bool handleEndCollision(SingleBodyObject*, SingleBodyObject*, b2Contact*) override { return false; }
    void onSingleTap(float x, float y, int finger) override;
    void onDoubleTap(float, float, int) override {}

    // Hanging from a rope the hero dangles, whatever its form; once the last rope goes it is its form again.
    void onAttachedToRope(SceneRope* rope) override;
    void onDetachedFromRope(SceneRope* rope) override;

    void excite(bool flag) override;
    void candyLost() override;
    bool isTiny() const override { return fullSize == 0; }
    bool isDrawnAt(const Vector& levelPoint) const override;
    // Half the larger side of the box around the body's fixtures, design pixels (0 without a body).
    float bodyRadius() const;
    // The view drawn at the body's size.
    void fitView();
    // How far the picture reaches past the body, in body radii (the hands and the tuft).
    static constexpr float kDrawnReach = 1.3f;
    // Starts an act on the current state view in the current environment; the act is what the view answers.
    void doAction(gobbo::Act newAct);
    // A finished act reported by the view.
    void onActFinished(gobbo::Act finished);
    // Shapes the current state view's bump before a bump act.
    void bump(gobbo::BumpDirection direction, float amount);
    // The knock of a bump or a punch, heard in the plain form only.
    void bumpSound(int sound, float volume);
    // The act rules of one frame, in order: turn to the middle, the mouth, rolls, slides, leaving the ground and
    // landing, standing up, and into and out of the water. They read the motion and the hero's own fields only.
    void actRules(const gobbo::Motion& motion);
    // The mirror that shows the facing, and the fidget of an idle hero.
    void facingAndFidget(float dt);
    // Looks up, down, left or right at a point of the level, when idle on the ground.
    void lookAt(const Vector& point);
    // Sets the body upright on what lies below it (or straight without ground) and turns the view after it.
    void standUp();
    // Reads the hole sizes and resets what the acts keep.
    void initActs(KaDictionary* heroDesign);
    // The developer trace line: form, environment and act.
    void printTrace() const;

    // Walk listeners; each must stay alive until removed (or the hero goes).
    void addWalkListener(GobboDelegate* listener) { delegates.insert(listener); }
    void removeWalkListener(GobboDelegate* listener) { delegates.erase(listener); }

    // Forms and transformations (the abilities call these; they live in forms/GobboForms.cpp).
    void startWalking();
    bool stopWalking();
    bool canFly();
    bool flyUp();
    bool stopFlying();
    void toggleTiny();
    bool canToggle();
    bool dive();
    bool stopDiving();
    void setGhostMode(bool on);
    bool isGhost() const { return form.ghost; }
    // The bird's rise ends: it hovers where it is.
    void stopFlyingUp();
    // The per-step rules of the current form and the running means they read.
    void updateForm(float dt);
    // Every fixture of the body with this collision mask, category and group kept from the first.
    void setCollisionMask(unsigned mask);
    void restoreGravityAndDamping() override;
    void applyPumpImpulse(const b2Vec2& impulse, const b2Vec2& point, float power) override;
    KaDictionary* getDesignCopyForUnderWater() override;
    int getWaterDesignVersion() override { return state == gobbo::FISH ? 1 : 0; }
    bool interactsWith(GameBodyType kind) override;
    void onBeforeTeleportation(b2Vec2 destination) override;
    void onAfterTeleportation(b2Vec2 destination) override;
    gobbo::FormFields form;
    gobbo::FormDesign formDesign;
    // Only in the mouse form.
    utility::shared<Wheelchair> wheelchair;

private:
    // Rebuilds the body from "gobbo" (the level's) or another form's design; false (body kept) for a scale of 0.
    // Resized, a hero of a fixed design falls to the ground before it rests again.
    bool rebuildAs(const char* designName, float scale, bool resized = false);
    // A hero of a fixed design rebuilt plain from a moving form, or resized, once it stands on static ground: it
    // rests there, fixed again as its design says.
    void settleRule();
    // The round plain or tiny hero, moving, loses its rolling against what it stands on: nothing else stops a ball
    // rolling on level ground.
    void rollingRule();
    // The body's box, as the view draws it, lies wholly outside the visible screen.
    bool outOfSight() const;
    // At rest and out of sight for kOutOfSightRestTime (the step's time counted in): nothing brings the hero back
    // into a level that would show nothing of it.
    bool restsOutOfSight(float dt);
    // Touching static ground under the body.
    bool standsOnGround() const;
    // The view's transformation to the form, the environment, and the idle act of the new state view.
    void changeForm(gobbo::State newState, gobbo::Environment newEnvironment);
    void detachOwnRopes();
    void pushLoosePolygonsAside();
    void flightRule(float dt);
    void diveRule(float dt);
    void walkRule(float dt);
    void stopWheelchairWalk();
    // The wheels of a mouse body built at that scale, stopped and pulled in.
    void buildWheelchair(float scale);

public:
    // The greeting flag the world map sets when it opens a level from a level node; the hero reads and clears it.
    static bool greetingRequested;

    static constexpr int kLossSoundA = 230;
    static constexpr int kLossSoundB = 231;
    static constexpr int kBumpSound = 235;
    static constexpr int kBumpRollSound = 236;
    static constexpr float kWinDelay = 2.0f;
    static constexpr float kLossDelay = 1.0f;
    static constexpr int kOutOfScreenMargin = 70;
    // Below 1 cm/s (squared, m²/s²) a body counts as at rest.
    static constexpr float kRestingSpeedSquared = 0.0001f;
    // Seconds at rest out of sight that lose the level (Box2D's own time to sleep).
    static constexpr float kOutOfSightRestTime = 0.5f;
    static constexpr float kMouthOpenDistance = 150;
    static constexpr float kMouthCloseDistance = 170;

    // Retained: "gobbo" with the node's attributes and "normalizeShape".
    KaDictionary* bodyDesign = nullptr;
    // The same for the other forms' bodies (empty where the design document lacks them).
    utility::shared<KaDictionary> birdDesign, mouseDesign, fishDesign;
    std::unordered_set<GobboDelegate*> delegates;
    // The form a rope found the hero in: it comes back when the last rope goes.
    gobbo::State formBeforeRope = gobbo::PLAIN;
    GestureManager* gestureManager = nullptr;
    std::function<void(float, float)> tapHandler;
    gobbo::State state = gobbo::PLAIN;
    gobbo::Environment environment = gobbo::GROUND;
    gobbo::Act act = gobbo::IDLE;
    int facingRight = 0;
    // The visual element (a child of the hero).
    gobbo::View* view = nullptr;
    bool mouthOpen = false;
    bool eating = false;
    float levelScale = 1;
    float bodyHeight = 0;
    float lastSlideAngle = FLT_MAX;
    bool landed = false;
    // Of a fixed design, rebuilt plain from a moving form or resized, and not landed yet: dynamic until it stands
    // on the ground.
    bool settling = false;
    bool failed = false;
    bool won = false;
    // Seconds the hero has rested out of sight.
    float outOfSightRest = 0;
    int fullSize = 1;
    float idleTimer = 0;
    float nearestCandyDistance = FLT_MAX;
    float nearestCandyX = 0;
    // The act rules' running means and the stand-up hole.
    gobbo::Senses senses;
    gobbo::HoleDesign holes;
    bool hovering = false;
};
