#pragma once
// The level's challenge kinds, as the game state keeps them; the challenge itself (its counters and limits) grows
// around this when it is built.

#include <cstdint>

class Challenge {
public:
    enum Type : int32_t {
        NONE = 0,
        FRUIT = 1,
        THREE_STARS = 2,
    };
};

// The power-up switched on at a level's start: 0 none, 1 the hint replay.
enum Power : int32_t {
    POWER_NONE = 0,
    POWER_HINT = 1,
};
