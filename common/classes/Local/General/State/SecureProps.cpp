/*
 * Keeps a group of typed values in the preferences store under one shared digest, so that a change
 * made outside this code is noticed. A write outside a batch checks the stored record, stores the
 * value, then recomputes the digest and saves; a batch does the check and the signing once around
 * many writes. Checking replays the signed-keys list through the same hasher that signing uses, so
 * both must build the text identically. A failed check copies the old values to a file before
 * zeroing them. The store's recursive lock guards the batch depth and the signing flag, and lets
 * these steps call each other on one thread.
 */
#include "common/classes/Local/General/State/SecureProps.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/IntegritySettings.h"
#include "common/classes/Local/General/State/PlayerUtils.h"
#include "common/classes/Local/General/State/RejectedRecords.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Nesting depth of batches and whether the signing is saving now; touched only under the store's lock.
int batchDepth = 0;
bool signing = false;
// Whether this run's read-only state has been logged (under the store's lock).
bool toldReadOnly = false;

// The store's lock for the span of a check, a signing or a batch; empty without a store.
std::unique_lock<std::recursive_mutex> lockStore() {
    Preferences* p = Preferences::instance;
    return p ? std::unique_lock<std::recursive_mutex>(p->storeMutex()) : std::unique_lock<std::recursive_mutex>();
}

KaString* utf8Key(const std::string& text) {
    return KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
}

int storedInt(const KaString* key) {
    Preferences* p = Preferences::instance;
    return p ? p->getIntForKey(key) : 0;
}

int64_t storedInt64(const KaString* key) {
    Preferences* p = Preferences::instance;
    return p ? p->getInt64ForKey(key) : 0;
}

std::string storedString(const KaString* key) {
    Preferences* p = Preferences::instance;
    KaString* value = p ? p->getStringForKey(key) : nullptr;
    return value ? Unicode::utf32ToUtf8(value->text()) : std::string();
}

// Keeps the record that failed its check in a file of the data folder; the file's path, empty when it could
// not be written. Nothing is kept when nothing was stored (a fresh install).
std::string keepRecordAside(const std::string& reason) {
    Json::Value values(Json::objectValue);
    bool anything = SecureProps::SS_FORMAT_VERSION.get() != 0 || !SecureProps::SS_COMMON_HASH.get().empty();
    for (const auto& [id, prop] : SecureProps::registry()) {
        // Both integer classes report "int", so their text is parsed to 64 bits here, which holds
        // a value of either width. The file then gets a JSON number rather than a string.
        if (prop->getTypeName() == "int") {
            int64_t v = std::strtoll(prop->insecureStringValue().c_str(), nullptr, 10);
            anything = anything || v != 0;
            values[id] = static_cast<Json::Int64>(v);
        } else {
            std::string v = prop->insecureStringValue();
            anything = anything || !v.empty();
            values[id] = v;
        }
    }
    if (!anything) {
        return std::string();
    }
    Json::Value record(Json::objectValue);
    record["reason"] = reason;
    record["values"] = values;
    record["SS_FORMAT_VERSION"] = SecureProps::SS_FORMAT_VERSION.get();
    record["SS_CHANGE_COUNT"] = SecureProps::SS_CHANGE_COUNT.get();
    record["SS_SIGNED_KEYS"] = SecureProps::SS_SIGNED_KEYS.get();
    record["SS_COMMON_HASH"] = SecureProps::SS_COMMON_HASH.get();
    // The paid amount is not in the registry, so the loop above does not pick it up; it is added
    // by hand to show how much of the lost stardust was paid for.
    record["COMMON_CURRENT_PAID_HARD"] = CommonProps::COMMON_CURRENT_PAID_HARD.get();
    return RejectedRecords::keep("secure-record", record);
}

// Device's question before it gives up a damaged keychain: whether a signed record is kept. Asked of the user
// defaults, not of the store, whose lock may be held by a caller waiting for the identifier.
bool secureRecordIsSigned() {
    const Json::Value hash =
        KaNative::UserDefaults::standard()->objectForKey(SecureProps::SS_COMMON_HASH.key()->getUtf8());
    return hash.isString() && !hash.asString().empty();
}

// The comma expression registers the probe as a side effect of static initialisation, and the
// constant exists only to carry it. The hook at the end of the file registers it again after a
// process reset.
[[maybe_unused]] const bool secureRecordProbeInstalled = (Device::setSignedRecordProbe(&secureRecordIsSigned), true);

} // namespace

