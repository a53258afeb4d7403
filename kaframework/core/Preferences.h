#pragma once
// Preferences: the typed key/value store of everything kept between launches (int, 64-bit int, float,
// double, bool, string). Values are cached in memory and read through to the platform's user defaults on a
// miss; a save writes the whole cache back. One store per process, made by the application object; every
// operation takes the store's recursive mutex, so any thread may call it.
// A save that fails (a full disk) keeps the values in memory; every later save tries again, and the first
// failure after saves worked is logged and handed to the save-failure notice once.

#include "kaframework/ios/KaObject.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class KaString;

namespace KaNative {
class UserDefaults;
}

class Preferences : public KaObject {
public:
    enum ID_TYPE { ID_TYPE_DEFAULT = 0, ID_TYPE_ACHIEVEMENT = 1 };
    enum KaAppSystemParameterType { SYSTEM_PARAMETER_NONE = 0 };

    // Type codes of a record.
    enum : int32_t { TYPE_INT = 0, TYPE_INT64 = 1, TYPE_FLOAT = 2, TYPE_DOUBLE = 3, TYPE_BOOL = 4, TYPE_STRING = 5 };

    // A type code and one 8-byte value field (a string record holds a retained KaString* there).
    struct KaPreferencesRecord {
        int32_t type;
        union {
            uint64_t bits;
            KaString* string;
        } value;
    };

    // The engine's keys, made once at start-up.
    static const KaString* const PREFS_LAUNCHES_COUNT;
    static const KaString* const PREFS_ADS_SESSION_NUMBER;
    static const KaString* const PREFS_LOCALE;
    static const KaString* const AUDIO_STATE;

    // The store whose init ran last; null after its dealloc.
    static Preferences* instance;
    // The installed store's int for the key; 0 before a store is made (start-up and tests without one).
    static int intOfInstance(const KaString* key);

    // Empties the cache, becomes the instance, then adds one to the launch counter and saves.
    Preferences* init() override;
    void dealloc() override;
    const char* className() const override { return "Preferences"; }

    virtual void setIntForKey(int value, const KaString* key, bool saveNow);
    virtual void setInt64ForKey(int64_t value, const KaString* key, bool saveNow);
    virtual void setFloatForKey(float value, const KaString* key, bool saveNow);
    virtual void setDoubleForKey(double value, const KaString* key, bool saveNow);
    virtual void setBooleanForKey(bool value, const KaString* key, bool saveNow);
    // A null value is refused with a log line.
    virtual void setStringForKey(const KaString* value, const KaString* key, bool saveNow);
    virtual void deleteKey(const KaString* key, bool synchronizeNow);
    virtual void deleteAllKeys(bool synchronizeNow);
    virtual int getIntForKey(const KaString* key);
    virtual int64_t getInt64ForKey(const KaString* key);
    virtual float getFloatForKey(const KaString* key);
    virtual double getDoubleForKey(const KaString* key);
    virtual bool getBooleanForKey(const KaString* key);
    // Autoreleased (the cache keeps its own reference), so it stays valid after a later set of the key;
    // null when the key is in neither place.
    virtual KaString* getStringForKey(const KaString* key);
    // Writes every cached entry to the user defaults, then synchronizes them.
    virtual void savePreferences();
    // Synchronizes the user defaults only; the cache is not written.
    virtual void savePreferencesSync();
    virtual int getTimesPlayed();
    virtual int getCurrentAdSession();
    virtual void incrementAdSessionNumber();
    virtual int getApplicationSystemParameter(KaAppSystemParameterType type);

    // Autoreleased "<application identifier>.<name>"; the kind does not change it.
    static KaString* _makeid(const KaString* name, ID_TYPE kind);

    // The store's lock, for a caller whose several operations must reach the file together.
    std::recursive_mutex& storeMutex() { return mutex_; }

    // Whether the last save failed: its values wait in memory for the next save point.
    bool isSaveFailing();
    // Told once when saves start to fail (again after one worked), on the saving thread with the store's lock
    // held; so it only hands the news on. Empty, as at start: the failure is only logged.
    static void setSaveFailureNotice(std::function<void()> notice);
    static bool hasSaveFailureNotice();

    // Cached entries (tests and diagnostics).
    int cachedCount();
    bool isCached(const KaString* key);

protected:
    // The key is kept retained; keys are always strings, so they are compared as strings directly.
    struct Entry {
        KaString* key;
        KaPreferencesRecord record;
    };
    using Cache = std::multimap<int64_t, Entry>;

    // The first entry matching the key's text, or end().
    Cache::iterator find(const KaString* key);
    // Stores bytes into the value field (or inserts a new entry of the type) as the setters do.
    void store(int32_t type, const void* bytes, size_t size, const KaString* key);
    void releaseEntry(Entry& entry);
    // The numeric setters and getters: key check, lock, cache; a getter's miss reads through and caches.
    template <class T>
    void setNumber(int32_t type, T value, const KaString* key, bool saveNow, const char* operation);
    template <class T, class ReadThrough>
    T getNumber(int32_t type, const KaString* key, const char* operation, ReadThrough readThrough);
    int readAdSession();
    // Synchronizes the user defaults and notes whether that worked.
    void synchronizeDefaults();
    // The stored launch count; a value that is no whole number from 0 up is logged and counts as 0, one at or
    // beyond the top of the int range is logged and counts as its largest value.
    int storedLaunchCount();

    Cache cache_;
    std::recursive_mutex mutex_;
    std::shared_ptr<KaNative::UserDefaults> defaults_;
    bool saveFailing_ = false;
};

// Autoreleased "<name>_<a>_<b>", the integers in decimal.
KaString* prefsIntIntKey(const KaString* name, int a, int b);
