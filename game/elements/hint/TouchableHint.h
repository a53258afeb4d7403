#pragma once
// The hints of the hint replay. TouchableHint is the touch logic: a circle around the place the player must tap
// (action 0) or swipe through (1), or a passive mark that takes no touch (2). FireflyTouchableHint draws a glowing
// firefly there; FireflySwipeHint shows a recorded swipe path and lets play run while the player traces it.
// Made by the scene through the element factory; the scene holds the current one and drops it once answered.

#include "game/world/scene/SceneRoles.h"
#include "kaframework/visual/Particles.h"
#include "kaframework/visual/Timeline.h"

#include <vector>

class FlashAnimation;
class GameScene;

class TouchableHint : public SceneHint {
public:
    const char* className() const override { return "TouchableHint"; }
    virtual TouchableHint* initWith(float radius, Vector position, int hintAction);
    int handleTouchDown(float x, float y) override;
    int handleTouchMove(float x, float y) override;
    int handleTouchUp(float x, float y) override;
    bool inside(float x, float y) const;

    int action = TAP;
    float radius = 0;
    bool passedThrough = false;
    bool touchDown = false;
};

// Ten sparks thrown out of a firefly in every direction, fading within about a second; each burst is one start.
class HintParticles : public Particles {
public:
    // The sparks: quads 1 to 3 of the firefly picture.
    static constexpr int kResource = 98;
    static constexpr int kSparks = 10;
    const char* className() const override { return "HintParticles"; }
    // Null when the picture is not loaded.
    HintParticles* initWithPos(Vector position);
};

class FireflyTouchableHint : public TouchableHint, public TimelineDelegate {
public:
    static constexpr int kTreeResource = 9;
    // The visual's timelines: the swipe's loop, the tap's glow loop after its appearance, the passive mark.
    static constexpr int kSwipeTimeline = 1;
    static constexpr int kTapLoopTimeline = 2;
    static constexpr int kTapTimeline = 3;
    static constexpr int kPassiveTimeline = 6;
    const char* className() const override { return "FireflyTouchableHint"; }
    // angle: the swipe's direction in radians (swipe hints).
    FireflyTouchableHint* initWith(float radius, Vector position, float angle, int hintAction);
    // A swipe's loop plays again with a burst of sparks; a tap's appearance goes on to its glowing loop.
    void timelineFinished(Timeline* t) override;

    FlashAnimation* visual = nullptr;
    // A child; null without the sparks' picture.
    HintParticles* particles = nullptr;
};

class FireflySwipeHint : public FireflyTouchableHint {
public:
    // Steps of rest between two showings of the path, and seconds of rest after the player lifts the finger.
    static constexpr int kGapSteps = 59;
    static constexpr float kPauseAfterTouch = 0.5f;
    const char* className() const override { return "FireflySwipeHint"; }
    // The recorded path in screen coordinates with its steps; the firefly follows it in step time.
    FireflySwipeHint* initWith(GameScene* owner, const std::vector<SceneHintRequest::PathPoint>& swipe);
    void update(float dt) override;
    int handleTouchMove(float x, float y) override;
    int handleTouchUp(float x, float y) override;

    GameScene* scene = nullptr;
    std::vector<SceneHintRequest::PathPoint> path;
    int firstFrame = 0;
    int lastFrame = 0;
    int currentFrame = 0;
    float pause = 0;
};

// The factory's hint for a request of the scene (autoreleased), or null.
SceneHint* makeSceneHint(GameScene* scene, const SceneHintRequest& request);
