#pragma once
// AnalyticsSupervisor: the one front through which the game's analytics events leave the program. It adds the
// player's state at the moment of the event (the global user parameters), routes the event to the services its
// flags name (AnalyticsEvents::logEventWithParams) and writes the event's name as one line of the file log, also
// while the sender is still off. The analytics processor is its caller. One process-wide instance, made on first
// use and never released; it keeps no state. Main thread only.

#include "kaframework/helpers/Analytics/AnalyticsSink.h"
#include "kaframework/ios/KaObject.h"

#include <functional>

class KaDictionary;
struct AnalyticsEvent;

// Passed along by callers of the parameterless log; the supervisor never reads it.
class AnalyticsSupervisorDelegate {
protected:
    ~AnalyticsSupervisorDelegate() = default;
};

class AnalyticsSupervisor : public KaObject {
public:
    // The first service gets "levels_won" and at most this many of the event's own parameters, the last set.
    static constexpr int FIRST_SERVICE_EVENT_PARAMETERS = 9;
    // The player's state sent to the second service with every event, in the order it is set.
    static constexpr int GLOBAL_PARAMETER_COUNT = 36;
    static const char* const GLOBAL_PARAMETERS[GLOBAL_PARAMETER_COUNT];

    static AnalyticsSupervisor* instance();

    const char* className() const override { return "AnalyticsSupervisor"; }

    // An event without parameters of its own.
    void log(const AnalyticsEvent* event, AnalyticsSupervisorDelegate* delegate = nullptr);
    // An event whose own parameters filler adds to the dictionary it is given, in their order.
    void log(const AnalyticsEvent* event, const std::function<void(KaDictionary*)>& filler);
    // The same with the own parameters as a list in the order they were set (a name set again moves to the end
    // with its new value, as in the dictionary): no engine objects are made for them.
    void log(const AnalyticsEvent* event, const AnalyticsParameters& own);
    // Builds each selected service's dictionary from the event's own (read, never changed) and sends it.
    void collectGlobalParametersAndLogEvent(const AnalyticsEvent* event, const KaDictionary* eventParams);
};
