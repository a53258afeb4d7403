/*
 * Writes the two currency balances into a cloud dictionary and reads them back, checking each one
 * by digests that depend on the seed. createEntries stores a number under one digest key and the
 * digest of that number under a second. tryToApplyLocal rebuilds both keys from the balance's id,
 * recomputes the number's digest and goes on only if it matches. The two sides meet only through
 * the hasher, so seed, suffix and joining order must be the same for both, or the lookups find
 * nothing.
 */
#include "common/classes/Local/General/State/SlotHasher.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/IntegritySettings.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

KaString* utf8(const std::string& text) {
    return KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
}

// Points at props that live elsewhere and owns none of them. A guard above 0 blocks the restore;
// the counters are considered only once the balance itself has been raised.
struct Currency {
    const SecureProp<int>* balance;
    const Prop<int>* guard;
    std::vector<const Prop<int>*> counters;
};

// Stardust first, then hints; made on use, since the props are other files' statics.
std::array<Currency, 2> currencies() {
    return {Currency{&SecureProps::SS_STARDUST,
                     &CommonProps::COMMON_STARDUST_USED,
                     {&CommonProps::COMMON_TOTAL_HARD_GOT, &CommonProps::COMMON_FREE_HARD_GOT,
                      &CommonProps::COMMON_CURRENT_FREE_HARD, &CommonProps::COMMON_PAID_HARD_GOT,
                      &CommonProps::COMMON_CURRENT_PAID_HARD}},
            Currency{&SecureProps::SS_HINTS,
                     &CommonProps::COMMON_HINTS_USED,
                     {&CommonProps::COMMON_HINTS_USED_ANALYTICS, &CommonProps::COMMON_HINTS_BOUGHT}}};
}

KaObject* found(KaDictionary* d, KaString* key) {
    return d ? d->stringForKey(key) : nullptr;
}

// Must pass before wrappedIntOf is called, since that casts without checking the class. A null
// value fails it.
bool isNumberObject(const KaObject* v) {
    return v && std::strcmp(v->className(), "KaNumber") == 0;
}

// Keeps the low 32 bits: 4294967301 becomes 5, and a stored -1 comes back as -1.
int wrappedIntOf(const KaObject* v) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<const KaNumber*>(v)->int64Value()));
}

} // namespace

DefaultSlotHasher::DefaultSlotHasher(KaString* seed) : seed_(seed ? seed : KaString::createWithAscii("")) {
    // Covers the fallback text as well as a caller's seed, because the destructor releases
    // whichever one is held.
    retain(seed_);
}

DefaultSlotHasher::~DefaultSlotHasher() {
    releaseAndNull(seed_);
}

KaString* DefaultSlotHasher::createHashedValue(int value) {
    // The decimal digits run straight into the seed, so 250 with the seed "ab" digests "250ab".
    // Changing how they are joined would leave companions already stored without a match.
    return getMD5Str(KaString::format("%1%2", value, seed_));
}

KaString* DefaultSlotHasher::createKey(KaString* text) {
    return getMD5Str(KaString::format("%1%2", text, seed_));
}

KaString* DefaultSlotHasher::createKey(const std::string& text) {
    return createKey(utf8(text));
}

KaString* DefaultSlotHasher::createHashKey(KaString* text) {
    // The suffix is the only difference from the input of createKey, and it comes last.
    return getMD5Str(KaString::format("%1%2%3", text, seed_, IntegritySettings::consumablesSuffix()));
}

KaString* DefaultSlotHasher::createHashKey(const std::string& text) {
    return createHashKey(utf8(text));
}

BrixConsumablesSlot::BrixConsumablesSlot(std::unique_ptr<SlotHasher> h) : hasher(std::move(h)) {}

void BrixConsumablesSlot::tryToApplyLocal(KaDictionary* cloud) {
    // A read-only record takes no balance, and its counters stay with it.
    if (!cloud || !hasher || SecureProps::isReadOnly()) {
        return;
    }
    for (const Currency& currency : currencies()) {
        std::string id = currency.balance->getId();
        KaObject* balance = found(cloud, hasher->createKey(id));
        if (!isNumberObject(balance)) {
            continue;
        }
        int n = wrappedIntOf(balance);
        KaObject* companion = found(cloud, hasher->createHashKey(id));
        // The class is tested before the cast. The digest is taken over the narrowed n because
        // createEntries also digests an int.
        if (!companion || std::strcmp(companion->className(), "KaString") != 0 ||
            !static_cast<KaString*>(companion)->isEqualToString(hasher->createHashedValue(n))) {
            continue;
        }
        // With 100 in the cloud and 40 of them spent here, the local 60 would otherwise jump back
        // to 100.
        if (currency.guard->get() > 0) {
            continue;
        }
        int local = currency.balance->get();
        if (n <= local) {
            continue;
        }
        KaLog::info("Restored %s from the cloud: %d (was %d)", id.c_str(), n, local);
        currency.balance->set(n);
        // Skipped when the balance was not raised. Each counter only moves upwards: 30 in the
        // cloud against 40 here leaves 40.
        for (const Prop<int>* counter : currency.counters) {
            KaObject* v = found(cloud, const_cast<KaString*>(counter->key()));
            if (isNumberObject(v) && wrappedIntOf(v) > counter->get()) {
                counter->set(wrappedIntOf(v));
            }
        }
    }
}

KaDictionary* BrixConsumablesSlot::createEntries() {
    KaDictionary* out = KaDictionary::create();
    // Balances nobody can vouch for this run (no device identifier) are not offered to the cloud.
    if (!hasher || SecureProps::isReadOnly()) {
        return out;
    }
    for (const SecureProp<int>* balance : {&SecureProps::SS_HINTS, &SecureProps::SS_STARDUST}) {
        std::string id = balance->getId();
        int v = balance->get();
        out->setObjectforKey(KaNumber::createWithInt64(v), hasher->createKey(id));
        out->setObjectforKey(hasher->createHashedValue(v), hasher->createHashKey(id));
    }
    // Keep in step with the counters in currencies(): one added only here would be written but not
    // read back.
    const Prop<int>* counters[] = {&CommonProps::COMMON_TOTAL_HARD_GOT,    &CommonProps::COMMON_FREE_HARD_GOT,
                                   &CommonProps::COMMON_CURRENT_FREE_HARD, &CommonProps::COMMON_PAID_HARD_GOT,
                                   &CommonProps::COMMON_CURRENT_PAID_HARD, &CommonProps::COMMON_HINTS_USED_ANALYTICS,
                                   &CommonProps::COMMON_HINTS_BOUGHT};
    for (const Prop<int>* counter : counters) {
        out->setObjectforKey(KaNumber::createWithInt64(counter->get()), const_cast<KaString*>(counter->key()));
    }
    return out;
}
