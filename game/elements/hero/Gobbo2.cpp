/*
 * Runs the hero: builds its body and view from the level node and the designs, lets it eat the
 * candy, answers knocks, taps and ropes, and reports win or loss to the scene. Contacts arrive
 * between updates: begin does the eating, pre-solve keeps candy from pushing the hero, post-solve
 * turns ground impulses into bumps and punches. update() refreshes the senses, finds the nearest
 * candy, tests for a loss and then runs the form, act and facing rules. All these paths share
 * state, environment and act, and request acts through doAction(); eating, won and failed guard
 * the outcomes.
 */
#include "game/elements/hero/Gobbo2.h"

#include "game/elements/hero/GobboView.h"
#include "game/elements/hero/rays/GobboEatingRays.h"
#include "game/elements/hero/wheelchair/Wheelchair.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/LevelCost.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"

#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

bool Gobbo2::greetingRequested = false;

namespace {

constexpr float kTapRadius = 50;
// The kind 0x200 is matched along with the candies, but handleBeginCollision() only disables its
// contact and eats nothing.
constexpr GameBodyType kEdible = GameBody::Candy | GameBody::WalkingCandy | 0x200;
constexpr GameBodyType kGround = GameBody::LevelPolygon | GameBody::ModifiableTerrain | GameBody::SurfaceObject;

// A wheel counts by its kind alone, so the wheelchair eats and gets knocked for the hero. The
// object may be null.
bool isHeroPart(const SingleBodyObject* object, const Gobbo2* hero) {
    return object == hero || (object && object->kind == GameBody::WheelchairWheel);
}

// The polygon's coordinates scaled, written back in six significant digits; a circle's radius scaled alike.
void scalePolygon(KaDictionary* design, float scale) {
    KaString* polygon = design::text(design, "polygon");
    // The radius is scaled only for a design without a polygon; where both are given, the polygon
    // alone changes.
    if (scale != 1 && !polygon && design::text(design, "radius")) {
        design::setNumber(design, "radius", design::number(design, "radius", 0) * scale);
    }
    if (!polygon || scale == 1) {
        return;
    }
    // The polygon is a flat comma-separated list, and x and y are scaled alike: "10,-20.5" at
    // scale 1.5 becomes "15,-30.75".
    std::stringstream in(polygon->getUtf8());
    std::string item, out;
    while (std::getline(in, item, ',')) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", std::strtof(item.c_str(), nullptr) * scale);
        if (!out.empty()) {
            out += ',';
        }
        out += number;
    }
    design::setText(design, "polygon", out.c_str());
}

} // namespace

namespace gobbo {

// The value is the index into the table, so the names must stand in the enum's order and the limit
// must grow with them.
const char* stateName(int s) {
    static const char* names[] = {"PLAIN", "TINY", "MOUSE", "BIRD", "DRAGON", "FISH", "GHOST", "DANGLING"};
    return s >= 0 && s < 8 ? names[s] : "WTF";
}

const char* environmentName(int e) {
    static const char* names[] = {"GROUND", "AIR", "WATER"};
    return e >= 0 && e < 3 ? names[e] : "WTF";
}

// "WTF" is both the name of act 1 and the answer for a number outside the table, so a trace line
// showing it does not tell the two apart.
const char* actName(int a) {
    static const char* names[] = {"IDLE",
                                  "WTF",
                                  "OPEN_MOUTH",
                                  "CLOSE_MOUTH",
                                  "CHEW",
                                  "TURN",
                                  "ROLL",
                                  "SLIDE_LEFT",
                                  "SLIDE_RIGHT",
                                  "STANDUP_LEFT",
                                  "STANDUP_RIGHT",
                                  "STANDUP",
                                  "STANDUP_ROTATION",
                                  "DIVE",
                                  "BUMP_VERTICAL",
                                  "BUMP_HORIZONTAL",
                                  "PUNCH",
                                  "PUZZLE",
                                  "EXCITE",
                                  "GREETENG",
                                  "LOOK_UP",
                                  "LOOK_LEFT",
                                  "LOOK_RIGHT",
                                  "LOOK_DOWN",
                                  "FAIL",
                                  "TRAVEL",
                                  "TRAVEL_OPEN_MOUTH",
                                  "TRAVEL_CLOSE_MOUTH",
                                  "TURN_OPEN_MOUTH",
                                  "UP"};
    return a >= 0 && a < 30 ? names[a] : "WTF";
}

} // namespace gobbo

