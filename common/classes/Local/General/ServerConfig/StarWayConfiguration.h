#pragma once
// The stars way's reward as the configuration names it; the stars way itself grows this type.

#include <string>

struct StarWayConfiguration {
    struct Reward {
        enum Kind { Unknown = 0, Stardust = 1, Hints = 2, Potion = 3 };

        // Kind 1 "stardust", 2 "hints", 3 "potion", 0 any other name.
        Reward(const std::string& type, int amount);

        Kind kind;
        int amount;
    };
};
