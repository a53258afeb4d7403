#pragma once
// Bubble: a floating sphere that swallows a candy (or a loose block small enough) touching it and carries it up,
// the ropes tied to it pulling on the bubble instead. A tap on it pops it and lets the holdee go. While it holds
// something the holdee rides inside as a sensor, and the bubble, solid and dynamic, carries it. Body changes that
// follow a contact are queued and run at the bubble's next update, outside the world's step.
// Made by the level loader (autoreleased); the scene's bubble list keeps it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/visual/Timeline.h"

#include <functional>
#include <vector>

class GameScene;
class KaDictionary;

class Bubble : public SceneBubble, public ContactBeginDelegate, public ContactPreSolveDelegate {
public:
    // The picture of the bubble: its animation (idle loop, capture wobble) and, once it bursts, the burst effect.
    class View : public BaseElement, public TimelineDelegate {
    public:
        static View* create();
        const char* className() const override { return "Bubble::View"; }
        View* init() override;
        // The tap test decides whether a touch is the bubble's.
        bool processTouchDown(float x, float y, int touchId) override;
        void timelineFinished(Timeline* timeline) override;
        // Hides the bubble, plays the burst and its sound; done runs when the burst ends (at once without one). Once
        // only: a second call while the burst plays does nothing.
        void die(std::function<void()> done);

        BaseElement* animation = nullptr;
        BaseElement* burst = nullptr;
        std::function<bool(float, float)> tapTest;
    };

    static constexpr int kAnimationResource = 3;
    static constexpr int kCaptureSound = 211;
    static constexpr int kBurstSound = 212;
    // The kinds a holding bubble lets through (candies, bubbles, the hero and its wheels, stars, the boss).
    static constexpr GameBodyType kPassThroughMask = 0x2403d40;
    // Blocks it may take: level polygons and one more kind of loose body.
    static constexpr GameBodyType kBlockKinds = 0x100008;
    // Bounds on the design's holding radius, metres.
    static constexpr float kMaxHoldingRadius = 5;
    // Design pixels beyond the screen at which a bubble has left it for good.
    static constexpr int kOutOfScreenMargin = 40;

    static Bubble* alloc();
    const char* className() const override { return "Bubble"; }
    void dealloc() override;
    void update(float dt) override;

    // The node's attributes over the design "bubble"; the holding radius and the look from "bubble_design".
    virtual Bubble* initWith(GameScene* scene, KaDictionary* attributes);
    // The design its body is made from: the node's attributes over the design "bubble". Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool handlePreSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;

    bool checkIfObjCanBeCaptured(SingleBodyObject* object) const;
    void capture(SingleBodyObject* object);
    // Lets the holdee go and takes the object instead when it may be taken.
    void swapTo(SingleBodyObject* object) override;
    bool dropHoldee(bool removeBubble, bool now) override;
    // Bursts and leaves the scene once the burst has played; from then on it takes nothing that touches it. The holdee
    // goes at dealloc. A second call changes nothing.
    void burstAndDie() override;
    // The player's tap (design screen pixels): pops a holding bubble when it lands within the tap radius.
    bool tapTest(float x, float y);

    SingleBodyObject* holdee = nullptr;
    // Metres; the tap radius is the same in design pixels.
    float holdingRadius = 0.01f;
    View* view = nullptr;
    std::vector<std::function<void()>> tasks;
    // Set by the first burst.
    bool bursting = false;

private:
    // Every rope end on one body moves to the other.
    void moveRopeEnds(b2Body* from, b2Body* to);
    // Off the screen, empty or with a block: removed with its block.
    void removeWhenGone();
    void leaveContacts();
    // The contact rule while something is held: false when the contact is to be disabled.
    bool keepsContactWhileHolding(SingleBodyObject* other) const;
    void runCaptureStep();
};