Gobbo2* Gobbo2::alloc() {
    return kaAlloc<Gobbo2>();
}

void Gobbo2::dealloc() {
    // The hero leaves the contact listener before anything is torn down, so no contact can reach
    // it half destroyed.
    ContactListener& listener = ContactListener::instance();
    listener.removeContactBeginDelegate(this);
    listener.removeContactPreSolveDelegate(this);
    listener.removeContactPostSolveDelegate(this);
    listener.removeContactEndDelegate(this);
    wheelchair = nullptr;
    releaseAndNull(bodyDesign);
    birdDesign = mouseDesign = fishDesign = nullptr;
    delegates.clear();
    // The view may outlive the hero in someone's hands: it must not call back into a freed hero.
    if (view) {
        view->actCallback = nullptr;
        view = nullptr;
    }
    // Through the scene: a hero kept alive past its scene must not reach the scene's freed listener set.
    if (GameScene* s = getScene(); s && gestureManager == &s->input.gestureManager) {
        s->input.gestureManager.erase(this);
    }
    gestureManager = nullptr;
    SceneHero::dealloc();
}

// The level gives the scale in whole percent: "85" is 0.85, and a missing one is 1. Only a circle
// reports a radius; other shapes give 0 and are judged by the scale alone. Both results are
// written even when the answer is false, and initWith() logs them.
bool Gobbo2::hasSize(KaDictionary* attributes, float* scale, float* radius) {
    *scale =
        design::text(attributes, "scale") ? static_cast<float>(design::integer(attributes, "scale", 100)) / 100 : 1.0f;
    KaDictionary* design = MasterGameDesign::designCopyFor("gobbo");
    if (!design) {
        design = KaDictionary::create();
    }
    // The node's entries go over the design's, so a level may change the shape or the radius of
    // its hero.
    design->addEntriesFromDictionary(attributes);
    const bool circle = design::is(design, "shapeType", "circle");
    *radius = circle ? *scale * design::number(design, "radius", 0) : 0;
    // A zero as a negative size.
    return *scale > 0 && (!circle || *radius > 0);
}

KaDictionary* Gobbo2::formDesignFor(const char* form, KaDictionary* attributes) {
    // The plain form gets a design even when the document has none, because the hero cannot start
    // without a body; the other forms answer null.
    const bool always = std::string(form) == "gobbo";
    if (!always && !MasterGameDesign::designCopyFor(form)) {
        return nullptr;
    }
    KaDictionary* design = MasterGameDesign::designUnder(form, attributes);
    design::setText(design, "normalizeShape", "true");
    return design;
}

// Counts every entry of kFormDesigns and not just the starting form, since the hero may change
// form during play.
void Gobbo2::addCost(LevelCost& cost, KaDictionary* attributes) {
    for (const char* form : kFormDesigns) {
        addBodyCost(cost, formDesignFor(form, attributes));
    }
}

