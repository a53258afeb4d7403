#pragma once
// The stars way's reward as the configuration names it: the configuration keeps them in a map from the star total
// that pays them, and the result screen pays and shows them.

#include <string>

struct StarWayConfiguration {
    struct Reward {
        enum Type { Unknown = 0, Stardust = 1, Hints = 2, Potion = 3 };

        // Type 1 "stardust", 2 "hints", 3 "potion", 0 any other word.
        Reward(const std::string& word, int amount);

        Type type = Unknown;
        int amount = 0;
    };
};