// The object owns this string and the destructor releases it, which is why the class cannot be
// copied: two copies would release the same key.
SecurePropBase::SecurePropBase(const char* key) : key_(kaAlloc<KaString>()->initWithAscii(key, -1)) {}

SecurePropBase::~SecurePropBase() {
    releaseAndNull(key_);
}

std::string SecurePropBase::getId() const {
    return key_->getUtf8();
}

// The check has to come before the write. Signing covers whatever the store holds at that moment,
// so writing first and signing without a check would give an altered value a valid digest.
void SecurePropBase::signedWrite(const std::function<void(Preferences*)>& write) const {
    Preferences* p = Preferences::instance;
    if (!p) {
        KaLog::error("Secure value %s set before the preferences store exists", key_->getUtf8().c_str());
        return;
    }
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    // A batch holds the lock from start to end, so a depth above 0 seen here belongs to a batch on
    // this same thread, not to another thread's.
    if (batchDepth > 0) {
        write(p);
        return;
    }
    if (SecureProps::refuses("a write")) {
        KaLog::warning("Secure value %s: the write was dropped", key_->getUtf8().c_str());
        return;
    }
    // The new value was probably worked out from the old ones. If the caller read 500 stardust,
    // added 20 and the check then reset the record, storing 520 would bring back the discarded
    // balance, so the write is dropped.
    if (!SecureProps::assertValidness()) {
        KaLog::error("Secure value %s: the write was dropped, the record has just been reset", key_->getUtf8().c_str());
        return;
    }
    write(p);
    SecureProps::computeAndStoreHash();
}

std::string SecureProp<int>::insecureStringValue() const {
    std::ostringstream os;
    os << storedInt(key_);
    return os.str();
}

// Leaves the digest out of date. The callers, resetAll and assertValidness, hold the store's lock
// and sign once after all their resets.
void SecureProp<int>::reset() const {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(0, key_, false);
    }
}

int SecureProp<int>::get() const {
    if (!SecureProps::isValidatedOnce()) {
        SecureProps::assertValidness();
    }
    return storedInt(key_);
}

void SecureProp<int>::set(int value) const {
    signedWrite([this, value](Preferences* p) { p->setIntForKey(value, key_, false); });
}

bool SecureProp<int>::setIntegerValue(int64_t value) const {
    // For example, 3000000000 is stored as 2147483647; a plain cast to int could turn it into a
    // negative number.
    int64_t stored = std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (stored != value) {
        KaLog::warning("Secure value %s: %lld is beyond its 32 bits, %lld is stored", key_->getUtf8().c_str(),
                       static_cast<long long>(value), static_cast<long long>(stored));
    }
    set(static_cast<int>(stored));
    return true;
}

std::string SecureProp<int64_t>::insecureStringValue() const {
    return std::to_string(storedInt64(key_));
}

void SecureProp<int64_t>::reset() const {
    if (Preferences* p = Preferences::instance) {
        p->setInt64ForKey(0, key_, false);
    }
}

int64_t SecureProp<int64_t>::get() const {
    if (!SecureProps::isValidatedOnce()) {
        SecureProps::assertValidness();
    }
    return storedInt64(key_);
}

void SecureProp<int64_t>::set(int64_t value) const {
    signedWrite([this, value](Preferences* p) { p->setInt64ForKey(value, key_, false); });
}

bool SecureProp<int64_t>::setIntegerValue(int64_t value) const {
    set(value);
    return true;
}

std::string SecureProp<std::string>::insecureStringValue() const {
    return storedString(key_);
}

void SecureProp<std::string>::reset() const {
    if (Preferences* p = Preferences::instance) {
        p->setStringForKey(KaString::createWithAscii(""), key_, false);
    }
}

std::string SecureProp<std::string>::get() const {
    if (!SecureProps::isValidatedOnce()) {
        SecureProps::assertValidness();
    }
    return storedString(key_);
}

void SecureProp<std::string>::set(const std::string& value) const {
    set(KaString::createWithUtf8(value.c_str(), -1));
}

void SecureProp<std::string>::set(KaString* value) const {
    KaString* text = value ? value : KaString::createWithAscii("");
    // The lambda runs before signedWrite returns, so it captures the bare pointer without
    // retaining it.
    signedWrite([this, text](Preferences* p) { p->setStringForKey(text, key_, false); });
}

KaString* SecureProp<std::string>::kaobj() const {
    std::string text = get();
    return KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
}

