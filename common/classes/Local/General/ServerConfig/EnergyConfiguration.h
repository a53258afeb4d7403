#pragma once
// The energy settings of the remote configuration: the satiety limits by completed pack, the recovery period and
// the rewarded-video rules. The satiety index follows every won level. The economy grows this section.

#include "common/classes/EventBus/EventBus.h"

#include <cstdint>
#include <vector>

struct EnergyConfiguration {
    // Subscribes to Events::LevelWon for the section's whole life.
    EnergyConfiguration();
    EnergyConfiguration(const EnergyConfiguration&) = delete;
    EnergyConfiguration& operator=(const EnergyConfiguration&) = delete;

    // satietyIndex = min(max(COMMON_MAX_COMPLETED_LEVEL_PACK - 1, 0), number of limits - 1); 0 without limits.
    void updateSatietyIndex();

    // Never empty: a configuration's empty list is refused.
    std::vector<int> satietyLimits{5};
    uint64_t satietyIndex = 0;
    SubscriptionHandle levelWonSubscription;
    int recoveryPeriod = 600;
    int adWatchSatietyReductionPercent = 100;
    int adWatchPerHour = 2;
};
