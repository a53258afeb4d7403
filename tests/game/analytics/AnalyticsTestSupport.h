#pragma once
// What the analytics tests stand on: the services' files read back line by line, the game's clock set by the test
// with local time in UTC, and a fixture with the game's preferences store in the test's data folder.

#include "kaframework/helpers/Analytics/AnalyticsServices.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

class BrixPreferences;
class KaDictionary;

namespace analyticstest {

using Service = AnalyticsServices::Service;
constexpr Service FIRST = AnalyticsServices::FIRST;
constexpr Service SECOND = AnalyticsServices::SECOND;

// Unix seconds of a UTC date and time.
int64_t utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

// StateHelper::clock reads `now`; local time is UTC while it lives.
class ScriptedClock {
public:
    explicit ScriptedClock(int64_t start);
    ~ScriptedClock();
    ScriptedClock(const ScriptedClock&) = delete;
    ScriptedClock& operator=(const ScriptedClock&) = delete;
    void advance(int64_t seconds) { now += seconds; }
    static int64_t now;

private:
    std::string previousZone_;
    bool hadZone_ = false;
};

// The services' lines, after a flush: all of them, or those that came since the last call.
class ServiceLines {
public:
    std::vector<Json::Value> all(Service service) const;
    std::vector<Json::Value> fresh(Service service);

private:
    size_t seen_[3] = {0, 0, 0};
};

// The parameters a line carries besides those the supervisor adds for its service ("levels_won" on the first; the
// global parameters, "packs_unlocked" and "tablet" on the second).
Json::Value ownParams(const Json::Value& line, Service service);
// The event names of the lines, in order.
std::vector<std::string> names(const std::vector<Json::Value>& lines);

// An app launch told to the attribution client, and its answer landed: the reader done, the main-thread queue
// delivered.
void reportAppLaunchAndLand();
// A JSON object from texts and integers, for tables of expected parameters.
Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> entries);

// The game's preferences store in the test's data folder, and the scripted clock at 5 March 2015, 10:00.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Both services started, as the root controller starts them.
    void startServices();

    ScriptedClock clock{utc(2015, 3, 5, 10)};
    ServiceLines lines;
    BrixPreferences* prefs = nullptr;
};

} // namespace analyticstest