const SecureProp<int> SecureProps::SS_BOWL_REWARD_AMOUNT("SS_BOWL_REWARD_AMOUNT");
const SecureProp<std::string> SecureProps::SS_BOWL_REWARD_TYPE("SS_BOWL_REWARD_TYPE");
const SecureProp<int> SecureProps::SS_CONFIG_VERSION("SS_CONFIG_VERSION");
const SecureProp<int> SecureProps::SS_ENERGY_CURRENT("SS_ENERGY_CURRENT");
const SecureProp<int> SecureProps::SS_ENERGY_MAX_POOL("SS_ENERGY_MAX_POOL");
const SecureProp<int> SecureProps::SS_ENERGY_REFUEL_LEVEL("SS_ENERGY_REFUEL_LEVEL");
const SecureProp<int> SecureProps::SS_ENERGY_REFUEL_SPEED("SS_ENERGY_REFUEL_SPEED");
const SecureProp<int> SecureProps::SS_ENERGY_WAS_ZERO("SS_ENERGY_WAS_ZERO");
const SecureProp<int> SecureProps::SS_HINTS("SS_HINTS");
const SecureProp<int> SecureProps::SS_INITIAL_VALUES("SS_INITIAL_VALUES");
const SecureProp<int> SecureProps::SS_POTIONS("SS_POTIONS");
const SecureProp<int64_t> SecureProps::SS_SALE_RETURN_START("SS_SALE_RETURN_START");
const SecureProp<int64_t> SecureProps::SS_SALE_START_START("SS_SALE_START_START");
const SecureProp<int> SecureProps::SS_SATIETY_ENERGY("SS_SATIETY_ENERGY");
const SecureProp<int> SecureProps::SS_STARDUST("SS_STARDUST");
const SecureProp<int> SecureProps::SS_STORE_PENDING_ID("SS_STORE_PENDING_ID");
const SecureProp<std::string> SecureProps::SS_STORE_PENDING_INAPP("SS_STORE_PENDING_INAPP");
const SecureProp<std::string> SecureProps::SS_TIMER_BOWL("SS_TIMER_BOWL");
const SecureProp<std::string> SecureProps::SS_TIMER_SATIETY("SS_TIMER_SATIETY");
const SecureProp<std::string> SecureProps::SS_TIMER_SATIETY_ADS("SS_TIMER_SATIETY_ADS");
const SecureProp<int64_t> SecureProps::SS_TIMER_SERVER_TIME("SS_TIMER_SERVER_TIME");
const SecureProp<int64_t> SecureProps::SS_TIMER_STEADY_TIME("SS_TIMER_STEADY_TIME");
const SecureProp<int64_t> SecureProps::SS_TIMER_SYSTEM_TIME("SS_TIMER_SYSTEM_TIME");

// These four stay out of the registry because they describe the signature itself. The check reads
// them while judging the record, so they must be readable without starting a check.
const Prop<int> SecureProps::SS_FORMAT_VERSION("SS_FORMAT_VERSION");
const Prop<int> SecureProps::SS_CHANGE_COUNT("SS_CHANGE_COUNT");
const Prop<std::string> SecureProps::SS_SIGNED_KEYS("SS_SIGNED_KEYS");
const Prop<std::string> SecureProps::SS_COMMON_HASH("SS_COMMON_HASH");

// Atomic because get() looks at it without taking the store's lock.
std::atomic<int> SecureProps::validatedOnce_{0};

// Built on the first call, which must come after the definitions above are constructed, since
// getId reads each key string. A new secure value needs its definition and an add line here;
// without the line it would be written but neither signed nor reset. On the first check afterwards
// a record signed without it still passes, and the new value alone starts at zero.
const std::map<std::string, const SecurePropBase*>& SecureProps::registry() {
    static const std::map<std::string, const SecurePropBase*> props = [] {
        std::map<std::string, const SecurePropBase*> m;
        auto add = [&m](const SecurePropBase* prop) { m[prop->getId()] = prop; };
        add(&SecureProps::SS_BOWL_REWARD_AMOUNT);
        add(&SecureProps::SS_BOWL_REWARD_TYPE);
        add(&SecureProps::SS_CONFIG_VERSION);
        add(&SecureProps::SS_ENERGY_CURRENT);
        add(&SecureProps::SS_ENERGY_MAX_POOL);
        add(&SecureProps::SS_ENERGY_REFUEL_LEVEL);
        add(&SecureProps::SS_ENERGY_REFUEL_SPEED);
        add(&SecureProps::SS_ENERGY_WAS_ZERO);
        add(&SecureProps::SS_HINTS);
        add(&SecureProps::SS_INITIAL_VALUES);
        add(&SecureProps::SS_POTIONS);
        add(&SecureProps::SS_SALE_RETURN_START);
        add(&SecureProps::SS_SALE_START_START);
        add(&SecureProps::SS_SATIETY_ENERGY);
        add(&SecureProps::SS_STARDUST);
        add(&SecureProps::SS_STORE_PENDING_ID);
        add(&SecureProps::SS_STORE_PENDING_INAPP);
        add(&SecureProps::SS_TIMER_BOWL);
        add(&SecureProps::SS_TIMER_SATIETY);
        add(&SecureProps::SS_TIMER_SATIETY_ADS);
        add(&SecureProps::SS_TIMER_SERVER_TIME);
        add(&SecureProps::SS_TIMER_STEADY_TIME);
        add(&SecureProps::SS_TIMER_SYSTEM_TIME);
        return m;
    }();
    return props;
}

