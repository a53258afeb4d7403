#pragma once
// The player data tests' fixture: a game store (BrixPreferences) in the test's own data folder, relaunched as
// a new process would start (only what reached the file survives; caches and the first check start over), and
// small readers of what the file holds.

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace brixtest {

inline KaString* key(const std::string& text) {
    return KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
}

// What the preferences file holds now, read as a new process would.
inline KaNative::UserDefaults storedDefaults() {
    return KaNative::UserDefaults(homePath(KaNative::UserDefaults::FILE_NAME));
}

// Starts every process-wide piece of player state over, as a new process would.
inline void forgetProcessState() {
    KaNative::UserDefaults::resetStandard();
    Device::forgetCachedIdentifier();
    SecureProps::forgetValidation();
    StateHelper::resetCache();
}

class PlayerDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests look for cloud changes on request only.
        KaNative::CloudKeyValueStore::defaultStore().setPollInterval(0);
    }
    // The accessor first: it still reads the store as it goes.
    void TearDown() override {
        setBrixCloudAccessor(nullptr);
        close();
    }
    BrixPreferences* open() {
        prefs = kaAlloc<BrixPreferences>()->init();
        return prefs;
    }
    void close() {
        if (prefs) {
            release(prefs);
            prefs = nullptr;
        }
    }
    BrixPreferences* relaunch() {
        close();
        forgetProcessState();
        return open();
    }
    // A new installation on the same device: the preferences start over (their previous generation with them), the
    // keychain stays.
    BrixPreferences* reinstall() {
        close();
        const std::string file = homePath(KaNative::UserDefaults::FILE_NAME);
        ::unlink(file.c_str());
        ::unlink((file + KaNative::UserDefaults::PREVIOUS_SUFFIX).c_str());
        forgetProcessState();
        return open();
    }

    BrixPreferences* prefs = nullptr;
};

// The keychain of another device: another identifier, so the record here no longer matches it.
inline void becomeAnotherDevice() {
    std::ofstream(KaNative::Keychain::path(), std::ios::trunc)
        << "{\"" << DeviceUUID::itemName() << "\": \"" << DeviceUUID::createNewUUID() << "\"}";
}

// Dictionary entries for tables of cases.
inline KaNumber* integer(int64_t v) {
    return KaNumber::createWithInt64(v);
}
inline KaNumber* real(double v) {
    return KaNumber::createWithDouble(v);
}
inline KaDictionary* dict(std::initializer_list<std::pair<std::string, KaObject*>> entries) {
    KaDictionary* d = KaDictionary::create();
    for (const auto& [k, v] : entries) {
        d->setObjectforKey(v, key(k));
    }
    return d;
}
inline KaObject* entryOf(KaDictionary* d, const std::string& k) {
    return d ? d->stringForKey(key(k)) : nullptr;
}
inline bool hasEntry(KaDictionary* d, const std::string& k) {
    return entryOf(d, k) != nullptr;
}
inline int64_t intEntry(KaDictionary* d, const std::string& k) {
    KaObject* v = entryOf(d, k);
    return v && std::strcmp(v->className(), "KaNumber") == 0 ? static_cast<KaNumber*>(v)->int64Value() : -999;
}
inline double doubleEntry(KaDictionary* d, const std::string& k) {
    KaObject* v = entryOf(d, k);
    return v && std::strcmp(v->className(), "KaNumber") == 0 ? static_cast<KaNumber*>(v)->doubleValue() : -999.0;
}
inline std::string textEntry(KaDictionary* d, const std::string& k) {
    KaObject* v = entryOf(d, k);
    return v && std::strcmp(v->className(), "KaString") == 0 ? static_cast<KaString*>(v)->getUtf8() : "<none>";
}

} // namespace brixtest
