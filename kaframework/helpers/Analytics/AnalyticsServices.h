#pragma once
// The two analytics services of this platform, each a local sink (AnalyticsSink): "analytics-first.jsonl" and
// "analytics-second.jsonl" in the data folder. The game starts them once; they are kept for the process. The quit
// (in a frame) hands their pending events to their writers without waiting (writeOut); after the main loop, finish
// waits for the writers and ends them. Main thread only.

#include "kaframework/helpers/Analytics/AnalyticsSink.h"

#include <json/value.h>

#include <string>

namespace AnalyticsServices {

enum Service { FIRST = 1, SECOND = 2 };

// Starts the first service (a previous start is replaced): every later event carries the app version. apiKey is
// the service's credential, which the local sink does not need.
void startFirst(const std::string& version, const std::string& apiKey);
// Starts the second service with its super properties, carried by every later event.
void startSecond(const std::string& projectToken, const Json::Value& superProperties);
// Records one event on the service; nothing before the service was started.
void record(Service service, const std::string& name, Json::Value params);
void record(Service service, const std::string& name, AnalyticsParameters params);
// The service's sink; null before it was started.
AnalyticsSink* sink(Service service);
// Every event recorded so far on disk, on both services; waits for their writers (never in a frame).
void flush();
// Every event recorded so far handed to its writer to be written and synced, without waiting (the quit).
void writeOut();
// After the main loop: every event on disk (waiting for the writers, up to the flush's bound), then the services
// end. A writer that could not finish in time is left to the process's end rather than waited for without bound.
void finish();

} // namespace AnalyticsServices
