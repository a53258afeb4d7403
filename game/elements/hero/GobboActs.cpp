// The hero's acts: the rules run every frame, those run when a clip of the view has finished, and the look toward a
// touch. Each rule starts its act on the current state view, which answers the act the hero is now in.

#include "game/elements/hero/Gobbo2.h"

#include "game/elements/hero/GobboView.h"
#include "game/elements/hero/wheelchair/Wheelchair.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/ElementDefs.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <cmath>

namespace gobbo {

namespace {

constexpr float kRadToDeg = 180 / b2_pi;
// How far from the middle of the screen the hero stands before it turns toward it (design pixels).
constexpr float kMiddleBand = 50;
// The fidget comes after 9 to 17 seconds of rest.
constexpr float kFidgetWait = 9;
constexpr uint32_t kFidgetSpread = 9;
// A body tilted further than this (degrees) has fallen over.
constexpr float kFallenAngle = 60;

float fidgetDelay() {
    return kFidgetWait + static_cast<float>(game_random::uniform(kFidgetSpread));
}

float designCentre() {
    return ScreenSizeMgr::SCREEN.x / 2;
}

} // namespace

float wholeDegrees(float radians) {
    float a = std::fmod(std::round(radians * kRadToDeg), 360.0f);
    if (a > 180) {
        a -= 360;
    } else if (a < -180) {
        a += 360;
    }
    return a;
}

void Senses::take(const b2Body* body, bool underWater, bool draggedByFlow) {
    if (body) {
        velocities.takeReadings(body);
    }
    water.ring[water.index] = underWater ? 1.0f : 0.0f;
    water.advance();
    flow.ring[flow.index] = draggedByFlow ? 1.0f : 0.0f;
    flow.advance();
}

Motion Senses::read(const b2Body* body) const {
    Motion m;
    m.v5 = velocities.linear.mean(0);
    m.v14 = velocities.linear.mean(1);
    m.v29 = velocities.linear.mean(2);
    m.v59 = velocities.linear.mean(3);
    m.w5 = velocities.angular.mean(0);
    m.w14 = velocities.angular.mean(1);
    m.w59 = velocities.angular.mean(3);
    m.water5 = water.mean(0);
    m.water59 = water.mean(1);
    m.flow29 = flow.mean(1);
    if (body) {
        m.speed = body->GetLinearVelocity().Length();
        m.angle = wholeDegrees(body->GetAngle());
    }
    return m;
}

HoleDesign HoleDesign::from(const KaDictionary* d) {
    HoleDesign h;
    h.radius = design::number(d, "hollow_radius", h.radius);
    h.mouseRadius = design::number(d, "mouse_hollow_radius", h.mouseRadius);
    h.tinyRadius = design::number(d, "tiny_hollow_radius", h.tinyRadius);
    h.yOffset = design::number(d, "hollow_y_offset", h.yOffset);
    h.mouseYOffset = design::number(d, "mouse_hollow_y_offset", h.mouseYOffset);
    return h;
}

} // namespace gobbo

void Gobbo2::initActs(KaDictionary* heroDesign) {
    using namespace gobbo;
    holes = HoleDesign::from(heroDesign);
    senses = Senses{};
    hovering = false;
}

