#include "common/classes/Local/General/State/BrixPreferences.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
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
        for (const PropBase* prop : CommonProps::allProps) {
            prop->reset();
        }
        setBooleanForKey(true, CommonProps::COMMON_EXIST.key(), false);
        setBooleanForKey(true, CommonProps::COMMON_SHOULD_PLAY_INTRO.key(), false);
        SecureProps::resetAll();
        SecureProps::SS_INITIAL_VALUES.set(1);
        setIntForKey(AUDIO_ALL_ON, Preferences::AUDIO_STATE, false);
        savePreferences();
    }
    resignSubscription = sharedEventBus().subscribe<Events::WillResignActive>(
        [this](Events::WillResignActive) { savePreferencesSync(); });
    return this;
}

void BrixPreferences::dealloc() {
    resignSubscription.unsubscribe();
    Preferences::dealloc();
}

void BrixPreferences::savePreferences() {
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    if (SecureProps::holdsSaves()) {
        return;
    }
    Preferences::savePreferences();
}
