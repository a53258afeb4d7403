#pragma once
// The balance of the remote configuration: each pack's unlock price and stars, the price of unlocking all packs
// and of an energy refill. The starting grant (the first balances) is paid from it once. The economy grows this
// section; the pack enumeration and names belong to the screens.

#include "common/classes/Local/General/State/PackNames.h"

#include <unordered_map>

struct BalanceConfiguration {
    struct Pack {
        int price = 0;
        int stars = 0;
    };
    static const Pack nullPack;

    // The pack's record, or nullPack {0, 0} when the pack is not in the map.
    const Pack& pack(LevelPack levelPack) const;

    std::unordered_map<LevelPack, Pack> packs;
    int totalPrice = 0;
    int refillPrice = 0;
};
