#include "common/classes/Local/General/ServerConfig/PlayerValues.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include "kaframework/ios/ProcessHooks.h"
namespace {

PlayerValues* installed = nullptr;

KaString* key(const std::string& text) {
    return KaString::fromNSString(text);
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
    static PreferencesPlayerValues fallback;
    return installed ? *installed : fallback;
}

void PlayerValues::install(PlayerValues* values) {
    installed = values;
}

std::string PreferencesPlayerValues::getString(const std::string& name) {
    Preferences* prefs = store("read", name);
    KaString* value = prefs ? prefs->getStringForKey(key(name)) : nullptr;
    return value ? value->getUtf8() : std::string();
}

void PreferencesPlayerValues::setString(const std::string& name, const std::string& value) {
    if (Preferences* prefs = store("write", name)) {
        prefs->setStringForKey(KaString::fromNSString(value), key(name), false);
    }
}

int PreferencesPlayerValues::getInt(const std::string& name) {
    Preferences* prefs = store("read", name);
    return prefs ? prefs->getIntForKey(key(name)) : 0;
}

void PreferencesPlayerValues::setDouble(const std::string& name, double value) {
    if (Preferences* prefs = store("write", name)) {
        prefs->setDoubleForKey(value, key(name), false);
    }
}

int64_t PreferencesPlayerValues::getSecure(const std::string& name) {
    Preferences* prefs = store("read", name);
    return prefs ? prefs->getInt64ForKey(key(name)) : 0;
}

void PreferencesPlayerValues::writeBatch(const std::vector<Write>& writes) {
    Preferences* prefs = store("batch write", writes.empty() ? std::string() : writes.front().key);
    if (!prefs) {
        return;
    }
    bool secure = false;
    for (const Write& w : writes) {
        if (w.secure) {
            prefs->setInt64ForKey(w.value, key(w.key), false);
            secure = true;
        } else {
            prefs->setIntForKey(static_cast<int>(w.value), key(w.key), false);
        }
    }
    // Tamper-evident values are saved with their batch.
    if (secure) {
        prefs->savePreferences();
    }
}

PROCESS_HOOK_RESET(ProcessHook::PlayerValues, [] { PlayerValues::install(nullptr); })