bool SecureProps::isBatchActive() {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    return batchDepth > 0;
}

bool SecureProps::holdsSaves() {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    // The signing flag lets the signing's own save through while the depth is above 0. This
    // happens when the check at the start of a batch fails: the depth is already 1, and the reset
    // record must still reach the store.
    return batchDepth > 0 && !signing;
}

bool SecureProps::isReadOnly() {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    return Device::getUDID() == nullptr;
}

bool SecureProps::refuses(const char* what) {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    if (Device::getUDID()) {
        return false;
    }
    // Only the first refused action of a run is named in this log line; later ones just return
    // true.
    if (!toldReadOnly) {
        toldReadOnly = true;
        KaLog::error("Secure values and level statuses are read-only this run (%s): %s is not done, the record stays "
                     "as stored",
                     Device::identifierProblem().c_str(), what);
    }
    return true;
}

// Also returns false without a store or a device identifier, and then nothing has been reset.
// Otherwise it recomputes the digest from the stored list of signed keys, in that list's order,
// rather than from the registry, so a record signed with a different set of keys can still be
// verified.
bool SecureProps::assertValidness() {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    if (!Preferences::instance) {
        KaLog::error("Secure values checked before the preferences store exists");
        return false;
    }
    if (SecureProps::refuses("the check")) {
        // Not judged: the stored values are read as they are, and nothing may be written over them.
        validatedOnce_.store(1);
        return false;
    }
    // Starts with every registered key and loses each one found in the signed list. What remains
    // was never covered by the signature.
    std::set<std::string> pending;
    for (const auto& [id, prop] : registry()) {
        pending.insert(id);
    }
    bool valid = true;
    std::string reason;
    int version = SS_FORMAT_VERSION.get();
    if (version != FORMAT_VERSION) {
        valid = false;
        reason = "format version " + std::to_string(version);
    } else {
        HasherV2 hasher;
        // For example, "SS_HINTS~int,SS_POTIONS~int" gives two entries, and the first splits into
        // the name SS_HINTS and the type int.
        for (const std::string& entry : player_utils::split(SS_SIGNED_KEYS.get(), ',')) {
            std::vector<std::string> parts = player_utils::split(entry, '~');
            if (parts.size() < 2) {
                valid = false;
                reason = "a malformed entry in the signed keys";
                break;
            }
            const std::string& name = parts[0];
            const std::string& type = parts[1];
            auto registered = registry().find(name);
            if (registered != registry().end()) {
                pending.erase(name);
                if (registered->second->getTypeName() != type) {
                    valid = false;
                    reason = "the type of " + name;
                    break;
                }
            }
            std::string text;
            if (registered != registry().end()) {
                // Each registered value as it is stored (32 or 64 bits).
                text = registered->second->insecureStringValue();
            } else if (type == "int") {
                text = std::to_string(storedInt(utf8Key(name)));
            } else if (type == "string") {
                text = storedString(utf8Key(name));
            } else {
                valid = false;
                reason = "an unknown type in the signed keys";
                break;
            }
            hasher.addProp(name, text);
        }
        if (valid && hasher.computeHash() != SS_COMMON_HASH.get()) {
            valid = false;
            reason = "the digest differs";
        }
    }
    if (!valid) {
        // Read with storedInt, not get(): on the first check validatedOnce_ is still 0, and get()
        // would start this check again without end.
        int stardust = storedInt(SS_STARDUST.key());
        int hints = storedInt(SS_HINTS.key());
        std::string kept = keepRecordAside(reason);
        // An empty path means either that nothing was stored or that the file could not be
        // written. The version, stardust and hints tell the two apart: with all three at 0 it is
        // logged as a new record.
        if (!kept.empty()) {
            KaLog::error("The secure values failed their check (%s) and are reset; the old record, with %d stardust "
                         "(%d of it paid) and %d hints, is kept in %s",
                         reason.c_str(), stardust, CommonProps::COMMON_CURRENT_PAID_HARD.get(), hints, kept.c_str());
        } else if (version != 0 || stardust != 0 || hints != 0) {
            KaLog::error("The secure values failed their check (%s) and are reset; the old record (%d stardust, %d of "
                         "it paid, %d hints) could not be kept",
                         reason.c_str(), stardust, CommonProps::COMMON_CURRENT_PAID_HARD.get(), hints);
        } else {
            KaLog::info("Secure values: a new record is signed");
        }
        resetAll();
    } else if (!pending.empty()) {
        // Whatever the store holds under these keys was not signed, so it is zeroed before the new
        // signing would cover it. The values that passed the check are kept.
        for (const std::string& id : pending) {
            registry().at(id)->reset();
        }
        computeAndStoreHash();
    }
    // Set after a failure too, because the record has just been signed again; the false result
    // still tells this caller to drop its write.
    validatedOnce_.store(1);
    return valid;
}