Gobbo2* Gobbo2::initWith(GameScene* s, KaDictionary* attributes, GestureManager* gestures) {
    if (!s || !SingleBodyObject::initWith(s->world, 0)) {
        return nullptr;
    }
    scene = s;
    gestureManager = gestures;
    if (gestureManager) {
        gestureManager->insert(this);
    }
    // Every form's body takes the node's attributes (its position and the like) over the form's design.
    // A form whose design the document lacks has none: taking that form then keeps the body.
    retainInto(bodyDesign, formDesignFor("gobbo", attributes));
    birdDesign = formDesignFor("gobbo_bird", attributes);
    mouseDesign = formDesignFor("gobbo_mouse", attributes);
    fishDesign = formDesignFor("gobbo_fish", attributes);
    // Set before createBody(), which measures bodyHeight only for a full-size hero.
    fullSize = 1;
    float radius = 0;
    if (!hasSize(attributes, &levelScale, &radius)) {
        KaLog::warning("Gobbo: a hero of scale %g and radius %g is no hero; it is not built",
                       static_cast<double>(levelScale), static_cast<double>(radius));
        return nullptr;
    }
    createBody(s->world, bodyDesign, levelScale);
    if (!body) {
        return nullptr;
    }
    printTrace();
    KaDictionary* heroDesign = MasterGameDesign::designCopyFor("gobbo_design");
    formDesign = gobbo::FormDesign::read(heroDesign);
    initActs(heroDesign);
    view = gobbo::View::create(heroDesign ? heroDesign : KaDictionary::create());
    if (!view) {
        return nullptr;
    }
    view->setAnchors(HCENTER | VCENTER);
    attachVisualElement(view);
    fitView();
    // The request is static and is used up by the next hero built. The greeting waits half a
    // second and is dropped if the hero is by then busy or off the ground.
    if (greetingRequested) {
        greetingRequested = false;
        scheduleCommand(0.5f, [this] {
            if (act == gobbo::IDLE && environment == gobbo::GROUND) {
                doAction(gobbo::GREETENG);
            }
        });
    }
    // A hero placed in the left half of the screen faces right, and one in the right half faces
    // left; a scaleX of -1 is the right-facing picture.
    const bool leftHalf = x < ScreenSizeMgr::SCREEN.x / 2;
    view->scaleX = leftHalf ? -1 : 1;
    facingRight = leftHalf ? 1 : 0;
    kind = GameBody::Hero;
    // First in every list: the eat rule must see a candy before anyone else handles the contact.
    ContactListener& listener = ContactListener::instance();
    listener.prependContactBeginDelegate(this);
    listener.prependContactPreSolveDelegate(this);
    listener.prependContactPostSolveDelegate(this);
    listener.prependContactEndDelegate(this);
    lastSlideAngle = FLT_MAX;
    state = gobbo::PLAIN;
    environment = gobbo::GROUND;
    act = gobbo::IDLE;
    // Set before the first act, so that its end is reported too. The callback holds a bare pointer
    // to the hero, which is why dealloc() clears it.
    view->actCallback = [this](gobbo::Act finished) { onActFinished(finished); };
    doAction(gobbo::IDLE);
    failed = false;
    won = false;
    s->cheesyPathActive = false;
    // Between 9 and 17, so that heroes do not all fidget at the same moment.
    idleTimer = 9 + static_cast<float>(game_random::uniform(9));
    return this;
}

// Serves both the first build and a later change of body. When a body exists, its position, angle
// and velocity are read before it is destroyed and given to the new one, so the hero goes on
// moving from the same place.
void Gobbo2::createBody(b2World* w, KaDictionary* design, float scale) {
    if (!w || !design) {
        return;
    }
    b2Vec2 position(0, 0), velocity(0, 0);
    float angle = 0;
    const bool rebuilt = body != nullptr;
    if (rebuilt) {
        position = body->GetPosition();
        angle = body->GetAngle();
        velocity = body->GetLinearVelocity();
        destroyB2Body();
    }
    // Scaling rewrites the dictionary, so it works on a copy; on the kept design a scale of 0.8
    // would become 0.64 at the second build.
    KaDictionary* copy = KaDictionary::dictionaryWithDictionary(design);
    scalePolygon(copy, scale);
    b2Body* made = createBodyFor(w, copy, nullptr);
    if (!made) {
        return;
    }
    if (rebuilt) {
        made->SetTransform(position, angle);
        made->SetLinearVelocity(velocity);
        if (velocity.LengthSquared() > 0) {
            made->SetAwake(true);
        }
    }
    // A bullet body gets continuous collision against other moving bodies too, so that a fast
    // candy and the hero do not pass through each other within a step.
    made->SetBullet(true);
    attachB2Body(made);
    // A tiny hero leaves bodyHeight at its last full-size value.
    if (fullSize) {
        b2AABB box;
        bool any = false;
        for (b2Fixture* f = made->GetFixtureList(); f; f = f->GetNext()) {
            const b2AABB& a = f->GetAABB(0);
            // The union starts from the first fixture's box, because a b2AABB made without values
            // holds nothing meaningful to merge with.
            box = any ? b2AABB{b2Min(box.lowerBound, a.lowerBound), b2Max(box.upperBound, a.upperBound)} : a;
            any = true;
        }
        bodyHeight = any ? box.upperBound.y - box.lowerBound.y : 0;
    }
}

