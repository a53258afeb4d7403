/*
 * Carries objects from one portal to another of the same group. A begin contact only queues a
 * transfer with the object's velocities; update does the work, because Box2D refuses to move or
 * disable a body during its step. The first update of a transfer hides the object and puts it at
 * the target, and later ones hold it there until the delay has run out and then let it go. The
 * maps of arrivals and ignored objects count contacts, so that a portal does not send on what has
 * just come out of it; end contacts count them down.
 */
#include "game/elements/teleport/Teleport.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kEaseIn = 2;
constexpr uint8_t kEaseOut = 3;
constexpr uint8_t kEaseInOut = 4;

// The portal's pulse: out, in past its size and back, over 7/12 s; departure and arrival differ in their timing.
Timeline* pulseTimeline(float out, float in, float back) {
    Timeline* t = Timeline::createWithMaxKeyFrames(4);
    t->addKeyFrame(KeyFrame::makeScale(1.0f, 1.0f, 0, 0));
    t->addKeyFrame(KeyFrame::makeScale(1.148f, 1.148f, kEaseIn, out));
    t->addKeyFrame(KeyFrame::makeScale(0.749f, 0.749f, kEaseOut, in));
    t->addKeyFrame(KeyFrame::makeScale(1.0f, 1.0f, kEaseInOut, back));
    return t;
}

FlashAnimation* portalAnimation() {
    FlashAnimation* tree = copyAnimationResource(Teleport::kAnimationResource);
    if (tree) {
        tree->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        if (BaseElement* light = tree->getChildWithName(KaString::createWithUtf8("LIGHTING"))) {
            light->blendingMode = BLENDING_ADDITIVE;
        }
    }
    return tree;
}

// Box2D destroys a body's contacts when it is disabled and gives it new broad-phase proxies when
// it is enabled.
void setActive(b2Body* body, bool active) {
    if (body && body->IsEnabled() != active) {
        body->SetEnabled(active);
    }
}

} // namespace

Teleport* Teleport::alloc() {
    return kaAlloc<Teleport>();
}

KaDictionary* Teleport::designFor(KaDictionary* attributes) {
    return MasterGameDesign::designUnder("teleport", attributes);
}

Teleport* Teleport::initWith(GameScene* s, KaDictionary* attributes) {
    KaDictionary* design = designFor(attributes);
    if (!s || !SingleBodyObject::initWith(s, 0)) {
        return nullptr;
    }
    surface = false;
    kind = GameBody::Teleport;
    // The group comes from the node's attributes alone. Without one the name is empty, and portals
    // with an empty name are partners of each other.
    KaString* group = design::text(attributes, "group_name");
    groupName = group ? group->getUtf8() : std::string();
    attachB2Body(createBodyFor(s->world, design, nullptr));
    if (!body) {
        return nullptr;
    }
    // The delay comes from a design of its own, not from the node, and is given in milliseconds:
    // 250 becomes 0.25 s, before the limit of kMaxDelay.
    const float delayMs = design::number(MasterGameDesign::designCopyFor("teleport_design"), "delay", 0);
    delay = std::clamp(delayMs * 0.001f, 0.0f, kMaxDelay);
    if (delay != delayMs * 0.001f) {
        KaLog::warning("Teleport: delay %g ms is out of range; %g s is used", static_cast<double>(delayMs),
                       static_cast<double>(delay));
    }

    holder = BaseElement::create();
    holder->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (FlashAnimation* idle = portalAnimation()) {
        idle->setTimelineLoopType(0, TIMELINE_REPLAY);
        idle->playTimeline(0);
        holder->addChild(idle);
    }
    // The completions below are kept by timelines of the portal's own visual; a weak reference
    // lets them find out that the portal is gone and does not keep it alive.
    utility::weak<Teleport> self(this);
    const float fifth = 5.0f / 24.0f;
    const float sixth = 1.0f / 6.0f;
    // In 24ths of a second the departure takes 5 + 4 + 5 and the arrival 4 + 4 + 6, so both last
    // 14/24 = 7/12 s.
    Timeline* departure = pulseTimeline(fifth, sixth, fifth);
    Timeline* arrival = pulseTimeline(sixth, sixth, 0.25f);
    for (Timeline* t : {departure, arrival}) {
        // The flash shows only while a pulse plays.
        t->completion = [self](Timeline*) {
            if (Teleport* portal = self.get(); portal && portal->flash) {
                portal->flash->visible = false;
            }
        };
        // The order matters: the departure becomes timeline 0 and the arrival timeline 1, the
        // numbers that update passes to pulse.
        holder->addTimeline(t);
    }
    // A second copy of the animation, added beside the holder and not inside it, so the pulse does
    // not scale the flash.
    if (FlashAnimation* light = portalAnimation()) {
        light->visible = false;
        flash = light;
    }
    BaseElement* visual = BaseElement::create();
    visual->addChild(holder);
    if (flash) {
        visual->addChild(flash);
    }
    const float quadWidth = getQuadSize(quadId(kImageResource, 1)).x;
    const float radius = design::number(design, "radius", kDefaultRadius);
    if (quadWidth > 0 && radius > 0) {
        // Makes the quad four radii wide: a radius of 30 with a quad 240 wide gives 4 * 30 / 240 =
        // 0.5. The limit of 100 keeps a tiny quad from blowing up the scale.
        visual->scaleX = visual->scaleY = std::min(4 * radius / quadWidth, 100.0f);
    }
    attachVisualElement(visual);
    ContactListener::instance().addContactBeginDelegate(this);
    ContactListener::instance().addContactEndDelegate(this);
    return this;
}

