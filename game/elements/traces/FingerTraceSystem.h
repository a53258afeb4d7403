#pragma once
// Finger traces: while the player swipes, each finger leaves a short white trace that thins out behind it, and a
// glowing firefly tip with a trail of sparks follows the finger. FingerTraceSystem owns one trace per finger and the
// tip; the scene feeds it the swipe steps, and updates and draws it. Made by the level object factory (autoreleased;
// the scene keeps it).

#include "game/world/scene/SceneRoles.h"
#include "kaframework/utility/shared.h"

#include <vector>

class FireflyParticles;
class GameScene;

// The trace of one finger: segments that live 0.1 s each.
class FingerTrace : public BaseElement {
public:
    struct TraceSegment {
        Vector from;
        Vector to;
        float life = 0.1f;
    };

    const char* className() const override { return "FingerTrace"; }
    FingerTrace* init() override;
    // Ages the segments and drops the expired ones from the front.
    void update(float dt) override;

    virtual void addSegment(Vector from, Vector to);
    virtual void clearSegments() { segments.clear(); }
    virtual void setMaxSize(float size) { maxWidth = size; }

    std::vector<TraceSegment> segments;
    float maxWidth = 8;
};

// A tapered white strip along a Bezier curve through the segments, widest near the finger.
class ClassicFingerTrace : public FingerTrace {
public:
    const char* className() const override { return "ClassicFingerTrace"; }
    ClassicFingerTrace* init() override;
    void draw() override;
    // The triangle strip the draw issues (design pixels); empty without segments.
    std::vector<Vector> stripVertices() const;
};

class FingerTraceSystem : public SceneFingerTraces {
public:
    static FingerTraceSystem* alloc();

    const char* className() const override { return "FingerTraceSystem"; }
    void dealloc() override;
    void update(float dt) override;
    void draw() override;
    // Never consume the touch.
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchMove(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;

    virtual FingerTraceSystem* initWithMaximumFingersRopes(GameScene* scene, int maximumFingers);
    // A trace per finger, made afresh.
    void chooseTrace(int kind);
    // A finger's swipe step (design pixels); fingers at or above the maximum leave no trace.
    void addCut(int finger, Vector from, Vector to) override;

    static constexpr int kTipResource = 9;

    // The firefly tip (a child), or a plain element without the art.
    BaseElement* tip = nullptr;
    // The tip's sparks (a child); null without their picture.
    FireflyParticles* sparks = nullptr;
    GameScene* scene = nullptr;
    bool fingerDown = false;
    int maximumFingers = 0;
    std::vector<utility::shared<FingerTrace>> traces;
};
