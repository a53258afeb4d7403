/*
 * Keeps typed preferences in a memory cache in front of the platform's user defaults. Setters
 * change the cache and, when asked, save; saving writes every cached entry to the defaults and
 * then synchronizes them. Getters answer from the cache and read through to the defaults on a
 * miss. init has to come first, because it obtains the defaults object and counts the launch. A
 * recursive mutex guards the instance's state, so a method holding it can call another that locks
 * again. The ad session number bypasses the cache and lives in the defaults alone.
 */
#include "kaframework/core/Preferences.h"

#include "kaframework/core/platform/AppIdentity.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

#include <json/writer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The reference from the allocation is never given back, so the static keys below last as long as
// the process.
const KaString* makeKey(const char* text) {
    return kaAlloc<KaString>()->initWithAscii(text, -1);
}

// Copies the first sizeof(T) bytes of the value field, whatever type was stored there; callers
// check the record's type themselves.
template <class T>
T readField(const Preferences::KaPreferencesRecord& record) {
    T value{};
    std::memcpy(&value, &record.value.bits, sizeof value);
    return value;
}

KaString* stringOf(const Preferences::KaPreferencesRecord& record) {
    return record.value.string;
}

// The list is indexed by the type number and ends at TYPE_STRING, so a new type needs its name at
// the matching position.
const char* typeName(int32_t type) {
    static const char* const names[] = {"an int", "a 64-bit int", "a float", "a double", "a bool", "a string"};
    return type >= 0 && type <= Preferences::TYPE_STRING ? names[type] : "an unknown type";
}

// A key has one value type, the one its entry was made with. Another type is outside the contract: logged.
void logOtherType(const KaString* key, int32_t stored, int32_t asked, bool reading) {
    KaLog::warning("Preference %s holds %s; %s %s", key->getUtf8().c_str(), typeName(stored),
                   reading ? "read as" : "set as", typeName(asked));
}

// A null key is a caller's mistake: it reads as a missing key and writes nothing.
bool missingKey(const KaString* key, const char* operation) {
    if (key) {
        return false;
    }
    KaLog::error("Preferences: %s with a null key ignored", operation);
    return true;
}

// Built on the first call, so it is ready even if another file's static initialisation gets here
// first. The notice belongs to the process, not to an instance, and so has a mutex of its own.
std::mutex& noticeMutex() {
    static std::mutex m;
    return m;
}

std::function<void()>& saveFailureNotice() {
    static std::function<void()> notice;
    return notice;
}

} // namespace

const KaString* const Preferences::PREFS_LAUNCHES_COUNT = makeKey("PREFS_LAUNCHES_COUNT");
const KaString* const Preferences::PREFS_ADS_SESSION_NUMBER = makeKey("PREFS_ADS_SESSION_NUMBER");
const KaString* const Preferences::PREFS_LOCALE = makeKey("PREFS_LOCALE");
const KaString* const Preferences::AUDIO_STATE = makeKey("AUDIO_STATE");

Preferences* Preferences::instance = nullptr;

Preferences* Preferences::init() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A repeated init drops what was cached, including sets that were not saved.
    for (auto& [hash, entry] : cache_) {
        releaseEntry(entry);
    }
    cache_.clear();
    defaults_ = KaNative::UserDefaults::standard();
    instance = this;
    // Reads the defaults directly, so defaults_ must be set by now. The set that follows caches
    // the new count as an int and saves it at once, which lets readAdSession find it in the
    // defaults.
    const int launches = storedLaunchCount();
    // The counter stops at its largest value rather than wrap to a negative one.
    setIntForKey(launches < INT_MAX ? launches + 1 : INT_MAX, PREFS_LAUNCHES_COUNT, true);
    return this;
}

