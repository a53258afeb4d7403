/*
 * Drives the boss from update(): it reads the body's recent velocities, then steps a state machine
 * that picks the clips, pulls the candies and stands the body up. The transitions hold the
 * one-time effects, such as sounds, end effects and giving the candies their own damping back.
 * Contacts come in from the physics world and lead to the caught state, while leaving the screen
 * leads to removal. stateTime is shared by both magnet states and measures their intervals.
 * initWith must build the views and the body before the states, whose handlers use both.
 */
#include "game/elements/boss/Magnetron.h"

#include "game/elements/bubble/Bubble.h"
#include "game/elements/candy/Candy.h"
#include "game/resources/ElementNames.h"
#include "game/resources/SceneConstants.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameRandom.h"
#include "game/world/state/GameState.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kBossPi = 3.14159265f;

// The closest ground under the boss, skipping what it passes through.
class BossGroundCallback : public b2RayCastCallback {
public:
    explicit BossGroundCallback(GameBodyType own) : own_(own) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2& n, float fraction) override {
        const SingleBodyObject* object = SingleBodyObject::objectOf(fixture->GetBody());
        // Returning -1 tells Box2D to ignore this fixture and go on, so bodies without an object,
        // the boss's own kind and sensors do not count as ground.
        if (!object || (object->kind & own_) != 0 || fixture->IsSensor()) {
            return -1;
        }
        normal = n;
        hit = true;
        // Returning the fraction shortens the ray to this hit. Fixtures are not reported in order
        // of distance, so this is what makes the last stored normal the nearest one.
        return fraction;
    }
    b2Vec2 normal{0, 0};
    bool hit = false;

private:
    GameBodyType own_;
};

// A missing tree or part is passed over, so incomplete artwork does not stop the boss from being
// built.
void makeAdditive(FlashAnimation* tree, KaString* part, int8_t mode) {
    if (BaseElement* e = tree ? tree->getChildWithName(part) : nullptr) {
        e->blendingMode = mode;
    }
}

// A clamped value and whether it had to be.
bool clampBoss(float& v, float low, float high) {
    // NaN and both infinities become the low bound, since clamping NaN would keep it NaN. A NaN
    // also differs from any kept value, so it is reported as changed. A magnetism of 200000
    // becomes 100000 and gives true.
    const float kept = std::isfinite(v) ? std::clamp(v, low, high) : low;
    const bool changed = kept != v;
    v = kept;
    return changed;
}

} // namespace

Magnetron* Magnetron::alloc() {
    return kaAlloc<Magnetron>();
}

// Starts from the general boss design and lays this boss's own merged values on top, so the
// level's settings win.
KaDictionary* Magnetron::getDesignCopy() {
    KaDictionary* copy = MasterGameDesign::designCopyFor("boss");
    if (copy && design) {
        copy->addEntriesFromDictionary(design);
    }
    return copy;
}

KaDictionary* Magnetron::designFor(KaDictionary* attributes) {
    KaDictionary* merged = MasterGameDesign::designUnder("boss", attributes);
    // Set after the merge, so a level attribute cannot turn it off.
    design::setText(merged, "normalizeShape", "true");
    return merged;
}

