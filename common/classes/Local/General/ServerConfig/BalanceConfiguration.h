#pragma once
// BalanceConfiguration: the balance section of the remote configuration: each pack's unlock price and the stars at
// which it unlocks by itself, the price of unlocking all packs and of an energy refill, and the first-run grant of
// hints, potions and stardust. The configuration owns one and refills it from every document it adopts.
//
// Every value a document lacks (or gives with the wrong type) is taken from the bundle's default document, and is 0
// only when that lacks it too: a served document without a balance must not make the packs free. The first-run
// grant adds to the balances, so a balance restored from the cloud before it is never replaced. Main thread.

#include "common/classes/Local/General/State/PackNames.h"

#include <unordered_map>

class JSONWrapper;

struct BalanceConfiguration {
    struct Pack {
        int price = 0;
        int stars = 0;
    };
    static const Pack nullPack;

    // The pack's record, or nullPack {0, 0} when the pack is not in the map.
    const Pack& pack(LevelPack levelPack) const;

    // refill, then grantFirstRunValues. fallback: the bundle's default document, or null.
    void update(JSONWrapper const& document, JSONWrapper const* fallback = nullptr);
    // The packs, totalPrice and refillPrice from the document, missing values from the fallback.
    void refill(JSONWrapper const& document, JSONWrapper const* fallback);
    // Only while "SS_INITIAL_VALUES" is 1: that mark cleared and the granted hints, potions and stardust added to
    // their balances and to the free stardust counters, in one signed batch. No wallet event.
    void grantFirstRunValues(JSONWrapper const& document, JSONWrapper const* fallback);

    std::unordered_map<LevelPack, Pack> packs;
    int totalPrice = 0;
    int refillPrice = 0;
};