// Looks at the raw stored value so that a missing count, a damaged one and one that is too large
// can be told apart. A missing key gives 0 silently, 7 gives 7, while -3, 7.5 or a text gives 0
// with a warning, and 3000000000 gives INT_MAX with a warning.
int Preferences::storedLaunchCount() {
    const std::string name = PREFS_LAUNCHES_COUNT->getUtf8();
    const std::vector<std::string> keys = defaults_->allKeys();
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) {
        return 0;
    }
    const Json::Value stored = defaults_->objectForKey(name);
    // NaN fails every comparison below, so a value that is no number falls through both range
    // checks to the final return of 0.
    const double value = stored.isNumeric() ? stored.asDouble() : std::nan("");
    // The range is tested before the cast, because converting a double outside int's range is
    // undefined.
    if (value >= 0 && value < INT_MAX && value == std::floor(value)) {
        return static_cast<int>(value);
    }
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    std::string text = Json::writeString(compact, stored);
    // Keeps the warning short however large the stored value is: at most 40 bytes of it and three
    // dots.
    if (text.size() > 40) {
        text = text.substr(0, 40) + "...";
    }
    if (value >= INT_MAX) {
        KaLog::warning("Preference %s holds %s, the counter's largest value or beyond: it stays at %d", name.c_str(),
                       text.c_str(), INT_MAX);
        return INT_MAX;
    }
    KaLog::warning("Preference %s holds %s, which is no count of launches: counting from 0", name.c_str(),
                   text.c_str());
    return 0;
}

// Writes nothing: sets that were not saved are lost here. The inner scope ends the lock before
// KaObject::dealloc takes over, so the guard no longer touches mutex_ after that.
void Preferences::dealloc() {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // A later init on another object may have replaced the instance; that one must stay.
        if (instance == this) {
            instance = nullptr;
        }
        for (auto& [hash, entry] : cache_) {
            releaseEntry(entry);
        }
        cache_.clear();
    }
    KaObject::dealloc();
}

// Gives back the references store() took, one for the key and one for a string value. The caller
// must remove the entry from the cache as well, or it would be left with dangling pointers.
void Preferences::releaseEntry(Entry& entry) {
    if (entry.record.type == TYPE_STRING) {
        KaString* value = stringOf(entry.record);
        if (value) {
            release(value);
        }
    }
    release(entry.key);
}

// The map is keyed by hash alone and different strings can share one, so equality of the text
// decides. The caller holds mutex_.
Preferences::Cache::iterator Preferences::find(const KaString* key) {
    auto range = cache_.equal_range(key->hash());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.key->isEqualToString(key)) {
            return it;
        }
    }
    return cache_.end();
}

// Puts a value into the cache; the caller holds mutex_. bytes points at the number itself or, for
// TYPE_STRING, at a KaString pointer. The first store fixes the entry's type, and the entry keeps
// its own reference to the key and to a string value.
void Preferences::store(int32_t type, const void* bytes, size_t size, const KaString* key) {
    auto it = find(key);
    if (it == cache_.end()) {
        Entry entry{const_cast<KaString*>(key), {type, {0}}};
        retain(key);
        if (type == TYPE_STRING) {
            entry.record.value.string = *static_cast<KaString* const*>(bytes);
            retain(entry.record.value.string);
        } else {
            std::memcpy(&entry.record.value.bits, bytes, size);
        }
        cache_.insert({key->hash(), entry});
        return;
    }
    KaPreferencesRecord& record = it->second.record;
    if ((record.type == TYPE_STRING) != (type == TYPE_STRING)) {
        // A string and a number never share the value field, and the key keeps its type: the set is refused.
        KaLog::error("Preference %s holds %s: %s is not stored under it", key->getUtf8().c_str(), typeName(record.type),
                     typeName(type));
        return;
    }
    if (record.type != type) {
        logOtherType(key, record.type, type, false);
    }
    if (type == TYPE_STRING) {
        KaString* value = *static_cast<KaString* const*>(bytes);
        retainInto(record.value.string, value);
        return;
    }
    // Numbers of another type land in the same bytes and keep the entry's type: no conversion.
    std::memcpy(&record.value.bits, bytes, size);
}