void Teleport::dealloc() {
    ContactListener::instance().removeContactBeginDelegate(this);
    ContactListener::instance().removeContactEndDelegate(this);
    transfers.clear();
    arrivals.clear();
    ignored.clear();
    SceneBodyHolder::dealloc();
}

// Contacts may name the portal on either side; null means that the contact is not this portal's.
SingleBodyObject* Teleport::otherOf(SingleBodyObject* a, SingleBodyObject* b) const {
    if (a == this) {
        return b;
    }
    return b == this ? a : nullptr;
}

std::vector<Teleport*> Teleport::partners() const {
    std::vector<Teleport*> found;
    GameScene* s = getScene();
    if (!s) {
        return found;
    }
    for (const auto& holderObject : s->objects.teleports) {
        // The list holds the base type, so both the kind and the class name are checked before the
        // cast.
        SceneBodyHolder* other = holderObject.get();
        if (other && other != this && other->kind == GameBody::Teleport &&
            std::string(other->className()) == "Teleport") {
            Teleport* portal = static_cast<Teleport*>(other);
            if (portal->groupName == groupName) {
                found.push_back(portal);
            }
        }
    }
    return found;
}

// A count of 0 also gives index 0, so the caller must first make sure that there are candidates.
size_t Teleport::chooseAmong(size_t count) {
    // The game's random numbers; a lone partner takes no draw, so the levels of portal pairs play as before.
    return count > 1 ? game_random::uniform(static_cast<uint32_t>(count)) : 0;
}

bool Teleport::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) {
    SingleBodyObject* object = otherOf(a, b);
    // Objects whose kind has no bit outside kStayKinds are not carried, nor are surfaces and
    // sensors.
    if (!object || object->surface || (object->kind & ~kStayKinds) == 0 || object->sensor) {
        return false;
    }
    // The object came out of this portal and still touches it. Sending it on now would throw it
    // back and forth between the portals.
    if (auto found = arrivals.find(object); found != arrivals.end() && found->second.count >= 1) {
        return false;
    }
    if (auto found = ignored.find(object); found != ignored.end()) {
        ++found->second.count;
        return false;
    }
    // An object with several fixtures can report several contacts; only the first queues a
    // transfer.
    for (const Transfer& t : transfers) {
        if (t.object.get() == object) {
            return true;
        }
    }
    const std::vector<Teleport*> candidates = partners();
    if (!candidates.empty() && object->getB2Body()) {
        Transfer t;
        t.object = object;
        t.target = candidates[chooseAmong(candidates.size())];
        // Saved now because update sets both velocities to zero on departure and gives these back
        // on arrival.
        t.velocity = object->getB2Body()->GetLinearVelocity();
        t.angularVelocity = object->getB2Body()->GetAngularVelocity();
        t.timer = delay;
        transfers.push_back(std::move(t));
    }
    // Taken even when no portal can take it on: nothing else handles the contact.
    return true;
}

