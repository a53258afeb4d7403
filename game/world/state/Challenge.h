#pragma once
// The level's challenge: its kind, as the game state keeps it, and the rules a level file gives each kind (the
// "challenge" and "fruit_challenge" nodes), read at every level build. Out-of-range rules stay unset (-1). The
// play's counters (ropes cut, elements used, time) are kept on the level's instance.

#include <cstdint>
#include <string>
#include <unordered_set>

class KaDictionary;

class Challenge {
public:
    enum Type : int32_t {
        NONE = 0,
        FRUIT = 1,
        THREE_STARS = 2,
    };
    // The elements a challenge may forbid, bit i for the i-th name.
    static constexpr const char* kElementNames[] = {"baloon",  "helicopter", "pump",    "frog",  "baloonGenerator",
                                                    "gremlin", "thrower",    "trigger", "booka", "fireball"};

    // The rules of the level's "challenge" node, of its "fruit_challenge" node, and of the three-star challenge
    // (no level data, three stars wanted).
    static Challenge* instance();
    static Challenge* fruitInstance();
    static Challenge* threeStarInstance();
    // A new level: every instance back to its defaults.
    static void resetAll();

    // Defaults, then the node's rules.
    void setupWith(const KaDictionary* attributes);
    void reset();
    // The bit of an element's name, 0 for a name not in the list.
    static uint32_t elementBit(const std::string& name);

    uint32_t forbiddenElements = 0;
    int32_t maxRopes = -1;
    int32_t minScore = -1;
    int32_t minFruits = -1;
    int32_t desiredStars = -1;
    int32_t timer = -1;
    int32_t ropesCut = 0;
    uint32_t usedElements = 0;
    int32_t time = -1;
};

// Hears every action of the player: an ability started or ended, ropes cut (by a swipe or in the hint replay), a
// bubble letting go of what it holds.
class PlayerActionListener {
public:
    virtual ~PlayerActionListener() = default;
    virtual void onPlayerAction() = 0;
};

// The process-wide set of player-action listeners (not owned: each removes itself before it goes).
class PlayerActionsTracker {
public:
    static PlayerActionsTracker* instance();
    void addListener(PlayerActionListener* listener) { listeners.insert(listener); }
    void removeListener(PlayerActionListener* listener) { listeners.erase(listener); }
    // Every listener, over a copy of the set: a listener may leave while it hears.
    void notify();

    std::unordered_set<PlayerActionListener*> listeners;
};

// The power-up switched on at a level's start: 0 none, 1 the hint replay.
enum Power : int32_t {
    POWER_NONE = 0,
    POWER_HINT = 1,
};