Magnetron* Magnetron::initWith(GameScene* s, KaDictionary* attributes) {
    // Each failure returns null before the contact delegates are registered, so a half-built boss
    // does not receive contacts.
    if (!s || !SingleBodyObject::initWith(s, 0)) {
        return nullptr;
    }
    surface = false;
    kind = GameBody::BossMagnet;
    retainInto(design, designFor(attributes));
    // The intervals and the magnetism come from the level's attributes alone, not from the merged
    // design. An interval left out is 0, and an off interval of 0 keeps the magnet on once it has
    // started.
    magnetOnInterval = design::number(attributes, "magnetOnInterval", 0);
    magnetOffInterval = design::number(attributes, "magnetOffInterval", 0);
    magnetism = design::number(attributes, "magnetism", kDefaultMagnetism);
    KaDictionary* magnet = MasterGameDesign::designCopyFor("boss_magnet_design");
    candyDamping = design::number(magnet, "candyDamping", 0);
    bubbleDamping = design::number(magnet, "bubbleDamping", 0);
    holeRadius = design::number(magnet, "hole_radius", 1);
    holeYOffset = design::number(magnet, "hole_y_offset", 0);
    // The results are joined with |= and not with a short-circuiting ||, so every value is clamped
    // even after an earlier one was out of range.
    bool clamped = clampBoss(magnetOnInterval, 0, kMaxInterval);
    clamped |= clampBoss(magnetOffInterval, 0, kMaxInterval);
    clamped |= clampBoss(magnetism, 0, kMaxMagnetism);
    clamped |= clampBoss(candyDamping, 0, kMaxDamping);
    clamped |= clampBoss(bubbleDamping, 0, kMaxDamping);
    clamped |= clampBoss(holeRadius, 0, kMaxHole);
    clamped |= clampBoss(holeYOffset, -kMaxHole, kMaxHole);
    if (clamped) {
        KaLog::warning("Magnetron: an interval, the magnetism, a damping or the hole is out of range; clamped");
    }
    buildViews();
    createBody();
    if (!body) {
        return nullptr;
    }
    buildStates();
    ContactListener::instance().addContactBeginDelegate(this);
    ContactListener::instance().addContactPreSolveDelegate(this);
    armRoar();
    return this;
}

void Magnetron::buildViews() {
    BaseElement* holder = BaseElement::create();
    holder->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    glow = FlashAnimation::createWithScenes(kTree, FL_BOSS_GLOW);
    endEffect = FlashAnimation::createWithScenes(kTree, FL_BOSS_FX_END);
    ResourceProvider* provider = ResourceProvider::installed();
    BaseElement* tree = provider ? provider->getElementResource(kTree) : nullptr;
    // The boss works on a clone because loop types and completions are set on its timelines below.
    // Without a provider or tree it stays null, and the methods that use it check for that.
    bodyAnimation = tree ? static_cast<FlashAnimation*>(tree->clone(true, true, true)) : nullptr;
    makeAdditive(glow, ElementNames::boss::N_glow_43_2, BLENDING_ADDITIVE);
    makeAdditive(glow, ElementNames::boss::N_glow_2_43_2, BLENDING_ADDITIVE);
    makeAdditive(endEffect, ElementNames::boss::N_fx, BLENDING_ADDITIVE);
    makeAdditive(bodyAnimation, ElementNames::boss::N_fx, BLENDING_ADDITIVE);
    makeAdditive(bodyAnimation, ElementNames::boss::N_fx_2, BLENDING_ADDITIVE);
    for (FlashAnimation* view : {glow, bodyAnimation, endEffect}) {
        if (view) {
            view->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            holder->addChild(view);
        }
    }
    if (bodyAnimation) {
        // The parts loop with the whole, or they would stop after one pass while the root replays.
        for (int t : {1, 2}) {
            if (bodyAnimation->getTimeline(t)) {
                bodyAnimation->setTimelineLoopType(t, TIMELINE_REPLAY);
            }
        }
        if (bodyAnimation->getTimeline(1)) {
            bodyAnimation->setToInitialStateOfTimeline(1);
        }
        // A timeline's completion may fire when the boss is gone, so it goes through a weak
        // reference.
        utility::weak<Magnetron> self(this);
        const auto then = [this, self](int t, int next) {
            if (Timeline* timeline = bodyAnimation->getTimeline(t)) {
                timeline->completion = [self, next](Timeline*) {
                    if (Magnetron* boss = self.get(); boss && boss->bodyAnimation) {
                        boss->bodyAnimation->playTimeline(next);
                    }
                };
            }
        };
        // Clip 8 leads into 9, which repeats itself until something else is played, while 10 and 7
        // fall back to 1. MagnetOn depends on this chain: it starts 8 and expects 9 to follow.
        then(8, 9);
        then(9, 9);
        then(10, 1);
        then(7, 1);
    }
    if (glow && glow->getTimeline(FL_BOSS_GLOW)) {
        glow->setTimelineLoopType(FL_BOSS_GLOW, TIMELINE_REPLAY);
        glow->setToInitialStateOfTimeline(FL_BOSS_GLOW);
    }
    // The end effect's parts have no place until their clip plays.
    if (endEffect) {
        endEffect->visible = false;
    }
    attachVisualElement(holder);
}