// Shared path of the number setters. saveNow writes the whole cache, not just this key, and
// savePreferences locks mutex_ again while it is held here.
template <class T>
void Preferences::setNumber(int32_t type, T value, const KaString* key, bool saveNow, const char* operation) {
    if (missingKey(key, operation)) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    store(type, &value, sizeof value, key);
    if (saveNow) {
        savePreferences();
    }
}

// Shared path of the number getters. On a miss, readThrough asks the defaults and caches the
// answer under the asked type, so the first reader decides the entry's type. Even a key the
// defaults do not hold gets an entry this way, and the next save writes it out.
template <class T, class ReadThrough>
T Preferences::getNumber(int32_t type, const KaString* key, const char* operation, ReadThrough readThrough) {
    if (missingKey(key, operation)) {
        return T{};
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = find(key);
    if (it == cache_.end()) {
        return readThrough(key);
    }
    const KaPreferencesRecord& record = it->second.record;
    // Only the bytes are reinterpreted: an entry made as an int and then set to the float 1.0 is
    // read by getIntForKey as 1065353216, the float's bit pattern.
    if (record.type != type) {
        logOtherType(key, record.type, type, true);
    }
    // A string entry holds no number; a number of another type is its bytes read as this type.
    return record.type == TYPE_STRING ? T{} : readField<T>(record);
}

void Preferences::setIntForKey(int value, const KaString* key, bool saveNow) {
    setNumber(TYPE_INT, value, key, saveNow, "setIntForKey");
}

void Preferences::setInt64ForKey(int64_t value, const KaString* key, bool saveNow) {
    setNumber(TYPE_INT64, value, key, saveNow, "setInt64ForKey");
}

void Preferences::setFloatForKey(float value, const KaString* key, bool saveNow) {
    setNumber(TYPE_FLOAT, value, key, saveNow, "setFloatForKey");
}

void Preferences::setDoubleForKey(double value, const KaString* key, bool saveNow) {
    setNumber(TYPE_DOUBLE, value, key, saveNow, "setDoubleForKey");
}

void Preferences::setBooleanForKey(bool value, const KaString* key, bool saveNow) {
    // One byte holding 1 or 0, the width that getBooleanForKey and savePreferences read back.
    setNumber(TYPE_BOOL, static_cast<uint8_t>(value ? 1 : 0), key, saveNow, "setBooleanForKey");
}

void Preferences::setStringForKey(const KaString* value, const KaString* key, bool saveNow) {
    if (missingKey(key, "setStringForKey")) {
        return;
    }
    // savePreferences uses each cached string without a null check, so a null must not get into
    // the cache.
    if (!value) {
        KaLog::error("Preference %s: a null string is not stored", key->getUtf8().c_str());
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    store(TYPE_STRING, &value, sizeof value, key);
    if (saveNow) {
        savePreferences();
    }
}

// Lets callers read a count without holding the object; before init and after dealloc the answer
// is 0.
int Preferences::intOfInstance(const KaString* key) {
    return instance ? instance->getIntForKey(key) : 0;
}

int Preferences::getIntForKey(const KaString* key) {
    return getNumber<int>(TYPE_INT, key, "getIntForKey", [this](const KaString* k) {
        int value = static_cast<int>(defaults_->integerForKey(k->getUtf8()));
        setIntForKey(value, k, false);
        return value;
    });
}

int64_t Preferences::getInt64ForKey(const KaString* key) {
    return getNumber<int64_t>(TYPE_INT64, key, "getInt64ForKey", [this](const KaString* k) {
        int64_t value = defaults_->integerForKey(k->getUtf8());
        setInt64ForKey(value, k, false);
        return value;
    });
}

float Preferences::getFloatForKey(const KaString* key) {
    return getNumber<float>(TYPE_FLOAT, key, "getFloatForKey", [this](const KaString* k) {
        float value = defaults_->floatForKey(k->getUtf8());
        setFloatForKey(value, k, false);
        return value;
    });
}

double Preferences::getDoubleForKey(const KaString* key) {
    return getNumber<double>(TYPE_DOUBLE, key, "getDoubleForKey", [this](const KaString* k) {
        double value = defaults_->doubleForKey(k->getUtf8());
        setDoubleForKey(value, k, false);
        return value;
    });
}

bool Preferences::getBooleanForKey(const KaString* key) {
    // Any non-zero value byte is true.
    return getNumber<uint8_t>(TYPE_BOOL, key, "getBooleanForKey", [this](const KaString* k) -> uint8_t {
               bool value = defaults_->boolForKey(k->getUtf8());
               setBooleanForKey(value, k, false);
               return value ? 1 : 0;
           }) != 0;
}

KaString* Preferences::getStringForKey(const KaString* key) {
    if (missingKey(key, "getStringForKey")) {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = find(key);
    if (it != cache_.end()) {
        if (it->second.record.type != TYPE_STRING) {
            logOtherType(key, it->second.record.type, TYPE_STRING, true);
            return nullptr;
        }
        // The caller's reference must survive a later set that releases the cached string.
        KaString* value = stringOf(it->second.record);
        retain(value);
        return autorelease(value);
    }
    // Unlike the number getters, a miss here leaves no entry behind: a missing key or a value that
    // is no string returns null and is looked up again next time.
    Json::Value stored = defaults_->objectForKey(key->getUtf8());
    if (!stored.isString()) {
        if (!stored.isNull()) {
            KaLog::warning("Preference %s is not a string in the user defaults", key->getUtf8().c_str());
        }
        return nullptr;
    }
    std::string text = stored.asString();
    KaString* value = KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
    setStringForKey(value, key, false);
    return value;
}

// Removes the key from both places, because an entry left in the cache would be written back to
// the defaults by the next save.
void Preferences::deleteKey(const KaString* key, bool synchronizeNow) {
    if (missingKey(key, "deleteKey")) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = find(key);
    if (it != cache_.end()) {
        // Copied out first, since erasing destroys the map's entry while its references still have
        // to be released.
        Entry entry = it->second;
        cache_.erase(it);
        releaseEntry(entry);
    }
    defaults_->removeObjectForKey(key->getUtf8());
    if (synchronizeNow) {
        synchronizeDefaults();
    }
}

// Clears every key the defaults list, so the launch counter and the ad session number go too.
void Preferences::deleteAllKeys(bool synchronizeNow) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Cache old;
    old.swap(cache_);
    for (auto& [hash, entry] : old) {
        releaseEntry(entry);
    }
    for (const std::string& name : defaults_->allKeys()) {
        defaults_->removeObjectForKey(name);
    }
    if (synchronizeNow) {
        synchronizeDefaults();
    }
}

// Writes out each cached entry, including those only read so far, using the setter for its
// recorded type. The lock is held until the defaults are synchronized, so other threads'
// preference calls wait meanwhile.
void Preferences::savePreferences() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& [hash, entry] : cache_) {
        std::string name = entry.key->getUtf8();
        const KaPreferencesRecord& record = entry.record;
        switch (record.type) {
        case TYPE_INT:
            defaults_->setInteger(readField<int>(record), name);
            break;
        case TYPE_INT64:
            defaults_->setObject(Json::Value(static_cast<Json::Int64>(readField<int64_t>(record))), name);
            break;
        case TYPE_FLOAT:
            defaults_->setFloat(readField<float>(record), name);
            break;
        case TYPE_DOUBLE:
            defaults_->setDouble(readField<double>(record), name);
            break;
        case TYPE_BOOL:
            defaults_->setBool(readField<uint8_t>(record) != 0, name);
            break;
        case TYPE_STRING:
            defaults_->setObject(Json::Value(stringOf(record)->getUtf8()), name);
            break;
        default:
            break;
        }
    }
    synchronizeDefaults();
}

