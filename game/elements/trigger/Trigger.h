#pragma once
// Trigger: a button in the level. The first dynamic body that touches it (not a rope's point, not a sensor) fires it,
// once per level build: it plays its activation and starts spinning the pins it names ("target_ids"), or every pin
// of the level when it names none. Consecutive triggers of a level cycle through three colours, and the pins they
// name take the same colour. Made by the level loader (autoreleased); the scene's trigger list keeps it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SingleBodyObject.h"

#include <string>
#include <unordered_set>
#include <vector>

class GameScene;
class KaDictionary;

class Trigger : public SingleBodyObject, public ContactBeginDelegate {
public:
    // The trigger's tree, its sound and the quads of its pictures by ordinal modulo 3 (resource 198).
    static constexpr int kTreeResource = 80;
    static constexpr int kSound = 324;
    static constexpr int kGlow1Quads[3] = {0xC60007, 0xC60006, 0xC60005};
    static constexpr int kGlow2Quads[3] = {0xC6000D, 0xC6000C, 0xC6000B};
    static constexpr int kButtonQuads[3] = {0xC6000A, 0xC60009, 0xC60008};
    static constexpr int kBacklightQuads[3] = {0xC60004, 0xC60003, 0xC60002};

    static Trigger* alloc();

    const char* className() const override { return "Trigger"; }
    void dealloc() override;

    // The node's attributes over the design "trigger"; the id is the level's object id of the trigger.
    virtual Trigger* initWith(GameScene* scene, KaDictionary* attributes, unsigned long long id);
    // The design its body is made from: the node's attributes over the design "trigger". Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;

    // Whether the trigger names the pin (a trigger that names none names no pin here, yet spins them all).
    bool targets(const std::string& pinName) const;

    // The "target_ids" text cut at every ",": no piece for an empty text, none for a trailing comma, an empty one
    // between two commas.
    static std::vector<std::string> splitTargets(const std::string& text);

    // The number of triggers the scene held when this one was built.
    unsigned long long ordinal = 0;
    std::vector<std::string> targetIds;
    // The same names, looked up as a pin asks.
    std::unordered_set<std::string> targetSet;
    int activated = 0;
    // The trigger's tree, or null without the art.
    BaseElement* animation = nullptr;
};
