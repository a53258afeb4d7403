#pragma once
// Teleport: a circular portal grouped with the others of its "group_name". An object touching it goes in, waits the
// design's delay parked (inactive, hidden) at another portal of the group chosen at random, and comes out there with
// the velocity it went in with, without its ropes. It is not taken back in until every fixture of it has left the
// portal it came out of. Contacts only queue the journey; bodies move in update, outside the world's step.
// Made by the level loader (autoreleased); the scene's teleport list keeps it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"

#include <box2d/b2_math.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GameScene;
class KaDictionary;

class Teleport : public SceneBodyHolder, public ContactBeginDelegate, public ContactEndDelegate {
public:
    static constexpr int kAnimationResource = 78;
    static constexpr int kImageResource = 195;
    static constexpr int kInSound = 321;
    static constexpr int kOutSound = 322;
    // Kinds that never travel: rope points, wheelchair wheels and kind 0x1.
    static constexpr GameBodyType kStayKinds = 0x1005;
    // The picture's width without a "radius": four times this.
    static constexpr float kDefaultRadius = 30;
    // Bounds on the design's delay, seconds.
    static constexpr float kMaxDelay = 60;

    // One object on its way.
    struct Transfer {
        utility::shared<SingleBodyObject> object;
        utility::weak<Teleport> target;
        b2Vec2 velocity{0, 0};
        float angularVelocity = 0;
        float timer = 0;
        bool justStarted = true;
    };

    // An object kept with its count of fixtures still to leave (or of entries to wait out).
    struct Held {
        utility::shared<SingleBodyObject> object;
        int count = 0;
    };

    static Teleport* alloc();
    const char* className() const override { return "Teleport"; }
    void dealloc() override;
    void update(float dt) override;

    // The node's attributes over the design "teleport"; the delay from "teleport_design".
    virtual Teleport* initWith(GameScene* scene, KaDictionary* attributes);
    // The design its body is made from: the node's attributes over the design "teleport". Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;

    // Delivered here and not yet gone, or to be left alone until it has left once.
    bool contains(SingleBodyObject* object) const;
    void ignore(SingleBodyObject* object);
    void releaseBody(SingleBodyObject* object) override;
    // The other portals of the scene in this one's group, in the scene's order.
    std::vector<Teleport*> partners() const;

    std::string groupName;
    float delay = 0;
    std::vector<Transfer> transfers;
    std::map<SingleBodyObject*, Held> arrivals;
    std::map<SingleBodyObject*, Held> ignored;
    BaseElement* holder = nullptr;
    BaseElement* flash = nullptr;

private:
    // The other object of a contact that has this portal on one side, or null.
    SingleBodyObject* otherOf(SingleBodyObject* a, SingleBodyObject* b) const;
    void pulse(int holderTimeline, int flashTimeline);
    size_t chooseAmong(size_t count);
};