KaDictionary* Gobbo2::getDesignCopy() {
    return MasterGameDesign::designCopyFor("gobbo");
}

void Gobbo2::printTrace() const {
    // A developer trace: the log's debug level, off unless asked for.
    KaLog::debug("Gobbo: %s %s %s", gobbo::stateName(state), gobbo::environmentName(environment), gobbo::actName(act));
}

// The state view of the current form has the last word and may answer with another act, so after
// the call act need not equal newAct. Without a view the request is taken as it is.
void Gobbo2::doAction(gobbo::Act newAct) {
    gobbo::stateview::BaseStateView* current = view ? view->currentView() : nullptr;
    act = current ? current->doAction(newAct, environment) : newAct;
    printTrace();
}

// Dead candy passes through the hero. Edible candy is eaten once: it leaves its bubble, is told
// where it was eaten, the scene is notified, the mouth closes and the win is scheduled.
bool Gobbo2::handleBeginCollision(SingleBodyObject* first, SingleBodyObject* second, b2Contact* contact) {
    if (!body || !body->IsEnabled()) {
        return false;
    }
    if ((first->kind & GameBody::DeadCandy) && isHeroPart(second, this)) {
        contact->SetEnabled(false);
        return true;
    }
    if (!(first->kind & kEdible) || !isHeroPart(second, this)) {
        return false;
    }
    contact->SetEnabled(false);
    // A second candy touched while the hero is eating passes through it uneaten.
    if ((first->kind & 0x200) || eating) {
        return true;
    }
    GameScene* s = getScene();
    if (SceneBubble* candysBubble = first->holdingBubble) {
        if (!fullSize) {
            // The tiny hero takes the candy's place in its bubble, leaving its own.
            if (SceneBubble* own = holdingBubble; own && own != candysBubble) {
                own->dropHoldee(false, false);
                if (s) {
                    s->scheduleRemoveGameObject(own);
                }
            }
            candysBubble->swapTo(this);
        } else {
            candysBubble->dropHoldee(true, false);
        }
    }
    // These kind bits are what makes the cast to SceneCandy valid.
    if (first->kind & (GameBody::Candy | GameBody::WalkingCandy)) {
        static_cast<SceneCandy*>(first)->eatenAt(body->GetPosition());
    }
    if (s) {
        s->onCandyAte(first);
    }
    eating = true;
    GobboEatingRays::burstAt(s, x, y);
    doAction(gobbo::CLOSE_MOUTH);
    if (s) {
        s->onCandyEat();
    }
    // The win comes kWinDelay later and is checked again at that time, since the level may have
    // finished in between. With runningCommands set, no win is scheduled here.
    if (!runningCommands) {
        scheduleCommand(kWinDelay, [this] {
            GameScene* sc = getScene();
            if (sc && !sc->levelFinished && !won) {
                won = true;
                sc->onGameWon();
            }
        });
    }
    return true;
}

// Box2D enables a contact again at every step, so what the begin handler disabled has to be
// disabled here each time while the two still touch.
bool Gobbo2::handlePreSolveCollision(SingleBodyObject* first, SingleBodyObject* second, b2Contact* contact) {
    if (((first->kind & GameBody::DeadCandy) || (first->kind & kEdible)) && isHeroPart(second, this)) {
        contact->SetEnabled(false);
        return true;
    }
    return false;
}

