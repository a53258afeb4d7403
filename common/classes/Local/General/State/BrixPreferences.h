#pragma once
// BrixPreferences: the game's preferences store. Its init runs the first-run initialisation of the player
// record (every plain value to zero, the secure values reset and signed, the starting-values mark, the sound
// on) and synchronises the platform defaults whenever the application resigns active. Made once at start-up
// by the application's createPreferences factory (owned, count 1), before every other manager.
// The first-run record reaches the file in one save, the first-run mark together with the starting grant, so that
// a kill at any moment of the first start leaves either no record (the next start begins again) or the whole one.

#include "common/classes/EventBus/EventBus.h"
#include "kaframework/core/Preferences.h"

class BrixPreferences : public Preferences {
public:
    BrixPreferences* init() override;
    void dealloc() override;
    const char* className() const override { return "BrixPreferences"; }

    // A save asked for while a batch of secure writes is open waits for the batch's own signing and save:
    // the file never holds a secure value without its signature. The first run's saves wait for its last one.
    void savePreferences() override;

    SubscriptionHandle resignSubscription;

private:
    void startRecord();

    // Set while the first-run record is being made.
    bool startingRecord_ = false;
};
