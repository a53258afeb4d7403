#include "common/classes/Local/General/State/BrixPreferences.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

namespace {

// The sound manager's category bits: master, music and effects on.
constexpr int AUDIO_ALL_ON = 7;

} // namespace

BrixPreferences* BrixPreferences::init() {
    if (!Preferences::init()) {
        return nullptr;
    }
    if (!getBooleanForKey(CommonProps::COMMON_EXIST.key())) {
        startRecord();
    }
    resignSubscription = sharedEventBus().subscribe<Events::WillResignActive>(
        [this](Events::WillResignActive) { savePreferencesSync(); });
    return this;
}

void BrixPreferences::startRecord() {
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    for (const PropBase* prop : CommonProps::allProps) {
        prop->reset();
    }
    setBooleanForKey(true, CommonProps::COMMON_SHOULD_PLAY_INTRO.key(), false);
    setIntForKey(AUDIO_ALL_ON, Preferences::AUDIO_STATE, false);
    if (SecureProps::isReadOnly()) {
        // The grant cannot be signed: marked as made, the record would never get it. This run plays from the
        // values above in memory; the next start that has the identifier makes the record.
        KaLog::error("The player's record is not started this run: its secure values cannot be signed");
        return;
    }
    startingRecord_ = true;
    setBooleanForKey(true, CommonProps::COMMON_EXIST.key(), false);
    SecureProps::resetAll();
    SecureProps::SS_INITIAL_VALUES.set(1);
    startingRecord_ = false;
    savePreferences();
}

void BrixPreferences::dealloc() {
    resignSubscription.unsubscribe();
    Preferences::dealloc();
}

void BrixPreferences::savePreferences() {
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    if (startingRecord_ || SecureProps::holdsSaves()) {
        return;
    }
    Preferences::savePreferences();
}
