#pragma once
// WalkingCandy: a candy on two little legs. Standing on ground it walks its way, turns around at walls, gets stuck
// when it turns back and forth too quickly, goes idle (and falls) after a while without ground, is thrown by pumps,
// and fades into the hero's mouth when eaten. Its contacts decide landing and turning; a state machine decides the
// rest. Made by the level loader (autoreleased) with the candies; the scene keeps it in its candy list.

#include "game/elements/candy/Candy.h"
#include "game/elements/state/StateComponent.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/ContactListener.h"

#include <functional>
#include <memory>
#include <vector>

class WalkingCandy : public CandyBase, public ContactPreSolveDelegate, public TimelineDelegate {
public:
    enum CandyState : int32_t { IDLE = 0, PUMPED = 1, WALKING = 2, TURNING = 3, DEAD = 4, STUCK = 5 };

    // Eases the ground's tilt: at most 25 degrees a second toward the target.
    class AngleSmoother : public BaseElement {
    public:
        static constexpr float kRadiansPerSecond = 0.43633232f;
        const char* className() const override { return "WalkingCandy::AngleSmoother"; }
        void update(float dt) override;
        void setTarget(float angle);
        float current = 0;
        float target = 0;
    };

    // The leg rigs' clips.
    enum LegsClip : int { LEGS_WALK = 0, LEGS_TURN = 1, LEGS_IN = 2, LEGS_STAND_UP = 3 };
    static constexpr int kLegsTree = 6;
    static constexpr int kFootTexture = 92;
    static constexpr int kBackFootQuad = 19;
    static constexpr int kFrontFootQuad = 20;
    static constexpr int kArrowQuad = 25;
    static constexpr int kTurnSound = 221;
    static constexpr int kStandUpSound = 220;
    static constexpr float kPumpedProbeEvery = 0.3f;

    static WalkingCandy* alloc();

    const char* className() const override { return "WalkingCandy"; }
    void dealloc() override;
    void update(float dt) override;
    void draw() override;

    WalkingCandy* initWith(GameScene* scene, KaDictionary* attributes) override;
    // The design its body is made from: the node's attributes over the designs "candy" and "walking_candy_design".
    // Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    void createBody() override;
    Skin getDefaultSkin() override { return Skin::WALKING; }
    KaDictionary* getDesignCopy() override;
    KaDictionary* getCircleSquareDesign() override { return design; }
    void ropeStretched(SceneRope*) override {}
    void applyPumpImpulse(const b2Vec2& impulse, const b2Vec2& point, float power) override;
    void restoreGravityAndDamping() override;
    void eatenAt(const b2Vec2& point) override;
    bool handlePreSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    void timelineFinished(Timeline* timeline) override;

    CandyState state() const { return states->current(); }
    // Fades and shrinks in 0.2 s while it moves to the death target; then the scene removes it.
    void die();
    void playLegsAnim(int clip);
    // The probes, cast now.
    bool groundBelow();
    bool wallLeft();
    bool wallRight();

    // Retained: the design "walking_candy_design" with "candy" and the node merged over it.
    KaDictionary* design = nullptr;
    std::unique_ptr<StateComponent<CandyState>> states;
    // Run once after the state's update, in the next update.
    std::vector<std::function<void()>> tasks;
    int direction = -1;
    float angleLimit = 0;
    float walkDamping = 0;
    float walkSpeed = 5;
    int quickTurns = 0;
    float airborneTime = 0;
    float preIdleInterval = 0.3f;
    float pumpedTime = 0;
    float minWalkInterval = 0.1f;
    float walkTime = 0;
    float pumpCap = 1;
    float pumpMultiplier = 1;
    b2Vec2 deathTarget{0, 0};
    float radius = 0;
    float groundProbeLength = 0;
    // The leg rigs, the turn and its holder, the walking visual (the visual element); null parts without the art.
    FlashAnimation* frontLegs = nullptr;
    FlashAnimation* backLegs = nullptr;
    FlashAnimation* turnAnimation = nullptr;
    BaseElement* turnHolder = nullptr;
    BaseElement* walkingVisual = nullptr;
    AngleSmoother* smoother = nullptr;
    // A clip waiting for the stand-up or the drawing-in to end (-1 none).
    int pendingLegsClip = -1;

private:
    void buildStates();
    void buildRig();
    void mirrorLegs();
    void onTurn();
    void onTurnFinished();
    void walkUpdate(float dt);
    RayRange wallProbe(bool right) const;
};
