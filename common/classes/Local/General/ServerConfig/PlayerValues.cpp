/*
 * Reads and writes the player's values by name, through whichever PlayerValues object is
 * installed. Plain values go to Preferences::instance, looked up anew on each call, while
 * tamper-evident ones are found in the SecureProps registry. A batch writes its plain values
 * first, then the secure ones inside a single SecureProps update.
 */
#include "common/classes/Local/General/ServerConfig/PlayerValues.h"

#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

namespace {

PlayerValues* installed = nullptr;

KaString* key(const std::string& text) {
    return KaString::fromNSString(text);
}

const SecurePropBase* secureValue(const std::string& name) {
    auto it = SecureProps::registry().find(name);
    // A property of another type is treated like an unknown name, so integer access is not tried
    // on it.
    if (it == SecureProps::registry().end() || it->second->getTypeName() != "int") {
        KaLog::error("%s is no tamper-evident integer of the player's record", name.c_str());
        return nullptr;
    }
    return it->second;
}

Preferences* store(const char* operation, const std::string& name) {
    Preferences* prefs = Preferences::instance;
    if (!prefs) {
        KaLog::warning("No preferences store: %s of %s skipped", operation, name.c_str());
    }
    return prefs;
}

} // namespace

PlayerValues& PlayerValues::instance() {
    // The fallback has no fields of its own, so switching back to it loses nothing.
    static PlayerDataValues fallback;
    return installed ? *installed : fallback;
}

void PlayerValues::install(PlayerValues* values) {
    installed = values;
}

std::string PlayerDataValues::getString(const std::string& name) {
    Preferences* prefs = store("read", name);
    KaString* value = prefs ? prefs->getStringForKey(key(name)) : nullptr;
    return value ? value->getUtf8() : std::string();
}

void PlayerDataValues::setString(const std::string& name, const std::string& value) {
    if (Preferences* prefs = store("write", name)) {
        prefs->setStringForKey(KaString::fromNSString(value), key(name), false);
    }
}

int PlayerDataValues::getInt(const std::string& name) {
    Preferences* prefs = store("read", name);
    return prefs ? prefs->getIntForKey(key(name)) : 0;
}

void PlayerDataValues::setDouble(const std::string& name, double value) {
    if (Preferences* prefs = store("write", name)) {
        prefs->setDoubleForKey(value, key(name), false);
    }
}

int64_t PlayerDataValues::getSecure(const std::string& name) {
    const SecurePropBase* value = secureValue(name);
    // The store is asked for although the value comes from the property: without one the answer is
    // 0 and integerValue is not called.
    return value && store("read", name) ? value->integerValue() : 0;
}

void PlayerDataValues::writeBatch(const std::vector<Write>& writes) {
    // The first key only names the batch in the log line; an empty batch has none to give.
    Preferences* prefs = store("batch write", writes.empty() ? std::string() : writes.front().key);
    if (!prefs) {
        return;
    }
    for (const Write& w : writes) {
        if (!w.secure) {
            // A plain value is narrowed to int, so it must fit one; secure values stay 64-bit.
            prefs->setIntForKey(static_cast<int>(w.value), key(w.key), false);
        }
    }
    // The process's first look at the record, as a read makes it: a fresh install signs its empty record here.
    if (!SecureProps::isValidatedOnce()) {
        SecureProps::assertValidness();
    }
    // One check and one signing for the whole batch, which saves the store; nothing secure is written when the
    // check has just reset the record.
    SecureProps::batchUpdate([&writes] {
        for (const Write& w : writes) {
            if (!w.secure) {
                continue;
            }
            // An unknown name drops its own write only; the rest of the batch goes on.
            if (const SecurePropBase* value = secureValue(w.key)) {
                value->setIntegerValue(w.value);
            }
        }
    });
}

// The installed object is not owned, so a reset must not leave its pointer behind.
PROCESS_HOOK_RESET(ProcessHook::PlayerValues, [] { PlayerValues::install(nullptr); })