// Does not write the cache to the defaults. It only synchronizes what is there already, such as a
// raised ad session number or a key deleted without synchronizing.
void Preferences::savePreferencesSync() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    synchronizeDefaults();
}

// The caller holds mutex_. saveFailing_ reports each run of failures once: for failure, failure,
// success, failure it logs an error, nothing, "saved again" and a new error, and the notice runs
// for the first and the last.
void Preferences::synchronizeDefaults() {
    if (defaults_->synchronize()) {
        if (saveFailing_) {
            saveFailing_ = false;
            KaLog::info("Preferences: saved again");
        }
        return;
    }
    if (saveFailing_) {
        return;
    }
    saveFailing_ = true;
    KaLog::error("Preferences: progress could not be saved; it is kept in memory and saved again at the next save "
                 "point");
    // The notice is copied and called outside its mutex, so it may install another notice without
    // a deadlock. mutex_ is still held, so it should return quickly; on this thread it can call
    // preferences again.
    std::function<void()> notice;
    {
        std::lock_guard<std::mutex> lock(noticeMutex());
        notice = saveFailureNotice();
    }
    if (notice) {
        notice();
    }
}

bool Preferences::isSaveFailing() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return saveFailing_;
}

// Replaces the earlier notice; null removes it.
void Preferences::setSaveFailureNotice(std::function<void()> notice) {
    std::lock_guard<std::mutex> lock(noticeMutex());
    saveFailureNotice() = std::move(notice);
}