// Without a scene, a world or a design no body is made, and initWith then fails. The design must
// therefore be set first.
void Magnetron::createBody() {
    GameScene* s = getScene();
    if (!s || !s->world || !design) {
        return;
    }
    attachB2Body(createBodyFor(s->world, design, nullptr));
}

void Magnetron::dealloc() {
    // The listener holds this object as a delegate, so it has to be removed before the parts are
    // torn down. The state handlers capture this, so they go before the base class is taken apart.
    ContactListener::instance().removeContactBeginDelegate(this);
    ContactListener::instance().removeContactPreSolveDelegate(this);
    releaseAndNull(design);
    states.reset();
    SceneBoss::dealloc();
}

bool Magnetron::playing(int timeline) const {
    if (!bodyAnimation) {
        return false;
    }
    Timeline* t = bodyAnimation->getTimeline(timeline);
    return t && t->state == TIMELINE_PLAYING;
}

void Magnetron::play(int timeline) {
    // A missing timeline leaves the present clip running. Otherwise all clips are stopped first,
    // so that playing() does not find two clips active at once.
    if (bodyAnimation && bodyAnimation->getTimeline(timeline)) {
        bodyAnimation->stopAllTimelines();
        bodyAnimation->playTimeline(timeline);
    }
}

void Magnetron::showGlow(bool shown) {
    if (glow) {
        glow->visible = shown;
    }
}

void Magnetron::playEndEffect() {
    if (endEffect) {
        endEffect->visible = true;
        endEffect->playTimeline(FL_BOSS_FX_END);
    }
}

void Magnetron::armRoar() {
    // Nine seconds plus a random part, drawn again after each roar so that the gaps differ.
    roarTimer = 9 + static_cast<float>(game_random::uniform(9));
}

Magnetron::MagnetronState Magnetron::state() const {
    // Reads as Intro while no state machine exists, which is so before buildStates() and after
    // dealloc().
    return states ? states->current() : Intro;
}

void Magnetron::transitionTo(int to) {
    // The caller passes a plain int, so values outside 0 to 4 are dropped before the cast to the
    // enum.
    if (states && to >= Intro && to <= Finished) {
        states->makeTransition(static_cast<MagnetronState>(to));
    }
}