void Gobbo2::actRules(const gobbo::Motion& m) {
    using namespace gobbo;
    const float centre = designCentre();
    const stateview::BaseStateView* shown = view ? view->currentView() : nullptr;
    const Act viewAct = shown ? shown->act : act;

    // Turn to the middle of the screen when resting still and upright.
    if (act == IDLE && state != MOUSE && environment == GROUND && viewAct == IDLE && m.v14.LengthSquared() < 0.04f &&
        std::fabs(m.w14) < 0.1f && std::fabs(m.angle) < 20) {
        if ((facingRight && x > centre + kMiddleBand) || (!facingRight && x < centre - kMiddleBand)) {
            doAction(TURN);
        }
    }

    // The mouth opens for a near candy and closes once it has gone; the gap between the two distances keeps it from
    // flickering at the edge.
    if (m.candyDistance < kMouthOpenDistance * levelScale) {
        if (act == TRAVEL) {
            doAction(TRAVEL_OPEN_MOUTH);
            mouthOpen = true;
        } else if ((act == IDLE || act == HOVER) && state != GHOST) {
            facingRight = x < m.candyX ? 1 : 0;
            doAction(OPEN_MOUTH);
            mouthOpen = true;
        }
    }
    if (act == OPEN_MOUTH && !eating && m.candyDistance > kMouthCloseDistance) {
        doAction(CLOSE_MOUTH);
        mouthOpen = false;
    } else if (act == TRAVEL_OPEN_MOUTH && m.candyDistance > kMouthCloseDistance) {
        doAction(TRAVEL_CLOSE_MOUTH);
        mouthOpen = false;
    }

    bool settled = !(act == OPEN_MOUTH && eating);
    // A roll ends once the spin has died down, short and long.
    if (settled && act == ROLL) {
        if (std::fabs(m.w5) < 0.1f && std::fabs(m.w59) < 0.1f) {
            doAction(IDLE);
        } else {
            settled = false;
        }
    }
    // Sliding down a slope along the body's own tilt.
    if (settled && act == IDLE && environment == GROUND) {
        const float heading = std::atan2(m.v5.y, m.v5.x) * kRadToDeg;
        float d = heading - m.angle;
        while (d > 170) {
            d -= 180;
        }
        while (d < -170) {
            d += 180;
        }
        if (heading > 10 && heading < 170 && std::fabs(heading - lastSlideAngle) > 15 &&
            m.v5.LengthSquared() > 0.025f && std::fabs(d) < 1) {
            lastSlideAngle = heading;
            const bool forward = (facingRight && m.v5.x > 0) || (!facingRight && m.v5.x < 0);
            doAction(forward ? SLIDE_LEFT : SLIDE_RIGHT);
        }
    }
    // Leaving the ground: thrown up or falling fast the same way for a while, dragged by a flow, or in a bubble.
    if (settled && (act == IDLE || act == TRAVEL) && environment == GROUND) {
        const bool thrown = (m.v5.y > 2 || m.v5.y < -3) && b2Dot(m.v5, m.v29) > 0;
        if (thrown || m.draggedByFlow || m.inBubble) {
            environment = AIR;
            doAction(IDLE);
            landed = false;
        }
    }

    // Landing, once the hero has touched the ground and stays there.
    if ((act == IDLE || act == OPEN_MOUTH) && environment == AIR && state != BIRD && landed &&
        std::fabs(m.v5.y) < 0.2f && std::fabs(m.v29.y) < 0.2f && m.flow29 < 0.2f && !m.inBubble) {
        environment = GROUND;
        doAction(IDLE);
    }
    if (act == CHEW && environment == AIR && state != TINY && m.flow29 < 0.2f && landed && std::fabs(m.v5.y) < 0.01f &&
        std::fabs(m.v59.y) < 0.1f) {
        environment = GROUND;
        doAction(CHEW);
    }

    // Standing up after a fall: a hole under the hero first, so that it has room to turn.
    if ((act == IDLE || act == OPEN_MOUTH) && environment == GROUND && state != DANGLING && m.speed < 0.05f &&
        std::fabs(m.angle) > kFallenAngle) {
        const bool mouse = state == MOUSE;
        const float radius = !fullSize ? holes.tinyRadius : mouse ? holes.mouseRadius : holes.radius;
        if (GameScene* s = getScene()) {
            s->makeHole(Vector(x, y - (mouse ? holes.mouseYOffset : holes.yOffset)), radius);
        }
        doAction(m.angle <= 0 ? STANDUP_LEFT : STANDUP_RIGHT);
    }
    if (act == CHEW && environment == GROUND && m.speed < 0.01f) {
        if (m.angle < -kFallenAngle) {
            doAction(STANDUP_LEFT);
        } else if (m.angle > kFallenAngle) {
            doAction(STANDUP_RIGHT);
        }
    }

    // Into and out of the water.
    if (m.water5 > 0.5f && (environment == GROUND || environment == AIR)) {
        if (act == TRAVEL_OPEN_MOUTH || act == OPEN_MOUTH || act == IDLE) {
            const Act next = act == IDLE ? DIVE : act;
            environment = WATER;
            doAction(next);
        }
    }
    if (m.water59 < 0.4f && m.water5 <= 0.8f && environment == WATER &&
        (act == TRAVEL_OPEN_MOUTH || act == OPEN_MOUTH || act == IDLE)) {
        environment = GROUND;
        doAction(act);
    }
}

void Gobbo2::facingAndFidget(float dt) {
    using namespace gobbo;
    if (view && (view->scaleX < 0) != (facingRight == 1)) {
        view->scaleX = -view->scaleX;
    }
    const stateview::BaseStateView* shown = view ? view->currentView() : nullptr;
    const Act viewAct = shown ? shown->act : act;
    if (viewAct != IDLE && viewAct != HOVER) {
        idleTimer = fidgetDelay();
        return;
    }
    idleTimer -= dt;
    if (idleTimer < 0) {
        doAction(WTF);
        idleTimer = fidgetDelay();
    }
}

