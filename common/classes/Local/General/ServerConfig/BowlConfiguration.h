#pragma once
// The map's reward bowl as the remote configuration sets it: the refill periods and the rewards.

#include <string>
#include <vector>

struct BowlConfiguration {
    struct Reward {
        std::string type;
        int amount = 0;
    };

    // Seconds between refills after the first.
    int period = 0;
    // Percent of period that one rewarded video removes.
    int speedupPercent = 0;
    std::vector<Reward> rewards;
    std::string firstRewardType;
    int firstRewardAmount = 0;
    // Seconds until the first refill.
    int firstPeriod = 0;
};