bool Gobbo2::handlePostSolveCollision(SingleBodyObject* first, SingleBodyObject* second, b2Contact* contact,
                                      const b2ContactImpulse* impulse) {
    if (isDraggedByFlow()) {
        return true;
    }
    if ((first->kind & GameBody::DeadCandy) && isHeroPart(second, this)) {
        contact->SetEnabled(false);
        return true;
    }
    if (!(first->kind & kGround) || !isHeroPart(second, this) || !body) {
        return false;
    }
    // Set by any touch of the ground, before the impulse is weighed, so even the softest one
    // counts as landing.
    landed = true;
    const float n = impulse ? impulse->normalImpulses[0] : 0;
    // The raw impulse n is compared with most thresholds and sets the volume, while the capped m
    // sets how far the picture is squashed; a very hard hit does not deform it further.
    const float m = std::min(n, 0.5f);
    const float a = gobbo::wholeDegrees(body->GetAngle());
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // World y grows downwards, so a smaller y means that the contact lies above the hero's centre.
    const bool above = manifold.points[0].y < body->GetWorldCenter().y;
    if (first->kind == GameBody::LevelPolygon && first->body && first->body->GetType() == b2_dynamicBody &&
        !underWater) {
        // An idle hero that is not in the air reacts to a moving polygon only when hit from above,
        // with a punch; being pushed from the side or carried leaves it idle.
        if (act == gobbo::IDLE && environment != gobbo::AIR) {
            if (above && n > 0.06f) {
                doAction(gobbo::PUNCH);
                // Volume is proportional to the impulse: 0.16 plays at half, and 0.32 at 1.
                bumpSound(kBumpSound, n / 0.32f);
                return true;
            }
            return false;
        }
        // Idle here means idle in the air, as the other case has returned above. An impulse over
        // 0.08 counts as a landing and puts the hero on the ground.
        if (act == gobbo::ROLL || act == gobbo::IDLE) {
            if (n <= 0.08f) {
                return false;
            }
            environment = gobbo::GROUND;
            bump(gobbo::BUMP_DOWN, m);
            doAction(gobbo::BUMP_VERTICAL);
            bumpSound(kBumpRollSound, 1);
            return true;
        }
        return false;
    }
    if (state == gobbo::BIRD || underWater) {
        return false;
    }
    if (act == gobbo::IDLE) {
        // Only a hard landing within 19 degrees of upright shows a bump. With the cap on m, the
        // amount is at most 0.7.
        if (std::fabs(a) > 19 || n <= 0.35f) {
            return false;
        }
        environment = gobbo::GROUND;
        bump(gobbo::BUMP_DOWN, 1.4f * m);
        doAction(gobbo::BUMP_VERTICAL);
        bumpSound(kBumpSound, n / 0.32f);
        return true;
    }
    if ((act == gobbo::ROLL || act == gobbo::SLIDE_LEFT || act == gobbo::SLIDE_RIGHT) && m > 0.2f) {
        bumpSound(kBumpRollSound, 1);
        environment = gobbo::GROUND;
        const b2Vec2 d = manifold.points[0] - body->GetWorldCenter();
        // The contact's direction in the hero's own frame, where 0 is its feet. Upright, a hit
        // from below gives 0, from the right 90, from above 180 and from the left 270. Turned by
        // 90 degrees, a hit from below gives 90, its right side. Adding 720 keeps the value
        // positive, since fmod keeps the sign of its input.
        float e = std::fmod(a + 90 - std::atan2(d.y, d.x) * 180 / 3.14159265f + 720, 360.0f);
        gobbo::BumpDirection direction = gobbo::BUMP_DOWN;
        if (e > 120 && e < 240) {
            direction = gobbo::BUMP_UP;
        } else if (e >= 60 && e <= 120) {
            direction = gobbo::BUMP_RIGHT;
        } else if (e >= 240 && e <= 300) {
            direction = gobbo::BUMP_LEFT;
        }
        bump(direction, m);
        // The side picks the squash axis: left and right share the horizontal act, up and down the
        // vertical one.
        doAction(direction == gobbo::BUMP_LEFT || direction == gobbo::BUMP_RIGHT ? gobbo::BUMP_HORIZONTAL
                                                                                 : gobbo::BUMP_VERTICAL);
    }
    return false;
}

