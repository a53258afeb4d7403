#include "common/classes/Local/Store/DustHelper.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/Store/Sources.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr int64_t INT_TOP = std::numeric_limits<int>::max();

int balance() {
    return SecureProps::SS_STARDUST.get();
}

// A counter that only tells a story (spent, spends): it stops at the top instead of wrapping.
void addSaturating(const Prop<int>& counter, int amount) {
    counter.set(static_cast<int>(std::min<int64_t>(int64_t{counter.get()} + amount, INT_TOP)));
}

// Brings the counters back to their invariants when something else changed the balance or them (a cloud restore
// changes the balance alone, and the consumables slot raises counters one by one): the free and bought parts are
// made to add up to the balance, a surplus counted as free and a shortfall taken from the free part first; the
// stardust ever gained is made the sum of its two parts, a surplus counted as free.
void reconcile() {
    const int64_t total = std::max(balance(), 0);
    int64_t free = std::max(CommonProps::COMMON_CURRENT_FREE_HARD.get(), 0);
    int64_t paid = std::max(CommonProps::COMMON_CURRENT_PAID_HARD.get(), 0);
    if (free + paid < total) {
        free = total - paid;
    } else if (free + paid > total) {
        int64_t excess = free + paid - total;
        int64_t fromFree = std::min(free, excess);
        free -= fromFree;
        paid -= excess - fromFree;
    }
    if (free != CommonProps::COMMON_CURRENT_FREE_HARD.get() || paid != CommonProps::COMMON_CURRENT_PAID_HARD.get()) {
        KaLog::warning("Stardust: the free (%d) and bought (%d) parts did not add up to the balance %d; set to %d "
                       "and %d",
                       CommonProps::COMMON_CURRENT_FREE_HARD.get(), CommonProps::COMMON_CURRENT_PAID_HARD.get(),
                       static_cast<int>(total), static_cast<int>(free), static_cast<int>(paid));
        CommonProps::COMMON_CURRENT_FREE_HARD.set(static_cast<int>(free));
        CommonProps::COMMON_CURRENT_PAID_HARD.set(static_cast<int>(paid));
    }
    int64_t freeGot = std::max(CommonProps::COMMON_FREE_HARD_GOT.get(), 0);
    int64_t paidGot = std::max(CommonProps::COMMON_PAID_HARD_GOT.get(), 0);
    int64_t everGot = std::max(CommonProps::COMMON_TOTAL_HARD_GOT.get(), 0);
    if (everGot > freeGot + paidGot) {
        freeGot = everGot - paidGot;
    }
    everGot = std::min(freeGot + paidGot, INT_TOP);
    freeGot = everGot - paidGot;
    if (freeGot != CommonProps::COMMON_FREE_HARD_GOT.get() || paidGot != CommonProps::COMMON_PAID_HARD_GOT.get() ||
        everGot != CommonProps::COMMON_TOTAL_HARD_GOT.get()) {
        KaLog::warning("Stardust: the gains ever made did not add up; free %d, bought %d, total %d",
                       static_cast<int>(freeGot), static_cast<int>(paidGot), static_cast<int>(everGot));
        CommonProps::COMMON_FREE_HARD_GOT.set(static_cast<int>(freeGot));
        CommonProps::COMMON_PAID_HARD_GOT.set(static_cast<int>(paidGot));
        CommonProps::COMMON_TOTAL_HARD_GOT.set(static_cast<int>(everGot));
    }
}

// The balance written through the secure record; false (logged) when the record refused it, having found itself
// broken and reset every secure value.
bool writeBalance(int value) {
    SecureProps::SS_STARDUST.set(value);
    if (balance() == value) {
        return true;
    }
    KaLog::error("Stardust: the balance %d was not stored; the secure record was reset", value);
    return false;
}

utility::shared<KaString> text(const std::string& source) {
    return utility::shared<KaString>(KaString::createWithUtf8(source.data(), static_cast<int>(source.size())));
}

void announceBalance() {
    Events::HardCurrencyChanged changed;
    changed.balance = balance();
    sharedEventBus().post(changed);
}

void storeInCloud() {
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->storePurchasesInCloud();
    }
}

} // namespace

void DustHelper::gainDust(int amount, std::string const& source) {
    if (amount < 0) {
        KaLog::error("Stardust: a gain of %d from \"%s\" is refused", amount, source.c_str());
        return;
    }
    reconcile();
    const bool bought = source == Sources::IAP;
    const Prop<int>& got = bought ? CommonProps::COMMON_PAID_HARD_GOT : CommonProps::COMMON_FREE_HARD_GOT;
    const Prop<int>& current = bought ? CommonProps::COMMON_CURRENT_PAID_HARD : CommonProps::COMMON_CURRENT_FREE_HARD;
    const int before = balance();
    if (int64_t{before} + amount > INT_TOP || int64_t{CommonProps::COMMON_TOTAL_HARD_GOT.get()} + amount > INT_TOP) {
        KaLog::error("Stardust: a gain of %d from \"%s\" would pass the largest balance; refused", amount,
                     source.c_str());
        return;
    }
    if (!writeBalance(before + amount)) {
        announceBalance();
        return;
    }
    got.set(got.get() + amount);
    current.set(current.get() + amount);
    CommonProps::COMMON_TOTAL_HARD_GOT.set(CommonProps::COMMON_TOTAL_HARD_GOT.get() + amount);

    Events::HardCurrencyGained gained;
    gained.amount = amount;
    gained.source = text(source);
    sharedEventBus().post(gained);
    announceBalance();
    storeInCloud();
}

void DustHelper::spendDust(int amount, std::string const& source) {
    if (amount < 0) {
        KaLog::error("Stardust: a spend of %d for \"%s\" is refused", amount, source.c_str());
        return;
    }
    reconcile();
    const int before = balance();
    if (amount > before) {
        KaLog::error("Stardust: a spend of %d for \"%s\" with a balance of %d is refused", amount, source.c_str(),
                     before);
        return;
    }
    if (!writeBalance(before - amount)) {
        announceBalance();
        return;
    }
    addSaturating(CommonProps::COMMON_STARDUST_USED, amount);
    // The free part goes first; the reconciled parts add up to the old balance, so the bought one never drops
    // below zero.
    const int freePart = std::min(CommonProps::COMMON_CURRENT_FREE_HARD.get(), amount);
    CommonProps::COMMON_CURRENT_FREE_HARD.set(CommonProps::COMMON_CURRENT_FREE_HARD.get() - freePart);
    CommonProps::COMMON_CURRENT_PAID_HARD.set(CommonProps::COMMON_CURRENT_PAID_HARD.get() - (amount - freePart));
    addSaturating(CommonProps::COMMON_HARD_PURCHASE_COUNT, 1);

    Events::HardCurrencySpent spent;
    spent.amount = amount;
    spent.source = text(source);
    sharedEventBus().post(spent);
    announceBalance();
    storeInCloud();
}

bool DustHelper::canSpendDust(int amount, std::string const& source) {
    if (amount < 0) {
        KaLog::error("Stardust: a spend of %d for \"%s\" is no price", amount, source.c_str());
        return false;
    }
    const int current = balance();
    if (current >= amount) {
        return true;
    }
    Events::HardCurrencyLack lack;
    lack.missing = static_cast<int>(std::min<int64_t>(int64_t{amount} - balance(), INT_TOP));
    lack.source = text(source);
    sharedEventBus().post(lack);
    return false;
}