void Magnetron::buildStates() {
    states = std::make_unique<StateComponent<MagnetronState>>(State<MagnetronState>::create(Intro, [this](float) {
        GameState* game = GameState::instance();
        // After a restart the entrance is skipped and the boss goes straight to MagnetOff.
        if (game && game->restartCount > 0) {
            transitionTo(MagnetOff);
            return;
        }
        // This handler runs every frame. While clip 12 plays it just waits for the completion set
        // below, and without that clip it moves on at once, since no completion would ever come.
        if (playing(12) || !bodyAnimation || !bodyAnimation->getTimeline(12)) {
            if (!bodyAnimation || !bodyAnimation->getTimeline(12)) {
                transitionTo(MagnetOff);
            }
            return;
        }
        utility::weak<Magnetron> self(this);
        bodyAnimation->getTimeline(12)->completion = [self](Timeline*) {
            if (Magnetron* boss = self.get()) {
                boss->transitionTo(MagnetOff);
            }
        };
        play(12);
        // His glow stays still: it waits for the end of the entrance.
        showGlow(false);
        if (!runningCommands) {
            scheduleCommand(
                0.2f, [] { playSound(kIntroSound); }, false);
        }
    }));
    states->addState(State<MagnetronState>::create(MagnetOff, [this](float) {
        // The clock already runs during the entrance and is not reset when that ends. With an off
        // interval of 5 and an entrance of 2 seconds, the magnet comes on 3 seconds after the
        // entrance.
        if (stateTime >= magnetOffInterval) {
            stateTime = 0;
            transitionTo(MagnetOn);
            playSound(kMagnetStartSound);
            if (!runningCommands) {
                scheduleCommand(
                    0.15f, [] { playSound(kHumSound, 1); }, false);
            }
            return;
        }
        if (bodyAnimation && bodyAnimation->getCurrentTimelinesCount() == 0) {
            play(1);
        }
        // standUp turns the body upright at once, so this test is false on the next frame and the
        // rise clip is not started over.
        if (hasFallen()) {
            standUp(1);
        }
        // The swap happens only from clips 1 and 2, which leaves other clips, such as the rise, to
        // play to their end.
        if (playing(2) && !isMoving()) {
            play(1);
        } else if (playing(1) && isMoving()) {
            play(2);
        }
    }));
    states->addState(State<MagnetronState>::create(MagnetOn, [this](float) {
        // An off interval of 0 means that the magnet never switches off by itself. Without this
        // test the two states would alternate every frame.
        if (stateTime >= magnetOnInterval && magnetOffInterval > 0) {
            stateTime = 0;
            transitionTo(MagnetOff);
            if (SoundMgr* sounds = SoundMgr::current()) {
                sounds->stop(kHumSound, 1);
            }
            playSound(kMagnetStopSound);
            return;
        }
        if (bodyAnimation && bodyAnimation->getCurrentTimelinesCount() == 0) {
            play(9);
        }
        // Box2D clears the applied forces after a step, so the pull has to be given again every
        // frame.
        pullCandies();
        if (hasFallen()) {
            standUp(9);
        }
        if (playing(2) && !isMoving()) {
            // Coming to rest plays the start clip 8 again, which then leads into the loop 9.
            play(8);
        } else if (playing(9) && isMoving()) {
            play(2);
            playEndEffect();
        }
    }));
    // These two have no per-frame handler, so there is no pull, no standing up and no interval
    // once a candy is caught or the boss is finished.
    states->addState(State<MagnetronState>::create(CandyCaught, nullptr));
    states->addState(State<MagnetronState>::create(Finished, nullptr));

    // Goes by the visible clip and not by the state: clip 10 can still be playing after MagnetOff
    // has begun, and a catch at that moment gets the magnet version of clip and sound.
    const auto magnetPlaying = [this] { return playing(9) || playing(10) || playing(8); };
    const auto stopHum = [] {
        if (SoundMgr* sounds = SoundMgr::current()) {
            sounds->stop(kHumSound, 1);
        }
    };
    states->addTransition(Intro, MagnetOff, [this] {
        showGlow(true);
        if (glow) {
            glow->playTimeline(0);
        }
        play(1);
    });
    states->addTransition(MagnetOff, MagnetOn, [this] {
        // If the boss is moving, clip 2 goes on, and the MagnetOn handler brings in clip 8 when it
        // stops.
        if (playing(1)) {
            play(8);
        }
        if (GameScene* s = getScene()) {
            for (SceneCandy* candy : *s->objects.candies) {
                // The list holds the general candy role, so the class name is checked before the
                // cast to Candy.
                if (candy && std::string(candy->className()) == "Candy") {
                    static_cast<Candy*>(candy)->playConjureFx();
                }
            }
        }
    });
    for (MagnetronState from : {MagnetOff, MagnetOn}) {
        states->addTransition(from, CandyCaught, [this, magnetPlaying, stopHum] {
            if (magnetPlaying()) {
                play(4);
                playEndEffect();
                stopHum();
                playSound(kCatchMagnetSound);
            } else {
                play(5);
                playSound(kCatchSound);
            }
            releaseCandies();
        });
        states->addTransition(from, Finished, [this, magnetPlaying, stopHum] {
            stopHum();
            if (magnetPlaying()) {
                play(6);
                playEndEffect();
                playSound(kFinishMagnetSound);
            } else {
                play(7);
                playSound(kFinishSound);
            }
            releaseCandies();
        });
    }
    states->addTransition(MagnetOn, MagnetOff, [this] {
        if (playing(9)) {
            play(10);
            playEndEffect();
        }
        // While the magnet was on, the candies or their bubbles were given the boss's damping, and
        // they would stay braked if it were not restored here.
        releaseCandies();
    });
}

bool Magnetron::isMoving() const {
    const float angular5 = std::abs(velocities.angular.means[0]);
    const float angular29 = velocities.angular.means[2];
    const float vertical5 = std::abs(velocities.linear.means[0].y);
    const float vertical29 = std::abs(velocities.linear.means[2].y);
    // For vertical motion both averages must pass, so a jolt that shows in one of them does not
    // change the clip: 0.6 with 0.2 is not enough, 0.6 with 0.4 is. Sideways speed is not
    // considered.
    return (angular5 > 2 && angular29 > 2) || (vertical5 > 0.5f && vertical29 > 0.3f);
}