void Gobbo2::bumpSound(int sound, float volume) {
    // The other forms have no voice of their own for a knock.
    if (state == gobbo::PLAIN) {
        playSound(sound, 0, volume);
    }
}

void Gobbo2::bump(gobbo::BumpDirection direction, float amount) {
    if (gobbo::stateview::BaseStateView* current = view ? view->currentView() : nullptr) {
        current->setBumpImpulse(direction, amount);
    }
}

void Gobbo2::onSingleTap(float tx, float ty, int) {
    GameScene* s = getScene();
    if (!s || !s->camera || !tapHandler || holdingBubble) {
        return;
    }
    // Taps come in screen coordinates and the hero stands in level ones, so the camera converts
    // before the distance is measured. The handler also gets level coordinates.
    const Vector level = s->camera->screenToLevel(Vector(tx, ty));
    if (std::hypot(level.x - x, level.y - y) <= kTapRadius) {
        tapHandler(level.x, level.y);
    }
}

void Gobbo2::onAttachedToRope(SceneRope* rope) {
    SingleBodyObject::onAttachedToRope(rope);
    if (!rope || !view) {
        return;
    }
    // A second rope finds the hero already dangling; storing that state would lose the form to go
    // back to.
    if (state != gobbo::DANGLING) {
        formBeforeRope = state;
    }
    state = view->setState(gobbo::DANGLING);
    environment = gobbo::GROUND;
    doAction(gobbo::IDLE);
}

void Gobbo2::onDetachedFromRope(SceneRope* rope) {
    SingleBodyObject::onDetachedFromRope(rope);
    // A form taken while hanging (its transformation cut the ropes) stays.
    if (!rope || ropeCount > 0 || state != gobbo::DANGLING || !view) {
        return;
    }
    // The body is still the form's: a tiny or winged hero let go looks like one again.
    state = view->setState(formBeforeRope);
    formBeforeRope = gobbo::PLAIN;
    environment = gobbo::GROUND;
    doAction(gobbo::IDLE);
}

// The largest half-side of any single fixture's box, in design pixels; fixtures are not joined
// into one box. Boxes 2 by 3 and 1 by 1 give 1.5 before conversion. Without a body it is 0.
float Gobbo2::bodyRadius() const {
    float radius = 0;
    for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext()) {
        const b2AABB& box = f->GetAABB(0);
        const b2Vec2 half = 0.5f * (box.upperBound - box.lowerBound);
        radius = std::max(radius, std::max(half.x, half.y));
    }
    return toDesign(radius);
}

void Gobbo2::fitView() {
    if (view) {
        view->fitToBody(bodyRadius());
    }
}

bool Gobbo2::isDrawnAt(const Vector& levelPoint) const {
    if (!body || !visible) {
        return false;
    }
    return std::hypot(levelPoint.x - x, levelPoint.y - y) <= kDrawnReach * bodyRadius();
}

// Excitement must not interrupt a mouth that is opening or closing, or an eating hero.
void Gobbo2::excite(bool) {
    if (!eating && act != gobbo::OPEN_MOUTH && act != gobbo::CLOSE_MOUTH) {
        doAction(gobbo::EXCITE);
    }
}

// Reacts to the first loss only. The failing act starts at once, and the scene hears of the loss
// kLossDelay later, so that the act can be seen.
void Gobbo2::candyLost() {
    if (act == gobbo::FAIL || failed) {
        return;
    }
    doAction(gobbo::FAIL);
    failed = true;
    if (!runningCommands) {
        scheduleCommand(kLossDelay, [this] {
            if (GameScene* s = getScene()) {
                s->onGameLost();
            }
        });
    }
}

void Gobbo2::draw() {
    if (!visible) {
        return;
    }
    preDraw();
    postDraw();
}

