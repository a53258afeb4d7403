/*
 * Keeps one sink for each of two analytics services and passes the game's calls on to them. A
 * start function puts a sink in its service's slot, and record, flush and writeOut skip a slot
 * that is empty. finish empties both slots after the last events; a record call after that does
 * nothing until the service is started again.
 */
#include "kaframework/helpers/Analytics/AnalyticsServices.h"

#include "kaframework/ios/ProcessHooks.h"

#include <memory>

namespace AnalyticsServices {
namespace {

// The sinks are local statics, made empty at the first call, so the slots do not depend on the
// order in which files set up their globals.
std::unique_ptr<AnalyticsSink>& slot(Service service) {
    static std::unique_ptr<AnalyticsSink> first;
    static std::unique_ptr<AnalyticsSink> second;
    return service == FIRST ? first : second;
}

} // namespace

void startFirst(const std::string& version, const std::string& apiKey) {
    auto sink = std::make_unique<AnalyticsSink>("first");
    Json::Value properties(Json::objectValue);
    properties["version"] = version;
    // Set before the sink can be reached through its slot, so the properties are queued ahead of
    // its first event.
    sink->setProperties(properties);
    slot(FIRST) = std::move(sink);
}

void startSecond(const std::string& projectToken, const Json::Value& superProperties) {
    auto sink = std::make_unique<AnalyticsSink>("second");
    sink->setProperties(superProperties);
    slot(SECOND) = std::move(sink);
}

void record(Service service, const std::string& name, Json::Value params) {
    if (AnalyticsSink* s = sink(service)) {
        s->record(name, std::move(params));
    }
}

void record(Service service, const std::string& name, AnalyticsParameters params) {
    if (AnalyticsSink* s = sink(service)) {
        s->record(name, std::move(params));
    }
}

AnalyticsSink* sink(Service service) {
    return slot(service).get();
}

void flush() {
    for (Service service : {FIRST, SECOND}) {
        if (AnalyticsSink* s = sink(service)) {
            s->flush();
        }
    }
}

void writeOut() {
    for (Service service : {FIRST, SECOND}) {
        if (AnalyticsSink* s = sink(service)) {
            s->writeOut();
        }
    }
}

// The services are waited for one after the other, so two stuck writers can hold this up for twice
// the bound of a single flush.
void finish() {
    for (Service service : {FIRST, SECOND}) {
        std::unique_ptr<AnalyticsSink>& held = slot(service);
        if (held && !held->flush()) {
            // Its worker is stuck on the disk: ending it would wait for that disk.
            static_cast<void>(held.release());
            continue;
        }
        held.reset();
    }
}

} // namespace AnalyticsServices

PROCESS_HOOK_RESET(ProcessHook::AnalyticsServices, [] {
    // Destroying a sink writes what it still holds.
    AnalyticsServices::slot(AnalyticsServices::FIRST).reset();
    AnalyticsServices::slot(AnalyticsServices::SECOND).reset();
})
