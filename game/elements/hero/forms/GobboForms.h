#pragma once
// What the hero keeps for its forms: the flight of the bird, the dive depth of the fish, the walk clock of the
// mouse, the ghost flag, and the running means of the water and of the velocity that the form rules and the
// abilities read. Plain data, one value inside the hero.

#include <array>
#include <cstddef>

class KaDictionary;

namespace gobbo {

// Means of the last 5, 14, 29 and 59 samples of one value, one sample a step.
class RunningMeans {
public:
    static constexpr std::size_t kSpans[] = {5, 14, 29, 59};

    void add(float value);
    // The mean of the last `span` samples (fewer while fewer were added; 0 before any); span one of kSpans.
    float mean(std::size_t span) const;
    void reset();

private:
    std::array<float, 59> samples{};
    std::size_t next = 0;
    std::size_t count = 0;
};

struct FormFields {
    // The bird's flight (design pixels, seconds).
    float startX = 0, startY = 0;
    float targetX = 0, targetY = 0;
    bool rising = false;
    bool reachedTarget = false;
    bool hitAbove = false;
    bool hitStaticAbove = false;
    bool slow = false;
    bool hoverStart = false;
    float flightTimer = 0;
    float correctionFromX = 0, correctionFromY = 0;
    float correctionToX = 0, correctionToY = 0;
    bool correctionPending = false;
    bool birdSpecialPlayed = false;
    // The fish.
    float diveDepth = 0;
    bool hovering = false;
    // The mouse.
    float walkTimer = 0;
    bool walking = false;
    // The ghost.
    bool ghost = false;
    // 1 for each step under water, 0 above; and the squared linear velocity and the vertical velocity.
    RunningMeans water;
    RunningMeans speed;
    RunningMeans verticalSpeed;
};

// The hero's numbers for its forms from "gobbo_design": these defaults where a key is missing, the shipped values in
// the bundle's design document.
struct FormDesign {
    float scaleToggled = 0.5f;
    // Design pixels.
    float hollowRadius = 100;
    float hollowYOffsetScale = 0;
    float walkingTimeout = 1;
    // Radians; the design says degrees.
    float walkingMaxSlope = 25 * kDegreesToRadians;
    float walkingSpeed = 3.14f;
    float walkingWalkFriction = 4;
    float walkingTorque = 1;
    float walkingIdleTorqueCoef = 0.1f;
    // In half-extents of the mouse body.
    float walkingWheelOffsetX = 1;
    float walkingWheelOffsetY = 1;
    float walkingMiddleWheelOffsetY = 2;
    float walkingWheelDensity = 1.13f;
    float flyingSpeed = 20;
    // Design pixels.
    float flyingHeight = 100;
    float flyingGravity = 0;
    float flyingDamping = 0.5f;
    float flyingUpDamping = 0.5f;
    float flyingSpeedThreshold = 0.33f;
    float flyingPumpMultiplier = 1;
    float diveSpeed = 0.5f;
    float diveGravityScale = 0;
    float diveLinearDamping = 0;
    float divePumpMult = 0.5f;
    float angularImpulseUnderwater = 1;
    // An empty list: the ghost collides with nothing.
    unsigned ghostCollisionMask = 0;
    // Metres.
    float ghostPushAsideRadius = 0.2f;

    static constexpr float kDegreesToRadians = 3.14159265f / 180;

    // A missing, negative or not-a-number value keeps the default with a log line.
    static FormDesign read(const KaDictionary* hero);
};

} // namespace gobbo