void Magnetron::update(float dt) {
    SceneBoss::update(dt);
    stateTime += dt;
    if (body) {
        // The readings are taken before the states step, because their handlers call isMoving(),
        // which uses these averages.
        velocities.takeReadings(body);
    }
    if (states) {
        states->update(dt);
    }
    GameScene* s = getScene();
    if (s && isOutOfScreen(kOutOfScreenMargin, static_cast<int>(s->levelSize.x), static_cast<int>(s->levelSize.y))) {
        if (state() != Finished) {
            transitionTo(Finished);
        }
        // Nothing brings it back: once finished (its intro has no way out) it goes, or it would fall for ever.
        if (state() == Finished) {
            s->scheduleRemoveGameObject(this);
        }
    }
    // The roar timer runs down only while the boss idles with the magnet off, and otherwise keeps
    // its remaining time.
    if (state() == MagnetOff && playing(1)) {
        roarTimer -= dt;
        if (roarTimer < 0) {
            playSound(kRoarSound);
            armRoar();
        }
    }
}

void Magnetron::pullCandies() {
    GameScene* s = getScene();
    if (!s || !body) {
        return;
    }
    const b2Vec2 centre = body->GetWorldCenter();
    for (SceneCandy* candy : *s->objects.candies) {
        if (!candy) {
            continue;
        }
        // A candy in a bubble is moved through the bubble's body, and the damping below is chosen
        // to match.
        SingleBodyObject* pulled = candy->holdingBubble ? static_cast<SingleBodyObject*>(candy->holdingBubble) : candy;
        b2Body* b = pulled->getB2Body();
        if (!b) {
            continue;
        }
        if (b->GetType() == b2_dynamicBody) {
            b2Vec2 towards = centre - b->GetWorldCenter();
            // Normalize returns the old length, which is 0 when both centres coincide; there is no
            // direction then and no force. Otherwise the pull is equally strong at any distance:
            // an offset of (3, 4) becomes (0.6, 0.8), and with a magnetism of 1000 the force is
            // (600, 800).
            if (towards.Normalize() > 0) {
                b->SetAwake(true);
                b->ApplyForceToCenter(magnetism * towards, true);
            }
        }
        b->SetLinearDamping(candy->holdingBubble ? bubbleDamping : candyDamping);
    }
}

void Magnetron::releaseCandies() {
    GameScene* s = getScene();
    if (!s) {
        return;
    }
    for (SceneCandy* candy : *s->objects.candies) {
        if (!candy) {
            continue;
        }
        // Picks the same body as pullCandies: the bubble if there is one, else the candy.
        SingleBodyObject* held = candy->holdingBubble ? static_cast<SingleBodyObject*>(candy->holdingBubble) : candy;
        held->restoreGravityAndDamping();
        if (std::string(candy->className()) == "Candy") {
            static_cast<Candy*>(candy)->stopConjureFx();
        }
    }
}

bool Magnetron::hasFallen() const {
    if (!body) {
        return false;
    }
    // fmod keeps the sign, so negative angles are moved into 0 to 360 before the test. An angle of
    // -90 becomes 270 and counts as fallen, while -30 becomes 330 and does not.
    float degrees = std::fmod(body->GetAngle() * 180 / kBossPi, 360.0f);
    if (degrees < 0) {
        degrees += 360;
    }
    return degrees > 60 && degrees < 300 && body->GetLinearVelocity().Length() < 0.01f;
}