void SecureProps::resetAll() {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    if (SecureProps::refuses("a reset")) {
        return;
    }
    // The signing below raises the count, so a record fresh from a reset is signed with count 1.
    SS_CHANGE_COUNT.set(0);
    for (const auto& [id, prop] : registry()) {
        prop->reset();
    }
    computeAndStoreHash();
}

void SecureProps::computeAndStoreHash() {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    Preferences* p = Preferences::instance;
    if (!p || SecureProps::refuses("a signing")) {
        return;
    }
    // Raised before the hasher is built, because its constructor puts the count into the text.
    // With 7 stored, 8 is stored and hashed, and the next check reads the same 8.
    SS_CHANGE_COUNT.set(SS_CHANGE_COUNT.get() + 1);
    HasherV2 hasher;
    std::string list;
    for (const auto& [id, prop] : registry()) {
        if (!list.empty()) {
            list += ",";
        }
        // The list and the digest grow in the same loop, so the list records the exact order in
        // which a later check must add the values.
        list += prop->getId() + "~" + prop->getTypeName();
        hasher.addProp(prop->getId(), prop->insecureStringValue());
    }
    SS_FORMAT_VERSION.set(FORMAT_VERSION);
    SS_SIGNED_KEYS.set(list);
    SS_COMMON_HASH.set(hasher.computeHash());
    // The former state is put back rather than false, so a signing nested in another would not end
    // the outer one's permission to save.
    bool wasSigning = signing;
    signing = true;
    p->savePreferences();
    signing = wasSigning;
}

// Reads inside fn see its own writes, though the digest does not match them yet. They go unchecked
// because the opening check has set validatedOnce_. For the same reason fn must not call
// assertValidness after a write: it would find a mismatch and reset the record.
void SecureProps::batchUpdate(const std::function<void()>& fn) {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    if (!Preferences::instance) {
        KaLog::error("Secure values batch before the preferences store exists");
        return;
    }
    if (batchDepth > 0) {
        // The outermost batch checked already and signs at its end.
        ++batchDepth;
        if (fn) {
            fn();
        }
        --batchDepth;
        return;
    }
    batchDepth = 1;
    if (assertValidness()) {
        if (fn) {
            fn();
        }
        // Back to 0 before signing, so the save that follows counts as one outside a batch.
        batchDepth = 0;
        computeAndStoreHash();
    }
    batchDepth = 0;
}

HasherV2::HasherV2() {
    KaString* device = Device::getUDID();
    text_ << IntegritySettings::recordSalt() << (device ? device->getUtf8() : std::string()) << ","
          << SecureProps::SS_CHANGE_COUNT.get() << ",";
}

// Adding SS_HINTS with the value "5" appends "SS_HINTS5,". Any change to this layout makes records
// already stored fail their check.
void HasherV2::addProp(const std::string& key, const std::string& value) {
    text_ << key << value << ",";
}

std::string HasherV2::computeHash() const {
    std::string text = text_.str();
    // Without a NUL byte find returns npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('\0'));
    return md5::hexDigest(text.data(), text.size());
}

void SecureProps::forgetValidation() {
    std::unique_lock<std::recursive_mutex> lock = lockStore();
    validatedOnce_.store(0);
    toldReadOnly = false;
}

// Clears the state that is meant to last one process, so the next secure read checks the record
// again.
PROCESS_HOOK_RESET(ProcessHook::SecureRecord, [] {
    SecureProps::forgetValidation();
    Device::setSignedRecordProbe(&secureRecordIsSigned);
})
