#pragma once
// iOSSessionHelper: the analytics notion of a session and of the player's cohort. Every launch and every return to
// the foreground starts a numbered session, every move to the background (or an exit) finishes one; both are
// stamped with the game's clock (StateHelper::clock, whole seconds since 1970) and announced on the bus
// (Events::SessionStart, Events::SessionFinish). The first session records the install's local date (the cohort),
// and every session that starts on a new local calendar day counts one more day played. The state is kept in the
// preferences store (the "COMMON_" session, cohort and days-played values), not saved at once.
// The root controller makes one for the run (GameAnalytics::createSessionHelper); its subscriptions end with it, and
// the bus it was given must outlive it. Main thread only.

#include "common/classes/EventBus/EventBus.h"

#include <vector>

class SessionHelper {
public:
    virtual ~SessionHelper() = default;
};

class iOSSessionHelper : public SessionHelper {
public:
    explicit iOSSessionHelper(EventBusImplementation::EventBus& bus);

private:
    void startSession();
    void finishSession();
    void countDay(int sessionNumber);

    EventBusImplementation::EventBus& bus_;
    std::vector<SubscriptionHandle> subscriptions_;
};