void Magnetron::standUp(int next) {
    GameScene* s = getScene();
    if (!body || !s || !s->world) {
        return;
    }
    b2AABB box;
    // The box starts inside out, so the first fixture combined into it sets all its bounds.
    box.lowerBound = b2Vec2(1e9f, 1e9f);
    box.upperBound = b2Vec2(-1e9f, -1e9f);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        box.Combine(f->GetAABB(0));
    }
    b2Vec2 down = s->world->GetGravity();
    const float g = down.Normalize();
    // This default gives an upright angle of 0 below, and it stays when there is no gravity or the
    // ray finds no ground.
    float ground = kBossPi;
    if (g > 0) {
        BossGroundCallback ray(kind);
        const b2Vec2 from = body->GetWorldCenter();
        // The ray goes from the centre along gravity for half the height of the box, so ground
        // further below does not tilt the boss.
        s->world->RayCast(&ray, from, from + (box.upperBound.y - box.lowerBound.y) / 2 * down);
        if (ray.hit) {
            ground = std::atan2(ray.normal.x, ray.normal.y);
        }
    }
    // Read before SetTransform overwrites the angle, then brought into -180 to 180: 270 becomes
    // -90 and -200 becomes 160.
    int turned = static_cast<int>(std::lround(body->GetAngle() * 180 / kBossPi)) % 360;
    if (turned > 180) {
        turned -= 360;
    } else if (turned < -180) {
        turned += 360;
    }
    if (body->GetType() != b2_staticBody) {
        body->SetLinearVelocity(b2Vec2(0, 0));
        body->SetAngularVelocity(0);
    }
    // The position stays and only the angle changes. On flat ground the normal is (0, -1), ground
    // is pi and the angle is 0; a normal of (0.5, -0.87) gives about 150 degrees and so a tilt of
    // about 30.
    body->SetTransform(body->GetPosition(), kBossPi - ground);
    // The body is upright at once but the picture is still rising, so it stops following the
    // body's rotation until the clip's completion switches that on again.
    rotationFollowsBody = false;
    // Room to turn: the ground under its feet gives way (y grows downwards).
    const Vector at = toDesign(body->GetPosition());
    s->makeHole(Vector(at.x, at.y + holeYOffset), holeRadius);
    if (!bodyAnimation) {
        rotationFollowsBody = true;
        return;
    }
    visualElement->rotation = static_cast<float>(-turned);
    utility::weak<Magnetron> self(this);
    if (Timeline* rise = bodyAnimation->getTimeline(3)) {
        // Set anew at each stand-up, because the following clip depends on the caller: 1 with the
        // magnet off, 9 with it on.
        rise->completion = [self, next](Timeline*) {
            if (Magnetron* boss = self.get()) {
                boss->rotationFollowsBody = true;
                if (boss->visualElement) {
                    boss->visualElement->rotation = 0;
                }
                if (next > 0) {
                    boss->play(next);
                }
            }
        };
    }
    play(3);
}

bool Magnetron::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    // Handles just the order in which the boss is the second body; for other pairs it returns
    // false and leaves the contact alone.
    if (b != this || !a) {
        return false;
    }
    if ((a->kind & GameBody::DeadCandy) != 0) {
        if (contact) {
            contact->SetEnabled(false);
        }
        return true;
    }
    if (a->kind != GameBody::Candy && a->kind != GameBody::WalkingCandy) {
        return false;
    }
    if (contact) {
        contact->SetEnabled(false);
    }
    // One catch is enough. Later candies have their contact disabled as well, but start no second
    // catch.
    if (caught) {
        return true;
    }
    caught = true;
    auto* candy = static_cast<SceneCandy*>(a);
    candy->eatenAt(body->GetPosition());
    // The bubble lets go of the eaten candy first and is then burst, if it is of the class that
    // can do so.
    if (SceneBubble* bubble = candy->holdingBubble) {
        bubble->dropHoldee(false, false);
        if (std::string(bubble->className()) == "Bubble") {
            static_cast<Bubble*>(bubble)->burstAndDie();
        }
    }
    if (GameScene* s = getScene()) {
        for (SceneHero* hero : *s->objects.heroes) {
            if (hero) {
                hero->candyLost();
            }
        }
    }
    transitionTo(CandyCaught);
    return true;
}

bool Magnetron::handlePreSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    if (b != this || !a) {
        return false;
    }
    // Box2D enables a contact again at each step, so disabling it at the first touch is not
    // enough. This repeats it before each solve, so that candies, dead ones included, do not push
    // the boss.
    if ((a->kind & GameBody::DeadCandy) != 0 || a->kind == GameBody::Candy || a->kind == GameBody::WalkingCandy) {
        if (contact) {
            contact->SetEnabled(false);
        }
        return true;
    }
    return false;
}