bool Teleport::handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) {
    SingleBodyObject* object = otherOf(a, b);
    if (!object || (object->kind & ~kStayKinds) == 0) {
        return false;
    }
    // The object is forgotten at its last contact: a count of 2 drops to 1 and the next end erases
    // the entry. An entry still at 0 is erased by the first end.
    for (auto* held : {&arrivals, &ignored}) {
        if (auto found = held->find(object); found != held->end()) {
            if (found->second.count <= 1) {
                held->erase(found);
            } else {
                --found->second.count;
            }
        }
    }
    return true;
}

// An object passed to ignore does not count as inside until its first begin contact raises the
// count above 0.
bool Teleport::contains(SingleBodyObject* object) const {
    auto inside = [object](const std::map<SingleBodyObject*, Held>& held) {
        auto found = held.find(object);
        return found != held.end() && found->second.count > 0;
    };
    return inside(arrivals) || inside(ignored);
}

void Teleport::ignore(SingleBodyObject* object) {
    if (object) {
        // Starts at 0 because handleBeginCollision adds one for each contact; calling it again for
        // the same object starts the count afresh.
        ignored[object] = Held{object, 0};
    }
}

// Drops each entry that names the object here, so neither map keeps its address as a key.
void Teleport::releaseBody(SingleBodyObject* object) {
    arrivals.erase(object);
    ignored.erase(object);
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                   [object](const Transfer& t) { return t.object.get() == object; }),
                    transfers.end());
}

void Teleport::pulse(int holderTimeline, int flashTimeline) {
    if (flash) {
        flash->visible = true;
        flash->stopAllTimelines();
        // Falls back to timeline 0 when the art lacks the one asked for. The flash is hidden again
        // by the end of the holder's timeline, not by its own.
        flash->playTimeline(flash->getTimeline(flashTimeline) ? flashTimeline : 0);
    }
    if (holder) {
        holder->playTimeline(holderTimeline);
    }
}

void Teleport::update(float dt) {
    // The calls to the scene and the object below may release this portal; this keeps it alive
    // until the method returns.
    KaKeepAlive alive(this);
    SceneBodyHolder::update(dt);
    GameScene* s = getScene();
    std::vector<size_t> done;
    // The list may not grow here (contacts come only from the step), so indices hold.
    for (size_t i = 0; i < transfers.size(); ++i) {
        Transfer& t = transfers[i];
        SingleBodyObject* object = t.object.get();
        Teleport* target = t.target.get();
        b2Body* moving = object ? object->getB2Body() : nullptr;
        if (!moving || !target || !target->body) {
            done.push_back(i);
            continue;
        }
        // Read anew on each update, so a hidden object follows a target that moves.
        const b2Vec2 destination = target->body->GetWorldCenter();
        if (t.justStarted) {
            t.justStarted = false;
            // Told while the object still has its old place, its ropes and its speed.
            object->onBeforeTeleportation(destination);
            if (s) {
                s->detachRopes(object, true);
            }
            if (moving->GetType() != b2_staticBody) {
                moving->SetLinearVelocity(b2Vec2(0, 0));
                moving->SetAngularVelocity(0);
            }
            moving->SetTransform(destination, moving->GetAngle());
            setActive(moving, false);
            object->visible = false;
            // Must be set before the body is enabled again, or the target would take its contacts
            // for a new entry. The count is that of the fixtures: with 2, two end contacts free
            // the object.
            target->arrivals[object] = Held{object, object->fixtureCount};
            pulse(0, 1);
            playSound(kInSound);
            // The delay starts to run on the next update. With a delay of 0.05 s and steps of 0.02
            // s, the timer goes to 0.03, 0.01 and -0.01, and the object comes out on the fourth
            // update.
            continue;
        }
        moving->SetTransform(destination, moving->GetAngle());
        t.timer -= dt;
        if (t.timer > 0) {
            continue;
        }
        done.push_back(i);
        setActive(moving, true);
        object->visible = true;
        if (moving->GetType() != b2_staticBody) {
            // The object leaves with the direction and spin it had at the contact; the target's
            // own angle plays no part.
            moving->SetLinearVelocity(t.velocity);
            moving->SetAngularVelocity(t.angularVelocity);
            if (t.velocity.LengthSquared() > 0 || t.angularVelocity != 0) {
                moving->SetAwake(true);
            }
        }
        object->onAfterTeleportation(destination);
        target->pulse(1, 2);
        playSound(kOutSound);
    }
    // Erased from the back so that the remaining indices stay right: for 0 and 2, entry 2 goes
    // first and 0 still names the same transfer.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}
