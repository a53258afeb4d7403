#pragma once
// BrixPreferences: the game's preferences store. Its init runs the first-run initialisation of the player
// record (every plain value to zero, the secure values reset and signed, the starting-values mark, the sound
// on) and synchronises the platform defaults whenever the application resigns active. Made once at start-up
// by the application's createPreferences factory (owned, count 1), before every other manager.

#include "common/classes/EventBus/EventBus.h"
#include "kaframework/core/Preferences.h"

class BrixPreferences : public Preferences {
public:
    BrixPreferences* init() override;
    void dealloc() override;
    const char* className() const override { return "BrixPreferences"; }

    // A save asked for while a batch of secure writes is open waits for the batch's own signing and save:
    // the file never holds a secure value without its signature.
    void savePreferences() override;

    SubscriptionHandle resignSubscription;
};