bool Preferences::hasSaveFailureNotice() {
    std::lock_guard<std::mutex> lock(noticeMutex());
    return static_cast<bool>(saveFailureNotice());
}

// Counts the current launch too, because init has already added it: 1 on the very first run.
int Preferences::getTimesPlayed() {
    return getIntForKey(PREFS_LAUNCHES_COUNT);
}

// A stored 0 means the session was never set, and it is then seeded from the launch count. With 5
// launches and no session it stores and returns 5; later launches no longer change it, only
// incrementAdSessionNumber does. The caller holds mutex_.
int Preferences::readAdSession() {
    std::string sessionKey = PREFS_ADS_SESSION_NUMBER->getUtf8();
    int session = static_cast<int>(defaults_->integerForKey(sessionKey));
    if (session == 0) {
        session = static_cast<int>(defaults_->integerForKey(PREFS_LAUNCHES_COUNT->getUtf8()));
        defaults_->setInteger(session, sessionKey);
    }
    return session;
}

int Preferences::getCurrentAdSession() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return readAdSession();
}

void Preferences::incrementAdSessionNumber() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int session = readAdSession();
    // Goes straight to the defaults and is not synchronized here. Keep this key out of the cached
    // getters and setters: a cached copy would overwrite the new number at the next save.
    defaults_->setInteger(session + 1, PREFS_ADS_SESSION_NUMBER->getUtf8());
}

int Preferences::getApplicationSystemParameter(KaAppSystemParameterType) {
    return 0;
}

// Joins the application identifier and the name with a dot; the id type makes no difference.
KaString* Preferences::_makeid(const KaString* name, ID_TYPE) {
    return KaString::format("%1.%2", std::string(KaNative::APP_IDENTIFIER), name);
}

int Preferences::cachedCount() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<int>(cache_.size());
}

// Looks in the cache only, never in the defaults; the key must not be null.
bool Preferences::isCached(const KaString* key) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return find(key) != cache_.end();
}

// Builds a key for a pair of numbers: LEVEL with 3 and 12 gives LEVEL_3_12.
KaString* prefsIntIntKey(const KaString* name, int a, int b) {
    return KaString::format("%1_%2_%3", name, a, b);
}

PROCESS_HOOK_RESET(ProcessHook::SaveFailureNotice, [] { Preferences::setSaveFailureNotice(nullptr); })
