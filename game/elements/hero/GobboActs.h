#pragma once
// What the hero's act rules read of the world each frame. Senses keeps the running means of the hero's body and
// surroundings; Motion is one frame's reading of them, the nearest candy and the holders (flow, bubble). The rules
// themselves are Gobbo2's (GobboActs.cpp) and read only a Motion and the hero's own fields, so a test can hand
// them any situation.

#include "game/world/scene/CollisionEffects.h"
#include "kaframework/ios/MovingAverage.h"

#include <box2d/b2_math.h>

#include <cfloat>

class b2Body;
class KaDictionary;

namespace gobbo {

struct Motion {
    // Means of the body's linear velocity (metres per second, y down) over 5, 14, 29 and 59 readings.
    b2Vec2 v5{0, 0}, v14{0, 0}, v29{0, 0}, v59{0, 0};
    // Means of the angular velocity (radians per second) over 5, 14 and 59 readings.
    float w5 = 0, w14 = 0, w59 = 0;
    // Shares of the last 5 and 59 frames spent under water, and of the last 29 dragged by a flow.
    float water5 = 0, water59 = 0, flow29 = 0;
    // The body's speed (metres per second) and angle (whole degrees, -180..180).
    float speed = 0;
    float angle = 0;
    bool draggedByFlow = false;
    bool inBubble = false;
    // Design pixels: the nearest candy's distance (FLT_MAX without one) and x.
    float candyDistance = FLT_MAX;
    float candyX = 0;
};

struct Senses {
    AVEvaluator velocities;
    math_util::mavg<float, 5, 59> water;
    math_util::mavg<float, 5, 29> flow;

    void take(const b2Body* body, bool underWater, bool draggedByFlow);
    // The means as they stand, with the body's own speed and angle.
    Motion read(const b2Body* body) const;
};

// The hole a fallen hero cuts under itself before it stands up (design pixels), from "gobbo_design".
struct HoleDesign {
    float radius = 100;
    float mouseRadius = 100;
    float tinyRadius = 150;
    float yOffset = 0;
    float mouseYOffset = 0;

    static HoleDesign from(const KaDictionary* design);
};

// The body angle in whole degrees, brought into -180..180.
float wholeDegrees(float radians);

} // namespace gobbo