bool Gobbo2::outOfSight() const {
    GameScene* s = getScene();
    const b2AABB box = getWorldAABB(body);
    // Written as a negated comparison so that a box with NaN bounds takes this way out too.
    if (!(box.lowerBound.x <= box.upperBound.x)) {
        // No fixture: nothing is drawn where a body is not.
        return false;
    }
    // The view is drawn at the body's size: the body's box is the drawn one, taken to the screen by the camera.
    Vector lo = toDesign(box.lowerBound);
    Vector hi = toDesign(box.upperBound);
    if (s && s->camera) {
        lo = s->camera->levelToScreen(lo);
        hi = s->camera->levelToScreen(hi);
    }
    const float left = -SCREEN_OFFSET.x;
    const float top = -SCREEN_OFFSET.y;
    const float right = ScreenSizeMgr::SCREEN.x + SCREEN_OFFSET.x;
    const float bottom = ScreenSizeMgr::SCREEN.y + SCREEN_OFFSET.y;
    // Out of sight means wholly past one edge of the screen widened by SCREEN_OFFSET on each side.
    // Taking the larger and smaller of both corners makes their order after the camera irrelevant.
    return std::max(lo.x, hi.x) < left || std::min(lo.x, hi.x) > right || std::max(lo.y, hi.y) < top ||
           std::min(lo.y, hi.y) > bottom;
}

bool Gobbo2::restsOutOfSight(float dt) {
    // Held a while: a hero thrown past the screen's edge is still for a moment at the top of its way.
    const bool atRest = body->GetType() == b2_staticBody || !body->IsAwake() ||
                        body->GetLinearVelocity().LengthSquared() < kRestingSpeedSquared;
    // The time adds up only while the hero is both at rest and unseen; one frame of movement or
    // visibility starts it again from 0. The caller has to make sure that there is a body.
    outOfSightRest = atRest && outOfSight() ? outOfSightRest + dt : 0;
    return outOfSightRest >= kOutOfSightRestTime;
}

void Gobbo2::update(float dt) {
    SingleBodyObject::update(dt);
    GameScene* s = getScene();
    if (!s || !body) {
        return;
    }
    senses.take(body, isUnderWater(), isDraggedByFlow());
    // With no candy body left the distance stays FLT_MAX, while nearestCandyX keeps its last
    // value.
    nearestCandyDistance = FLT_MAX;
    for (SceneCandy* candy : *s->objects.candies) {
        if (candy->body) {
            const float d = toDesign((candy->body->GetWorldCenter() - body->GetWorldCenter()).Length());
            if (d < nearestCandyDistance) {
                nearestCandyDistance = d;
                nearestCandyX = toDesign(candy->body->GetWorldCenter().x);
            }
        }
    }
    // Lost either by leaving the level by the margin or by resting unseen for long enough. The
    // second test is skipped for an eating hero, whose win may still be on its way. The order
    // matters: restsOutOfSight() advances its timer when called, so it runs only when nothing
    // before it has decided.
    if (!won && !failed &&
        (isOutOfScreen(kOutOfScreenMargin, static_cast<int>(s->levelSize.x), static_cast<int>(s->levelSize.y)) ||
         (!eating && restsOutOfSight(dt)))) {
        s->onGameLost();
        playSound(game_random::uniform(2) ? kLossSoundB : kLossSoundA);
        failed = true;
    }
    updateForm(dt);
    // Read after updateForm(), so that the motion describes the body as the form rules left it.
    gobbo::Motion motion = senses.read(body);
    motion.draggedByFlow = isDraggedByFlow();
    motion.inBubble = holdingBubble != nullptr;
    motion.candyDistance = nearestCandyDistance;
    motion.candyX = nearestCandyX;
    actRules(motion);
    facingAndFidget(dt);
}

// The request is static and outlives any hero, so a reset has to clear it; otherwise a greeting
// asked for earlier would go to the first hero built afterwards.
PROCESS_HOOK_RESET(ProcessHook::HeroGreeting, [] { Gobbo2::greetingRequested = false; })