void Gobbo2::onActFinished(gobbo::Act finished) {
    using namespace gobbo;
    const float centre = designCentre();
    const Act current = act;
    if (finished == CLOSE_MOUTH || current == TRAVEL_CLOSE_MOUTH) {
        if (eating) {
            doAction(CHEW);
            return;
        }
        if (x < centre - kMiddleBand) {
            facingRight = 1;
        } else if (x > centre + kMiddleBand) {
            facingRight = 0;
        }
        doAction(PUZZLE);
        if (act != PUZZLE) {
            doAction(IDLE);
            hovering = false;
        }
        return;
    }
    switch (finished) {
    case BUMP_VERTICAL:
    case BUMP_HORIZONTAL: {
        const b2Vec2 v5 = senses.velocities.linear.mean(0);
        const bool spinning = std::fabs(senses.velocities.angular.mean(0)) > 1 && v5.LengthSquared() > 0.25f;
        doAction(spinning ? ROLL : IDLE);
        return;
    }
    case STANDUP_LEFT:
    case STANDUP_RIGHT:
        if (!eating && !mouthOpen) {
            doAction(STANDUP);
        }
        standUp();
        return;
    case TURN:
    case TURN_OPEN_MOUTH:
        facingRight = facingRight ? 0 : 1;
        if (view) {
            view->scaleX = facingRight ? -1 : 1;
        }
        doAction(finished == TURN ? IDLE : TRAVEL_OPEN_MOUTH);
        return;
    case STANDUP_ROTATION:
        rotationFollowsBody = true;
        if (mouthOpen) {
            act = OPEN_MOUTH;
            printTrace();
        } else if (!eating) {
            doAction(IDLE);
        }
        return;
    case PUZZLE:
        doAction(IDLE);
        hovering = false;
        return;
    case STANDUP:
    case DIVE:
    case GREETENG:
    case EXCITE:
    case SLIDE_LEFT:
    case SLIDE_RIGHT:
    case PUNCH:
    case LOOK_UP:
    case LOOK_LEFT:
    case LOOK_RIGHT:
    case LOOK_DOWN:
        doAction(IDLE);
        return;
    default:
        break;
    }
    if (current == HOVER_END) {
        doAction(IDLE);
    } else if (current == HOVER_START) {
        doAction(HOVER);
    } else if (current == BIRD_SPECIAL) {
        doAction(IDLE);
    }
}

void Gobbo2::standUp() {
    using namespace gobbo;
    if (!body || !world) {
        return;
    }
    const float former = wholeDegrees(body->GetAngle());
    const b2Vec2 from = body->GetWorldCenter();
    const b2Vec2 gravity = world->GetGravity();
    float g = b2_pi;
    // A ray of no length would trip Box2D: without gravity there is no ground to stand on.
    if (gravity.LengthSquared() > 0) {
        RayCastCallback ray(GameBody::Hero);
        world->RayCast(&ray, from, from + gravity);
        if (ray.hit) {
            rotationFollowsBody = false;
            g = std::atan2(ray.hitNormal.x, ray.hitNormal.y);
        }
    }
    body->SetAngularVelocity(0);
    body->SetLinearVelocity(b2Vec2(0, 0));
    body->SetTransform(body->GetPosition(), b2_pi - g);
    // Upright again, the mouse stands on its wheels: pulled in, they let it roll back over onto its back.
    if (wheelchair) {
        wheelchair->pullOut();
    }
    if (!view || view->standupTimeline < 0) {
        return;
    }
    Timeline* turn = view->getTimeline(view->standupTimeline);
    Track* track = turn ? turn->getTrack(TRACK_ROTATION) : nullptr;
    if (track && track->count() > 1) {
        track->keyFrames[1].value.v[0] = -former;
    }
    view->playTimeline(view->standupTimeline);
}

bool Gobbo2::processTouchUp(float tx, float ty, int) {
    using namespace gobbo;
    GameScene* s = getScene();
    if (s && s->camera) {
        lookAt(s->camera->screenToLevel(Vector(tx, ty)));
    }
    return false;
}

void Gobbo2::lookAt(const Vector& point) {
    using namespace gobbo;
    if (environment != GROUND || act != IDLE) {
        return;
    }
    float l = std::atan2(point.y - y, point.x - x) * kRadToDeg - rotation + 90;
    l = std::fmod(std::fmod(l, 360.0f) + 360.0f, 360.0f);
    if (facingRight) {
        l = 360 - l;
    }
    if (l < 30 || l > 330) {
        doAction(LOOK_UP);
    } else if (l > 60 && l < 120) {
        doAction(LOOK_RIGHT);
    } else if (l > 150 && l < 210) {
        doAction(LOOK_DOWN);
    } else if (l > 240 && l < 300) {
        doAction(LOOK_LEFT);
    }
}
