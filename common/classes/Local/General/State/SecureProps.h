#pragma once
// The tamper-evident values: typed values of the preferences store (int, or string as UTF-8) covered together by
// one digest stored beside them (an MD5 over a salt, the device identifier, a change counter and every value).
// When the stored values no longer match the digest, every secure value is reset to zero and the record is
// signed afresh; the old record is first kept aside in the data folder with a log line, so nothing the player
// owned goes without a trace. Reads check the record once per process; every write outside a batch checks it,
// writes, signs and saves the store at once. Groups of writes go through batchUpdate, which checks and signs
// once; batches may nest (the outermost one signs).
//
// A check, a signing or a batch holds the store's lock from start to end, so no save, from any thread, writes
// a value without its signature; a save asked for inside a batch waits for the batch's own signing.
//
// The record is signed with the device identifier. In a run without one (the keychain cannot be read) the secure
// values are read-only: reads give what is stored, unchecked; writes, batches, resets and signings do nothing,
// and the log says why once. Nothing is reset or kept aside for a record that cannot be judged.

#include "common/classes/Local/General/State/Prop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>

class KaString;

class SecurePropBase {
public:
    explicit SecurePropBase(const char* key);
    ~SecurePropBase();
    SecurePropBase(const SecurePropBase&) = delete;
    SecurePropBase& operator=(const SecurePropBase&) = delete;

    // The key as UTF-8.
    virtual std::string getId() const;
    // The stored value as text, read without any check ("" for a missing string).
    virtual std::string insecureStringValue() const = 0;
    // "int" or "string".
    virtual std::string getTypeName() const = 0;
    // Writes the zero value straight to the store, unsigned.
    virtual void reset() const = 0;
    // An integer value read as get() reads it (checked); 0 for a text value.
    virtual int64_t integerValue() const { return 0; }
    // An integer value written as set() writes it; false (nothing written) for a text value.
    virtual bool setIntegerValue(int64_t) const { return false; }

    const KaString* key() const { return key_; }

protected:
    // Inside a batch: write only. Outside: check, write, sign and save; dropped (logged) when the check failed.
    void signedWrite(const std::function<void(Preferences*)>& write) const;

    KaString* key_;
};

template <class T>
class SecureProp;

template <>
class SecureProp<int> : public SecurePropBase {
public:
    using SecurePropBase::SecurePropBase;
    std::string insecureStringValue() const override;
    std::string getTypeName() const override { return "int"; }
    void reset() const override;
    // Checks the record on the process's first secure read; after a failed check the reset value.
    int get() const;
    // Inside a batch: written, signed at the batch's end. Outside: checked, written, signed and saved; dropped
    // (logged) when the check failed and reset the record.
    void set(int value) const;
    int64_t integerValue() const override { return get(); }
    // A value beyond 32 bits is stored at the nearest end of the range, with a log line.
    bool setIntegerValue(int64_t value) const override;
};

// A secure integer kept in 64 bits (times in seconds, which outgrow 32 bits in 2038). Its digest text and its
// type in the signed keys are an int's, so a record signs the same as with 32-bit values.
template <>
class SecureProp<int64_t> : public SecurePropBase {
public:
    using SecurePropBase::SecurePropBase;
    std::string insecureStringValue() const override;
    std::string getTypeName() const override { return "int"; }
    void reset() const override;
    int64_t get() const;
    void set(int64_t value) const;
    int64_t integerValue() const override { return get(); }
    bool setIntegerValue(int64_t value) const override;
};

template <>
class SecureProp<std::string> : public SecurePropBase {
public:
    using SecurePropBase::SecurePropBase;
    std::string insecureStringValue() const override;
    std::string getTypeName() const override { return "string"; }
    void reset() const override;
    std::string get() const;
    // The text up to its first NUL byte.
    void set(const std::string& value) const;
    // Null stores the empty text.
    void set(KaString* value) const;
    // get() as an autoreleased KaString.
    KaString* kaobj() const;
};

class SecureProps {
public:
    static const SecureProp<int> SS_BOWL_REWARD_AMOUNT;
    static const SecureProp<std::string> SS_BOWL_REWARD_TYPE;
    static const SecureProp<int> SS_CONFIG_VERSION;
    static const SecureProp<int> SS_ENERGY_CURRENT;
    static const SecureProp<int> SS_ENERGY_MAX_POOL;
    static const SecureProp<int> SS_ENERGY_REFUEL_LEVEL;
    static const SecureProp<int> SS_ENERGY_REFUEL_SPEED;
    static const SecureProp<int> SS_ENERGY_WAS_ZERO;
    static const SecureProp<int> SS_HINTS;
    static const SecureProp<int> SS_INITIAL_VALUES;
    static const SecureProp<int> SS_POTIONS;
    static const SecureProp<int64_t> SS_SALE_RETURN_START;
    static const SecureProp<int64_t> SS_SALE_START_START;
    static const SecureProp<int> SS_SATIETY_ENERGY;
    static const SecureProp<int> SS_STARDUST;
    static const SecureProp<int> SS_STORE_PENDING_ID;
    static const SecureProp<std::string> SS_STORE_PENDING_INAPP;
    static const SecureProp<std::string> SS_TIMER_BOWL;
    static const SecureProp<std::string> SS_TIMER_SATIETY;
    static const SecureProp<std::string> SS_TIMER_SATIETY_ADS;
    static const SecureProp<int64_t> SS_TIMER_SERVER_TIME;
    static const SecureProp<int64_t> SS_TIMER_STEADY_TIME;
    static const SecureProp<int64_t> SS_TIMER_SYSTEM_TIME;

    // The signature of the record (plain values).
    static const Prop<int> SS_FORMAT_VERSION;
    static const Prop<int> SS_CHANGE_COUNT;
    static const Prop<std::string> SS_SIGNED_KEYS;
    static const Prop<std::string> SS_COMMON_HASH;

    static constexpr int FORMAT_VERSION = 1;

    // Key -> secure value, in byte order of the keys: the order of the signed-keys list and of the digest.
    static const std::map<std::string, const SecurePropBase*>& registry();

    // True when the record is intact; false when it has just been kept aside, reset and re-signed.
    static bool assertValidness();
    // Every secure value to zero, then signed and saved.
    static void resetAll();
    // Signs the record as it stands and saves the store.
    static void computeAndStoreHash();
    // Checks once, runs fn with per-write checking and signing suspended, signs once. fn is not run when the
    // check fails. Inside another batch, only runs fn.
    static void batchUpdate(const std::function<void()>& fn);

    // True in a run without the device identifier the record is signed with (see above).
    static bool isReadOnly();
    // isReadOnly, and the first time in a run it holds, one log line saying why and that what is not done. The
    // level statuses, signed with the same identifier, ask here too.
    static bool refuses(const char* what);

    static bool isValidatedOnce() { return validatedOnce_.load() == 1; }
    static bool isBatchActive();
    // True while a batch holds back saves of the store (its values are not signed yet).
    static bool holdsSaves();
    // Tests: the next secure read checks again, as in a new process (which logs its read-only state again).
    static void forgetValidation();

private:
    static std::atomic<int> validatedOnce_;
};

// The digest text, built for one check or one signing: the salt, the device identifier, ",", the change
// count, ",", then key, value and "," for each value added.
class HasherV2 {
public:
    HasherV2();
    void addProp(const std::string& key, const std::string& value);
    // 32 lower-case hexadecimal digits: the MD5 of the text up to its first NUL byte.
    std::string computeHash() const;

private:
    std::ostringstream text_;
};
